// The write-back shared by the grid editor and the spreadsheet editing,
// through in-process format plug-ins.
#include <gtest/gtest.h>

#include "date_helpers.h"
#include "edit_store.h"
#include "plugin_calls.h"
#include "plugin_host.h"
#include "write_back.h"

namespace {

class WriteBack : public ::testing::Test {
 protected:
  void SetUp() override {
    idx = BindEditStores(host);
    TheEditStore().Reset();
  }
  static PluginHost host;
  EditStoreIndexes idx;
};
PluginHost WriteBack::host;

}  // namespace

TEST_F(WriteBack, WritesThenAsksInfoWithDataClearedAndBuildsTheNodeText) {
  const TDateTime first = EncodeDateTime(2021, 1, 4, 10, 30, 0);
  const EditBars bars = DailyEditBars(first, 3, 20);
  BarSeriesPtr series(SeriesOf(bars));
  const WriteBackResult r = WriteBackSeries(PluginCalls(host), {"Shares", "/data/", "GAZP", idx.store}, *series);
  EXPECT_TRUE(r.written);
  EXPECT_EQ(TheEditStore().Commands(), (std::vector<int>{fcWrite, fcInfo}));
  const std::vector<EditCall> calls = TheEditStore().Calls();
  EXPECT_EQ(calls[0].count, 3);
  EXPECT_EQ(calls[0].dir, "/data/");
  EXPECT_EQ(calls[0].ticker, "GAZP");
  EXPECT_FALSE(calls[1].dataSet);
  EXPECT_EQ(TheEditStore().Stored("/data/", "GAZP"), bars);
  EXPECT_EQ(r.first, first);
  EXPECT_EQ(r.last, first + 2);
  EXPECT_EQ(r.values.LastClose, 22);
  EXPECT_EQ(r.values.ChangePercent, 1.5f);
  EXPECT_EQ(r.nodeText, "[04/01/21 10:30 - 06/01/21 10:30] GAZP");
}

TEST_F(WriteBack, NoLastValuesLeaveTheSentinelInAllFour) {
  TheEditStore().lastValues = false;
  BarSeriesPtr series(SeriesOf(DailyEditBars(40000, 2, 5)));
  const WriteBackResult r = WriteBackSeries(PluginCalls(host), {"L", "/d/", "T", idx.store}, *series);
  for (float v : {r.values.LastClose, r.values.ChangePercent, r.values.Reserved1, r.values.Reserved2})
    EXPECT_EQ(v, kNoValue);
}

TEST_F(WriteBack, ATargetThatDoesNotFitOrHasNoFormatWritesNothing) {
  BarSeriesPtr series(SeriesOf(DailyEditBars(40000, 2, 5)));
  const std::string longDir = "/" + std::string(254, 'd') + "/";
  const EditTarget refused[] = {
      {"L", longDir, "T", idx.store},
      {"L", "/d/", std::string(255, 't'), idx.store},
      {"L", "/d/", "T", kNoIndex},
  };
  for (const EditTarget& t : refused) {
    const WriteBackResult r = WriteBackSeries(PluginCalls(host), t, *series);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.values.LastClose, kNoValue);
  }
  EXPECT_TRUE(TheEditStore().Calls().empty());
  EXPECT_TRUE(TargetFits({"L", std::string(254, 'd'), "T", 0}));
  EXPECT_FALSE(TargetFits({"L", longDir, "T", 0}));
}
