// The MetaTrader 4 history source on files written by the tests' own writer:
// the period map, which file serves a list, the open and the bounded
// requests (each bar once across the period download's chunks), and the
// files it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugin_api/mbapi_helpers.h"
#include "plugins/source/mt4/core/hst_file.h"
#include "plugins/source/mt4/core/mt4_source.h"
#include "tests/source/mt4/hst_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Day 25569 is 1 January 1970, and the seconds become a fraction of a day.
TDateTime DateOf(std::int32_t unixTime) { return unixTime / 86400.0 + 25569; }

// What a request gave: nothing (null), or the bars.
struct Answer {
  // Stays true unless the source returns a series, so an empty series and a null one are told
  // apart.
  bool null = true;
  std::vector<HstRow> bars;  // as rows, to compare with the fixture's
};

class HistorySourceTest : public ::testing::Test {
 protected:
  // A folder under the test's own, with its files.
  std::string Folder(const std::string& name) {
    const std::string dir = tmp.file(name);
    fs::create_directories(dir);
    return dir;
  }
  // The source as the host loads it, scanning these folders.
  mt4::HistorySource& Load(const std::vector<std::string>& folders) {
    // The folders are written with a trailing '|' each, and any earlier source is replaced by a
    // fresh one that scans them.
    std::string dirs;
    for (const auto& f : folders) dirs += f + "|";
    WriteFileBytes(tmp.file("mt4.ini"), "[main]\ndirs=" + dirs + "\n");
    source = std::make_unique<mt4::HistorySource>(tmp.path());
    EXPECT_EQ(source->Load(), 1);
    return *source;
  }
  std::string Info(std::uint8_t timeFrame, const char* ticker) {
    TListRecord list{};
    list.TimeFrame = timeFrame;
    TSourceRequest req{&list, const_cast<char*>(ticker), 0, 0};
    CStringPtr text(source->TickerInfo(req));
    return text ? text.get() : "(null)";
  }
  Answer Get(std::uint8_t timeFrame, const char* ticker, TDateTime from, TDateTime to) {
    TListRecord list{};
    list.TimeFrame = timeFrame;
    TSourceRequest req{&list, const_cast<char*>(ticker), from, to};
    // Dates go back to seconds with rounding, because a time converted to a fraction of a day does
    // not return to the exact integer; every bar's OpenInt must be 0.
    BarSeriesPtr s(source->GetBars(req));
    Answer a;
    if (!s) return a;
    a.null = false;
    for (std::int32_t i = 0; i < s->Count; ++i) {
      a.bars.push_back({static_cast<std::int32_t>(std::lround((s->Date[i] - 25569) * 86400)), s->Open[i],
                        s->High[i], s->Low[i], s->Close[i], s->Volume[i]});
      EXPECT_EQ(s->OpenInt[i], 0.0f);
    }
    return a;
  }

  TempDir tmp;
  std::unique_ptr<mt4::HistorySource> source;
};

// The rows of a file as the tests' reader reads them, with the values as the
// floats a series holds.
std::vector<HstRow> AsFloats(std::vector<HstRow> rows) {
  // Narrows each value to float, as a series stores it, so rows from the file and from the source
  // compare exactly.
  for (HstRow& r : rows)
    for (double* v : {&r.open, &r.high, &r.low, &r.close, &r.volume}) *v = static_cast<float>(*v);
  return rows;
}

// A file that cannot be parsed gives no rows.
std::vector<HstRow> FileRows(const std::string& path) {
  const auto c = ParseHstBytes(ReadFileBytes(path));
  return c ? AsFloats(c->rows) : std::vector<HstRow>{};
}

// Daily records Monday 2 to Friday 6 March 2009 and Monday 9 March.
std::vector<HstRow> MarchDays() {
  // Saturday 7 and Sunday 8 March are left out, so weekend chunks hold no bar.
  std::vector<HstRow> rows;
  for (int day : {2, 3, 4, 5, 6, 9}) rows.push_back(RowAt(UnixTime(2009, 3, day)));
  return rows;
}

// Periods are in minutes; only the nine listed periods map to a time frame, and 7, 10, 0, negative
// values and 120 give tfNone.
TEST(HistoryFile, PeriodsMapToTheListTimeFrames) {
  struct Case {
    std::int32_t period;
    std::uint8_t timeFrame;
  } cases[] = {{1, tfMin1},    {5, tfMin5},   {15, tfMin15},   {30, tfMin30},    {60, tfHour},
               {240, tfHour4}, {1440, tfDay}, {10080, tfWeek}, {43200, tfMonth}, {7, tfNone},
               {10, tfNone},   {0, tfNone},   {-60, tfNone},   {120, tfNone}};
  for (const Case& c : cases) EXPECT_EQ(mt4::TimeFrameOfPeriod(c.period), c.timeFrame) << c.period;
}

// A record time of 0 must become date 25569, the first day of 1970.
TEST(HistoryFile, RecordTimeZeroIsTheFirstDayOf1970) {
  std::string bytes = HstBytesOf({400, 1440, {RowAt(0)}});
  mt4::HstMemory file(bytes);
  const auto bars = mt4::ReadHstBars(file, {1, 0});
  ASSERT_TRUE(bars && bars->size() == 1);
  EXPECT_EQ((*bars)[0].date, 25569.0);
}

// Each case gets its own file T0, T1, and so on, and is asked for in lower case; a found ticker's
// info is its file path. Note that period 60 serves tfHour but not tfMin60, and a daily file does
// not serve an hourly list.
TEST_F(HistorySourceTest, AListIsServedOnlyByAFileOfItsPeriod) {
  const std::string dir = Folder("a");
  struct Case {
    std::int32_t period;
    std::uint8_t list;
    bool found;
  } cases[] = {{1440, tfDay, true}, {1440, tfHour, false}, {60, tfHour, true},    {60, tfMin60, false},
               {1, tfMin1, true},   {240, tfHour4, true},  {10080, tfWeek, true}, {43200, tfMonth, true},
               {7, tfMin5, false},  {10, tfMin10, false},  {15, tfMin15, true},   {30, tfMin30, true}};
  int n = 0;
  for (const Case& c : cases)
    WriteHst(dir + "/T" + std::to_string(n++) + ".hst", {400, c.period, MarchDays()});
  Load({dir});
  n = 0;
  for (const Case& c : cases) {
    const std::string ticker = "t" + std::to_string(n);  // other letter case
    const std::string path = dir + "/T" + std::to_string(n++) + ".hst";
    EXPECT_EQ(Info(c.list, ticker.c_str()), c.found ? path : "ticker not found") << c.period;
    // Asked from 1 March with no end, a found file gives all its rows.
    const Answer a = Get(c.list, ticker.c_str(), DateOf(UnixTime(2009, 3, 1)), 0);
    EXPECT_EQ(a.null, !c.found) << c.period;
    if (c.found) {
      EXPECT_EQ(a.bars, FileRows(path));
    }
  }
}

// EURUSD comes from the first folder; for the daily GBPUSD list the first folder's file has a
// period of 60, so the second folder's daily file serves it. The ticker list holds all four files,
// duplicates included, folder by folder.
TEST_F(HistorySourceTest, TheFirstFolderWinsAmongFilesOfTheListsPeriod) {
  const std::string first = Folder("first"), second = Folder("second");
  WriteHst(first + "/EURUSD.hst", {400, 1440, MarchDays()});
  WriteHst(second + "/EURUSD.hst", {400, 1440, {RowAt(UnixTime(2009, 3, 2))}});
  WriteHst(first + "/GBPUSD.hst", {400, 60, MarchDays()});
  WriteHst(second + "/GBPUSD.hst", {400, 1440, {RowAt(UnixTime(2009, 3, 3))}});
  auto& s = Load({first, second});
  EXPECT_EQ(Info(tfDay, "EURUSD"), first + "/EURUSD.hst");
  EXPECT_EQ(Info(tfDay, "GBPUSD"), second + "/GBPUSD.hst");
  EXPECT_EQ(Info(tfHour, "GBPUSD"), first + "/GBPUSD.hst");
  EXPECT_EQ(Get(tfDay, "GBPUSD", DateOf(UnixTime(2009, 3, 1)), 0).bars, FileRows(second + "/GBPUSD.hst"));
  TickerListPtr list(s.ListTickers("History"));
  EXPECT_EQ(TickerNames(list.get()), (std::vector<std::string>{"EURUSD", "GBPUSD", "EURUSD", "GBPUSD"}));
}

// Refused files: version 401, headers cut to 100 and 84 bytes, a directory named .hst, and a link
// to nothing. A file of exactly a header is accepted: an open request gives an empty series and a
// bounded one gives null.
TEST_F(HistorySourceTest, FilesItCannotReadMatchNothing) {
  const std::string dir = Folder("a");
  // Version 401 keeps 60-byte records: read as 44-byte ones they are garbage.
  WriteHst(dir + "/NEW.hst", {401, 1440, MarchDays()});
  WriteFileBytes(dir + "/SHORT.hst", HstBytesOf({400, 1440, {}}).substr(0, 100));
  WriteFileBytes(dir + "/CUT.hst", HstBytesOf({400, 1440, {}}).substr(0, 84));
  WriteHst(dir + "/BARE.hst", {400, 1440, {}});  // exactly the header
  fs::create_directory(dir + "/DIR.hst");
  fs::create_symlink(dir + "/NOWHERE", dir + "/LOST.hst");
  auto& s = Load({dir});
  for (const char* t : {"NEW", "SHORT", "CUT", "DIR", "LOST"}) {
    EXPECT_EQ(Info(tfDay, t), "ticker not found") << t;
    EXPECT_TRUE(Get(tfDay, t, DateOf(UnixTime(2009, 3, 1)), 0).null) << t;
  }
  const Answer bare = Get(tfDay, "BARE", DateOf(UnixTime(2009, 3, 1)), 0);
  EXPECT_FALSE(bare.null);
  EXPECT_TRUE(bare.bars.empty());
  EXPECT_TRUE(Get(tfDay, "BARE", DateOf(UnixTime(2009, 3, 1)), DateOf(UnixTime(2009, 3, 9))).null);
  TickerListPtr list(s.ListTickers("History"));
  // The ticker list still names NEW, SHORT and CUT, though requests for them find nothing, but it
  // leaves out the directory and the dangling link.
  EXPECT_EQ(TickerNames(list.get()), (std::vector<std::string>{"BARE", "CUT", "NEW", "SHORT"}));
}

// Records lie at 10 to 14 o'clock on 2 March. A start 3 s after the 12:00 record still includes
// it, while 10 s after it does not; a start past the last record gives an empty series, and a
// start on day 0 gives null.
TEST_F(HistorySourceTest, AnOpenRequestTakesTheTailWithinItsTolerance) {
  const std::string dir = Folder("a");
  std::vector<HstRow> rows;
  for (int h = 10; h < 15; ++h) rows.push_back(RowAt(UnixTime(2009, 3, 2, h)));
  WriteHst(dir + "/EURUSD.hst", {400, 60, rows});
  Load({dir});
  const std::vector<HstRow> all = FileRows(dir + "/EURUSD.hst");
  struct Case {
    const char* what;
    std::int32_t from;
    std::size_t firstTaken;  // of the five; 5 = none
  } cases[] = {
      {"from before the first", UnixTime(2009, 3, 1), 0},
      {"from a record's time", UnixTime(2009, 3, 2, 12), 2},
      {"3 s after a record", UnixTime(2009, 3, 2, 12) + 3, 2},
      {"10 s after a record", UnixTime(2009, 3, 2, 12) + 10, 3},
      {"after the last", UnixTime(2009, 3, 3), 5},
  };
  for (const Case& c : cases) {
    const Answer a = Get(tfHour, "EURUSD", DateOf(c.from), 0);
    EXPECT_FALSE(a.null) << c.what;
    EXPECT_EQ(a.bars, std::vector<HstRow>(all.begin() + c.firstTaken, all.end())) << c.what;
  }
  EXPECT_TRUE(Get(tfHour, "EURUSD", 0, 0).null);
  EXPECT_TRUE(Get(tfHour, "EURUSD", 0.4, 0).null) << "a From on day 0 is no date";
}

// The chunks run from `from` to `from + step` and then move on by step + 1 days, so they adjoin
// without overlapping. The hourly file has a 23:00 record each day, so a chunk must include its
// whole last day; every bar must arrive exactly once in the file's order.
TEST_F(HistorySourceTest, ThePeriodDownloadsChunksDeliverEveryBarOnce) {
  const std::string dir = Folder("a");
  std::vector<HstRow> daily = MarchDays(), hourly;
  for (int day : {2, 3, 4, 5, 6, 9})
    for (int h : {0, 9, 23}) hourly.push_back(RowAt(UnixTime(2009, 3, day, h)));
  WriteHst(dir + "/D.hst", {400, 1440, daily});
  WriteHst(dir + "/H.hst", {400, 60, hourly});
  Load({dir});
  struct File {
    const char* ticker;
    std::uint8_t timeFrame;
  };
  for (File f : {File{"D", tfDay}, File{"H", tfHour}}) {
    const std::vector<HstRow> all = FileRows(dir + "/" + f.ticker + ".hst");
    // down_step_day 0 to 6: chunks of 1 to 7 days from Sunday 1 March on.
    for (int step = 0; step <= 6; ++step) {
      std::vector<HstRow> got;
      // The last start, 12 March, lies after 9 March, so every step's chunks cover all the
      // records.
      for (TDateTime from = DateOf(UnixTime(2009, 3, 1)); from <= DateOf(UnixTime(2009, 3, 12));
           from += step + 1) {
        const Answer a = Get(f.timeFrame, f.ticker, from, from + step);
        got.insert(got.end(), a.bars.begin(), a.bars.end());
      }
      EXPECT_EQ(got, all) << f.ticker << " step " << step;
    }
  }
  // The chunk 2 to 6 March ends on a Friday: the Friday is in it.
  const Answer week = Get(tfDay, "D", DateOf(UnixTime(2009, 3, 2)), DateOf(UnixTime(2009, 3, 6)));
  const std::vector<HstRow> all = FileRows(dir + "/D.hst");
  EXPECT_EQ(week.bars, std::vector<HstRow>(all.begin(), all.begin() + 5));
  // A bounded request that finds no bar returns null rather than an empty series.
  EXPECT_TRUE(Get(tfDay, "D", DateOf(UnixTime(2009, 3, 7)), DateOf(UnixTime(2009, 3, 8))).null)
      << "a weekend holds no bar";
}

// Low 0.5 and high 2.5 are stored in the file's own order, low before high, so reading them into
// the wrong columns would fail this check.
TEST_F(HistorySourceTest, LowAndHighLandInTheirColumns) {
  const std::string dir = Folder("a");
  WriteHst(dir + "/X.hst", {400, 1440, {{UnixTime(2009, 3, 2), 1.5, 2.5, 0.5, 1.25, 300}}});
  Load({dir});
  const Answer a = Get(tfDay, "X", DateOf(UnixTime(2009, 3, 2)), 0);
  ASSERT_EQ(a.bars.size(), 1u);
  EXPECT_EQ(a.bars[0], (HstRow{UnixTime(2009, 3, 2), 1.5, 2.5, 0.5, 1.25, 300}));
}

// The file is rewritten after the scan with all six rows, and a 20-byte partial record is
// appended; a request from 5 March must get the rows for 5, 6 and 9 March, so the source reads the
// file at request time and ignores the partial tail.
TEST_F(HistorySourceTest, RecordsAppendedAfterTheScanAreServed) {
  const std::string dir = Folder("a");
  std::vector<HstRow> rows = MarchDays();
  WriteHst(dir + "/X.hst", {400, 1440, {rows.begin(), rows.begin() + 3}});
  Load({dir});
  WriteHst(dir + "/X.hst", {400, 1440, rows});
  // A record still being written is not one yet.
  WriteFileBytes(dir + "/X.hst", ReadFileBytes(dir + "/X.hst") + std::string(20, '\x7f'));
  EXPECT_EQ(Get(tfDay, "X", DateOf(UnixTime(2009, 3, 5)), 0).bars, AsFloats({rows.begin() + 3, rows.end()}));
}

}  // namespace
