// The built module as the host loads it: exports, info record, a write and a
// read through its heap, and no dialog where no UI runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/module.h"
#include "plugin_api/mbapi.h"
#include "tests/format/metastock/metastock_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace mstest;

TEST(CedarstoreModule, LoadsAndAnswersAsAFormatPlugin) {
  std::string error;
  Module m = Module::Load(std::string(MB_BIN_DIR) + "/cedarstore.so", &error);
  ASSERT_TRUE(m) << error;
  auto info = reinterpret_cast<TMbpfInfo>(m.Symbol(kMbpfInfoName));
  auto handle = reinterpret_cast<TMbpfHandle>(m.Symbol(kMbpfHandleName));
  ASSERT_NE(info, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(m.Symbol(kMbpsInfoName), nullptr);
  TFormatInfo record{};
  ASSERT_EQ(info(&record), 1);
  EXPECT_STREQ(record.Name, "Meta Stock");
  EXPECT_STREQ(record.FileMask, "MASTER");
  EXPECT_EQ(record.HasOptions, 1);

  TempDir dir;
  TFormatRequest r = FormatRequest(dir.path(), "SBER");
  EXPECT_EQ(handle(0, &r), nullptr);
  EXPECT_EQ(handle(11, &r), nullptr);
  const auto bars = Bars(msref::SecondsOf(2009, 3, 13), 3);
  BarSeriesPtr series = Series(bars);
  r.Data = series.get();
  EXPECT_EQ(handle(fcWrite, &r), nullptr);
  BarSeriesPtr back(static_cast<TBarSeries*>(handle(fcRead, &r)));
  EXPECT_EQ(BarsOf(back.get()), bars);
  // No QApplication in this program: the dialog commands do nothing.
  std::string folder = dir.path(), master = dir.file("MASTER");
  EXPECT_EQ(handle(fcOptions, folder.data()), nullptr);
  EXPECT_EQ(handle(fcOpenFile, master.data()), nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.file("_format_.ini")));
  m.Keep();
}

}  // namespace
