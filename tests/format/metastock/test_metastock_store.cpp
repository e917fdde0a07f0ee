// The store's commands on folders it writes and on folders other programs
// wrote, read back both by the store and by the independent reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "plugin_api/date_helpers.h"
#include "plugins/format/metastock/core/ms_codes.h"
#include "plugins/format/metastock/core/ms_folder.h"
#include "plugins/format/metastock/core/ms_store.h"
#include "tests/format/metastock/metastock_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace metastock;
using namespace mstest;
namespace fs = std::filesystem;

struct LayoutCase {
  MsLayout layout;
  std::int64_t step;
};

class MsLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Written by the store, read by the store and by the independent reader;
// written by the independent writer, read by the store.
TEST_P(MsLayouts, RoundTripsBothWays) {
  const MsLayout l = GetParam().layout;
  const auto bars = Bars(msref::SecondsOf(2003, 2, 27, 9, 30), 2000, GetParam().step);
  const auto stored = AsStored(bars, l.period, l.fields);
  {
    TempDir dir;
    ASSERT_TRUE(WriteOptions(dir.path(), l));
    ASSERT_TRUE(StoreWrite(dir.path(), "RT", Series(bars).get()));
    const msref::RefFolder f = msref::ReadFolder(dir.path());
    ASSERT_TRUE(f.problems.empty()) << f.problems.front();
    EXPECT_EQ(*f.bars("RT"), stored);
    EXPECT_EQ(StoredBars(dir.path(), "RT"), stored);
  }
  {
    TempDir dir;
    msref::RefEntry e;
    e.fileNumber = 9;
    e.period = l.period;
    e.fields = l.fields;
    e.minutes = l.minutes;
    e.symbol = "RT";
    msref::WriteFolder(dir.path(), {e}, {{9, stored}});
    EXPECT_EQ(StoredBars(dir.path(), "rt"), stored);
    // and written back by the store into the same entry, the same bytes
    const std::string before = ReadFileBytes(dir.file("F9.dat"));
    ASSERT_TRUE(StoreWrite(dir.path(), "RT", Series(stored).get()));
    EXPECT_EQ(ReadFileBytes(dir.file("F9.dat")), before);
  }
}

INSTANTIATE_TEST_SUITE_P(SixLayouts, MsLayouts,
                         ::testing::Values(LayoutCase{{'D', 5, 0}, 86400}, LayoutCase{{'W', 6, 0}, 7 * 86400},
                                           LayoutCase{{'M', 7, 0}, 86400}, LayoutCase{{'I', 6, 1}, 60},
                                           LayoutCase{{'I', 7, 15}, 900}, LayoutCase{{'I', 8, 0}, 7}),
                         [](const auto& info) {
                           return std::string(1, info.param.layout.period) +
                                  std::to_string(info.param.layout.fields);
                         });

TEST(MsStore, WriteOfAStoredTickerKeepsItsNumberAndChangesOnlyTheDates) {
  TempDir dir;
  ASSERT_TRUE(StoreWrite(dir.path(), "A", Series(Bars(msref::SecondsOf(2020, 1, 1), 5)).get()));
  ASSERT_TRUE(StoreWrite(dir.path(), "B", Series(Bars(msref::SecondsOf(2020, 1, 1), 5)).get()));
  const auto before = msref::ReadFolder(dir.path());
  const auto fresh = Bars(msref::SecondsOf(2021, 6, 1), 8, 86400, 7);
  ASSERT_TRUE(StoreWrite(dir.path(), "a", Series(fresh).get()));
  const auto after = msref::ReadFolder(dir.path());
  ASSERT_EQ(after.master.size(), 2u);
  EXPECT_EQ(after.master[0].fileNumber, 1);
  EXPECT_EQ(after.master[0].firstDate, MsDateCode(2021, 6, 1));
  EXPECT_EQ(after.master[0].lastDate, MsDateCode(2021, 6, 8));
  EXPECT_EQ(after.emaster[0].firstDate, MsDateCode(2021, 6, 1));
  EXPECT_EQ(after.master[0].symbol, "A");
  EXPECT_EQ(after.lastFileNumber, 2);
  EXPECT_EQ(*after.bars("A"), fresh);
  EXPECT_EQ(after.data.at(2), before.data.at(2));
}

TEST(MsStore, MergeRules) {
  TempDir dir;
  const auto stored = Bars(msref::SecondsOf(2020, 1, 1, 10), 6, 60);
  ASSERT_TRUE(WriteOptions(dir.path(), MsLayout{'I', 7, 1}));
  ASSERT_TRUE(StoreWrite(dir.path(), "M", Series(stored).get()));
  // A first new bar on the last stored bar's time replaces that bar; one 5 s
  // after a stored bar replaces it too (less than 8.64 s), one 10 s after
  // does not.
  struct Case {
    std::int64_t offset;
    std::size_t kept;
  };
  for (const Case c : {Case{5 * 60, 5}, Case{4 * 60 + 5, 4}, Case{4 * 60 + 10, 5}}) {
    TempDir d;
    ASSERT_TRUE(WriteOptions(d.path(), MsLayout{'I', 7, 1}));
    ASSERT_TRUE(StoreWrite(d.path(), "M", Series(stored).get()));
    const auto fresh = Bars(stored[0].seconds + c.offset, 2, 60, 300);
    ASSERT_TRUE(StoreAppend(d.path(), "M", Series(fresh).get()));
    std::vector<RefBar> expected(stored.begin(), stored.begin() + static_cast<long>(c.kept));
    expected.insert(expected.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(StoredBars(d.path(), "M"), AsStored(expected, 'I', 7)) << c.offset;
  }
  // No entry: nothing is created.
  EXPECT_FALSE(StoreAppend(dir.path(), "NEW", Series(stored).get()));
  EXPECT_EQ(msref::ReadFolder(dir.path()).master.size(), 1u);
}

TEST(MsStore, MergeWithTheSameTailOnlyAddsAndWithAChangedTailRewrites) {
  TempDir dir;
  auto bars = Bars(msref::SecondsOf(2020, 1, 1), 100);
  ASSERT_TRUE(
      StoreWrite(dir.path(), "T", Series(std::vector<RefBar>(bars.begin(), bars.begin() + 90)).get()));
  // The last three stored bars come again, unchanged, with ten new ones.
  ASSERT_TRUE(StoreAppend(dir.path(), "T", Series(std::vector<RefBar>(bars.begin() + 87, bars.end())).get()));
  EXPECT_EQ(StoredBars(dir.path(), "T"), AsStored(bars, 'D', 7));
  // Then the last bar changes: the file is written anew.
  bars.back().close = 1;
  ASSERT_TRUE(StoreAppend(dir.path(), "T", Series(std::vector<RefBar>(bars.end() - 1, bars.end())).get()));
  EXPECT_EQ(StoredBars(dir.path(), "T"), AsStored(bars, 'D', 7));
  // A merge that ends before the stored end shortens the file.
  ASSERT_TRUE(
      StoreAppend(dir.path(), "T", Series(std::vector<RefBar>(bars.begin() + 50, bars.begin() + 52)).get()));
  EXPECT_EQ(StoredBars(dir.path(), "T"),
            AsStored(std::vector<RefBar>(bars.begin(), bars.begin() + 52), 'D', 7));
  EXPECT_EQ(ReadFileBytes(dir.file("F1.dat")).size(), 28u * 53);
  EXPECT_TRUE(msref::ReadFolder(dir.path()).problems.empty());
  EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST(MsStore, InfoGivesTheRangeAndTheLastValues) {
  TempDir dir;
  auto bars = Bars(msref::SecondsOf(2020, 3, 2, 10), 3, 60);
  bars[1].close = 50;
  bars[2].close = 55;
  ASSERT_TRUE(WriteOptions(dir.path(), MsLayout{'I', 6, 1}));
  ASSERT_TRUE(StoreWrite(dir.path(), "I", Series(bars).get()));
  MsStoredRange r = StoreInfo(dir.path(), "I");
  EXPECT_EQ(r.first, EncodeDateTime(2020, 3, 2, 10, 0, 0));
  EXPECT_EQ(r.last, EncodeDateTime(2020, 3, 2, 10, 2, 0));
  ASSERT_TRUE(r.hasLastValues);
  EXPECT_EQ(r.lastClose, 55);
  EXPECT_FLOAT_EQ(r.changePercent, 10);
  // One bar: no change.
  ASSERT_TRUE(StoreWrite(dir.path(), "I", Series({bars[2]}).get()));
  r = StoreInfo(dir.path(), "I");
  EXPECT_EQ(r.first, r.last);
  EXPECT_EQ(r.changePercent, 0);
  // No bar, no entry: nothing stored.
  ASSERT_TRUE(StoreWrite(dir.path(), "I", Series({}).get()));
  EXPECT_EQ(StoreInfo(dir.path(), "I"), MsStoredRange{});
  EXPECT_EQ(StoreInfo(dir.path(), "NONE"), MsStoredRange{});
  EXPECT_EQ(StoreInfo(dir.path() + "missing", "I"), MsStoredRange{});
}

TEST(MsStore, ListsSymbolsInMasterOrderWithDuplicates) {
  TempDir dir;
  EXPECT_TRUE(StoreTickers(dir.path()).empty());
  msref::RefEntry a, b, c;
  a.fileNumber = 3, a.symbol = " gazp";
  b.fileNumber = 1, b.symbol = "SBER";
  c.fileNumber = 2, c.symbol = "GAZP ";
  msref::WriteFolder(dir.path(), {a, b, c}, {});
  EXPECT_EQ(StoreTickers(dir.path()), (std::vector<std::string>{"gazp", "SBER", "GAZP"}));
}

// A rename finds the old name as every command does; a new name that another
// entry holds would leave two entries that no lookup tells apart.
TEST(MsStore, RenameToAHeldNameIsRefusedAndDeleteTakesEveryEntryOfItsSymbol) {
  TempDir dir;
  const auto bars = AsStored(Bars(msref::SecondsOf(2020, 1, 1), 4), 'D', 7);
  for (const char* t : {"A", "B", "C"}) ASSERT_TRUE(StoreWrite(dir.path(), t, Series(bars).get()));
  ASSERT_TRUE(StoreRename(dir.path(), "a", "D"));
  auto f = msref::ReadFolder(dir.path());
  EXPECT_EQ(f.master[0].symbol, "D");
  EXPECT_EQ(f.emaster[0].symbol, "D");
  EXPECT_EQ(f.master[0].issueName, "A");  // the names other than the symbol stay
  const auto before = Snapshot(dir.path());
  EXPECT_FALSE(StoreRename(dir.path(), "d", "C"));
  EXPECT_FALSE(StoreRename(dir.path(), "ZZZ", "Y"));
  EXPECT_EQ(Snapshot(dir.path()), before);

  // A symbol held twice, as a folder made elsewhere may hold it: a delete
  // takes both entries and both files.
  TempDir twice;
  msref::RefEntry c1, b, c3;
  c1.fileNumber = 1, c1.symbol = "C";
  b.fileNumber = 2, b.symbol = "B";
  c3.fileNumber = 3, c3.symbol = "C";
  msref::WriteFolder(twice.path(), {c1, b, c3}, {{1, bars}, {2, bars}, {3, bars}});
  ASSERT_TRUE(StoreDelete(twice.path(), "c"));
  f = msref::ReadFolder(twice.path());
  ASSERT_EQ(f.master.size(), 1u);
  EXPECT_EQ(f.entryCount, 1);
  EXPECT_EQ(f.eEntryCount, 1);
  EXPECT_EQ(f.master[0].symbol, "B");
  EXPECT_EQ(f.lastFileNumber, 3);
  EXPECT_FALSE(fs::exists(twice.file("F1.dat")));
  EXPECT_TRUE(fs::exists(twice.file("F2.dat")));
  EXPECT_FALSE(fs::exists(twice.file("F3.dat")));
  EXPECT_TRUE(f.problems.empty());
}

TEST(MsStore, AFolderKeepsTheLayoutOfItsFirstEntryWhateverTheSettingsSay) {
  TempDir dir;
  msref::RefEntry e;
  e.fileNumber = 1, e.period = 'D', e.fields = 5, e.symbol = "OLD";
  msref::WriteFolder(dir.path(), {e}, {{1, {}}});
  ASSERT_TRUE(WriteOptions(dir.path(), MsLayout{'I', 8, 5}));
  ASSERT_TRUE(StoreWrite(dir.path(), "NEW", Series(Bars(msref::SecondsOf(2020, 1, 1), 2)).get()));
  const auto f = msref::ReadFolder(dir.path());
  ASSERT_EQ(f.master.size(), 2u);
  EXPECT_EQ(f.master[1].fields, 5);
  EXPECT_EQ(f.master[1].period, 'D');
  EXPECT_EQ(f.master[1].fileNumber, 2);
}

TEST(MsStore, OptionsShareTheSettingsFileWithTheTextStore) {
  TempDir dir;
  EXPECT_EQ(ReadOptions(dir.path()), (MsLayout{'D', 7, 60}));
  WriteFileBytes(dir.file("_format_.ini"), "[main]\ndel_column=59\nfields_num=262\ntime_frame=87\n");
  EXPECT_EQ(ReadOptions(dir.path()), (MsLayout{'W', 6, 60}));  // the low byte of 262
  ASSERT_TRUE(WriteOptions(dir.path(), MsLayout{'I', 8, 5}));
  const std::string ini = ReadFileBytes(dir.file("_format_.ini"));
  EXPECT_NE(ini.find("del_column=59"), std::string::npos);
  EXPECT_NE(ini.find("time_frame=73"), std::string::npos);
  EXPECT_NE(ini.find("fields_num=8"), std::string::npos);
  EXPECT_NE(ini.find("ida_time=5"), std::string::npos);
}

// Folders of other programs: names in other letter case, no EMASTER, stale
// records past the count, headers that claim more than the file holds.
TEST(MsStore, ReadsWhatOtherProgramsWrite) {
  TempDir dir;
  msref::RefEntry e;
  e.fileNumber = 4, e.period = 'D', e.fields = 6, e.symbol = "LKOH";
  const auto bars = AsStored(Bars(msref::SecondsOf(1999, 12, 28), 5), 'D', 6);
  msref::WriteFolder(dir.path(), {e}, {{4, bars}}, false, "Master", ".DAT");
  EXPECT_EQ(StoredBars(dir.path(), "LKOH"), bars);
  EXPECT_EQ(StoreTickers(dir.path()), std::vector<std::string>{"LKOH"});
  // A merge writes into the files as they are named.
  const auto more = AsStored(Bars(msref::SecondsOf(2000, 1, 2), 2, 86400, 9), 'D', 6);
  ASSERT_TRUE(StoreAppend(dir.path(), "LKOH", Series(more).get()));
  EXPECT_FALSE(fs::exists(dir.file("F4.dat")));
  EXPECT_FALSE(fs::exists(dir.file("MASTER")));
  std::vector<RefBar> all(bars.begin(), bars.end());
  all.insert(all.end(), more.begin(), more.end());
  EXPECT_EQ(StoredBars(dir.path(), "LKOH"), all);
  // A header that claims more records than the file holds reads what is there.
  std::string data = ReadFileBytes(dir.file("F4.DAT"));
  data[2] = 100;
  WriteFileBytes(dir.file("F4.DAT"), data + "xyz");
  EXPECT_EQ(StoredBars(dir.path(), "LKOH"), all);
  EXPECT_EQ(StoreInfo(dir.path(), "LKOH").last, static_cast<double>(all.back().seconds / 86400));
}

}  // namespace
