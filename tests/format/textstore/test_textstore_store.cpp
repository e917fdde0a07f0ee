#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "plugins/format/textstore/core/text_store_whole.h"
#include "plugins/format/textstore/core/text_write.h"
#include "tests/format/textstore/store_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/foreign_owner.h"

namespace {

const std::string kHeader = "DATE,TIME,OPEN,HIGH,LOW,CLOSE,VOLUME\r\n";

SeriesBar MinuteBar(int minute, float close, int second = 0) {
  return {At(2009, 2, 1, 10, minute, second), 1, 2, 0.5f, close, 100, 0};
}

// The line the store writes for a bar under the folder defaults.
std::string L(const SeriesBar& b) {
  BarSeriesPtr s = SeriesOfBars({b});
  return Crlf(FormatBarLine(*s, 0, NoFileLayout(), "T"));
}
std::string L(int minute, float close = 1.5f) { return L(MinuteBar(minute, close)); }

TEST_F(StoreTest, TickerWithSlashAcrossEveryCommand) {
  BarSeriesPtr bars = SeriesOfBars({MinuteBar(30, 1.5f), MinuteBar(31, 2)});
  Write("EUR/USD", bars.get());
  EXPECT_EQ(File("EUR-USD.txt"), kHeader + L(30) + L(31, 2));
  const InfoResult info = Info("EUR/USD");
  EXPECT_EQ(info.first, At(2009, 2, 1, 10, 30));
  EXPECT_EQ(info.last, At(2009, 2, 1, 10, 31));
  BarSeriesPtr more = SeriesOfBars({MinuteBar(32, 3)});
  Append("EUR/USD", more.get());
  EXPECT_EQ(File("EUR-USD.txt"), kHeader + L(30) + L(31, 2) + L(32, 3));
  EXPECT_EQ(Read("EUR/USD")->Count, 3);
  EXPECT_EQ(List(), std::vector<std::string>{"EUR-USD"});
  Rename("EUR/USD", "GBP/USD");
  EXPECT_TRUE(Exists("GBP-USD.txt"));
  EXPECT_FALSE(Exists("EUR-USD.txt"));
  Delete("GBP:USD");  // the same file name
  EXPECT_EQ(List(), std::vector<std::string>{});
}

TEST_F(StoreTest, MergeCutsStoredLinesFromTheFirstNewBar) {
  const std::string h = kHeader;
  const struct {
    const char* name;
    std::string stored;
    std::vector<SeriesBar> added;
    std::string expected;
  } cases[] = {
      {"same time as the last line",
       h + L(30) + L(31) + L(32),
       {MinuteBar(32, 4), MinuteBar(33, 5)},
       h + L(30) + L(31) + L(32, 4) + L(33, 5)},
      {"three lines back", h + L(30) + L(31) + L(32), {MinuteBar(30, 4)}, h + L(30, 4)},
      {"5 seconds before", h + L(30), {MinuteBar(30, 4, 5)}, h + L(MinuteBar(30, 4, 5))},
      {"10 seconds before", h + L(30), {MinuteBar(30, 4, 10)}, h + L(30) + L(MinuteBar(30, 4, 10))},
      {"only the skipped line", h, {MinuteBar(30, 4)}, h + L(30, 4)},
      {"skipped line never cut", L(31), {MinuteBar(30, 4)}, L(31) + L(30, 4)},
      {"blank lines only: a header where the readers skip", "\r\n \r\n", {MinuteBar(30, 4)}, h + L(30, 4)},
      {"trailing blank lines", h + L(30) + "\r\n  \r\n", {MinuteBar(31, 4)}, h + L(30) + L(31, 4)},
      {"last line without LF",
       h + L(30).substr(0, L(30).size() - 2),
       {MinuteBar(31, 4)},
       h + L(30) + L(31, 4)},
      {"LF-only file",
       "DATE\n" + L(30).substr(0, L(30).size() - 2) + "\n",
       {MinuteBar(31, 4)},
       "DATE\r\n" + L(30) + L(31, 4)},
      {"unreadable line ends the cut",
       h + L(30) + "garbage\r\n" + L(32),
       {MinuteBar(30, 4)},
       h + L(30) + "garbage\r\n" + L(30, 4)},
      {"same bars again",
       h + L(30) + L(31),
       {MinuteBar(31, 1.5f), MinuteBar(32, 4)},
       h + L(30) + L(31) + L(32, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir.file("T.txt"), c.stored);
    BarSeriesPtr bars = SeriesOfBars(c.added);
    Append("T", bars.get());
    EXPECT_EQ(File("T.txt"), c.expected);
  }
}

// An answer that only repeats what is stored (a market closed since the last
// update) is no write at all: no record, no flush, and the file keeps its time.
TEST_F(StoreTest, AnAnswerThatRepeatsTheStoredBarsLeavesTheFileUntouched) {
  const std::string stored = kHeader + L(30) + L(31);
  WriteFileBytes(dir.file("T.txt"), stored);
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(dir.file("T.txt"), past);
  BarSeriesPtr bars = SeriesOfBars({MinuteBar(30, 1.5f), MinuteBar(31, 1.5f)});
  Append("T", bars.get());
  EXPECT_EQ(File("T.txt"), stored);
  EXPECT_EQ(std::filesystem::last_write_time(dir.file("T.txt")), past);
  char note[256];
  EXPECT_LT(::getxattr(dir.file("T.txt").c_str(), "user.mirabar", note, sizeof note), 0)
      << "nothing was put on it";
}

TEST_F(StoreTest, MergeWritesNothingWithoutStoredLines) {
  BarSeriesPtr bars = SeriesOfBars({MinuteBar(30, 4)});
  Append("T", bars.get());
  EXPECT_FALSE(Exists("T.txt"));  // the first write of a ticker is always fcWrite
  WriteFileBytes(dir.file("T.txt"), "");
  Append("T", bars.get());
  EXPECT_EQ(File("T.txt"), "");
}

TEST_F(StoreTest, SeriesWithoutBars) {
  const std::string stored = kHeader + L(30);
  WriteFileBytes(dir.file("T.txt"), stored);
  TBarSeries empty{};  // Count 0, no columns
  Append("T", &empty);
  TBarSeries negative{};
  negative.Count = -5;
  negative.Date = reinterpret_cast<double*>(8);  // never read
  Append("T", &negative);
  Write("T", nullptr);
  EXPECT_EQ(File("T.txt"), stored);
  Write("T", &negative);
  EXPECT_EQ(File("T.txt"), kHeader);  // 0 bars: the header alone
  Settings("[main]\nskip_line=0\n");
  WriteFileBytes(dir.file("T.txt"), stored);
  Write("T", &empty);
  EXPECT_EQ(File("T.txt"), "");  // nothing at all without add_header
  Settings("[main]\nadd_header=1\nskip_line=1\n");
  WriteFileBytes(dir.file("T.txt"), stored);
  Write("T", &empty);
  EXPECT_EQ(File("T.txt"), "DATE,TIME,OPEN,HIGH,LOW,CLOSE,VOLUME\r\n");
}

TEST_F(StoreTest, ReadSkipsLinesAndTrailingBlanks) {
  const struct {
    const char* name;
    const char* settings;
    std::string stored;
    int count;  // -1: null
  } cases[] = {
      {"one line, skip 1", nullptr, "x\r\n", 0},
      {"empty file", nullptr, "", -1},
      {"two blank lines, skip 1", nullptr, "\r\n\r\n", -1},
      {"two blank lines, skip 0", "[main]\nskip_line=0\n", "\r\n\r\n", 0},
      {"fewer lines than skip", "[main]\nskip_line=3\n", "a\r\nb\r\n", -1},
      {"as many lines as skip", "[main]\nskip_line=2\n", "a\r\nb\r\n", 0},
      {"bars and blanks", nullptr, kHeader + L(30) + "\r\n" + L(31) + "\r\n \r\n", 3},
      {"a 350-character line", "[main]\nskip_line=0\n", std::string(350, '1') + "\r\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("_format_.ini"));
    if (c.settings) Settings(c.settings);
    WriteFileBytes(dir.file("T.txt"), c.stored);
    BarSeriesPtr s = Read("T");
    EXPECT_EQ(s ? s->Count : -1, c.count);
  }
  EXPECT_EQ(Read("missing"), nullptr);
}

TEST_F(StoreTest, WriteThenReadGivesTheBarsBack) {
  Settings(
      "[main]\ncolumns=DTOHLCVI\ncolumns_n=8\nadd_header=1\nskip_line=1\ndel_date=47\n"
      "del_time=58\nformat_date=5\nformat_time=1\ndec_n=2\n");
  const std::vector<SeriesBar> bars = {
      {At(2009, 2, 1, 10, 30, 45) + 0.4 / 86400, 1.234f, 2.005f, 0.5f, 1.5f, 1234.5f, 7.777f},
      {At(2009, 2, 2, 0, 0, 1), 3, 4, 5, 6, 0.4f, 0}};
  BarSeriesPtr in = SeriesOfBars(bars);
  Write("T", in.get());
  EXPECT_EQ(File("T.txt").substr(0, 6), "DATE,T");
  const std::vector<SeriesBar> back = BarsOfSeries(Read("T").get());
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].date, At(2009, 2, 1, 10, 30, 45));
  EXPECT_EQ(back[0].open, 1.23f);
  EXPECT_EQ(back[0].high, 2.01f);  // 2.005f is a little above 2.005
  EXPECT_EQ(back[0].volume, 1235);
  EXPECT_EQ(back[0].openInt, 7.78f);
  EXPECT_EQ(back[1].date, At(2009, 2, 2, 0, 0, 1));
  EXPECT_EQ(back[1].volume, 0);
}

TEST_F(StoreTest, InfoFirstLastAndCloses) {
  EXPECT_EQ(Info("T").first, 0);  // nothing stored
  EXPECT_FALSE(Info("T").hasValues);
  const struct {
    const char* name;
    std::string stored;
    double first, last;
    bool values;
    float close, change;
  } cases[] = {
      {"two lines", kHeader + L(30, 1) + L(31, 1.5f) + "\r\n", At(2009, 2, 1, 10, 30), At(2009, 2, 1, 10, 31),
       true, 1.5f, 50},
      {"one line", kHeader + L(30, 2), At(2009, 2, 1, 10, 30), At(2009, 2, 1, 10, 30), true, 2, 0},
      {"previous close 0", kHeader + L(30, 0) + L(31, 2), At(2009, 2, 1, 10, 30), At(2009, 2, 1, 10, 31),
       true, 2, 0},
      {"only the header", kHeader, 0, 0, false, 0, 0},
      {"blank lines behind the header", kHeader + "\r\n\r\n", 0, 0, false, 0, 0},
      {"unreadable last line", kHeader + L(30, 2) + "x,y\r\n", At(2009, 2, 1, 10, 30), 0, true, 0, -100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir.file("T.txt"), c.stored);
    const InfoResult r = Info("T");
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.last, c.last);
    EXPECT_EQ(r.hasValues, c.values);
    EXPECT_EQ(r.lastClose, c.close);
    EXPECT_EQ(r.changePercent, c.change);
  }
  Settings("[main]\ncolumns=DTOHLV\ncolumns_n=6\nskip_line=1\ndel_date=47\ndel_time=58\n");
  WriteFileBytes(dir.file("T.txt"), kHeader + L(30, 1) + L(31, 2));
  EXPECT_EQ(Info("T").lastClose, 0);  // no C in the layout
  EXPECT_EQ(Info("T").changePercent, 0);
}

// Without a settings file a folder skips one line when it reads, so the
// store writes the header first there: what it writes reads back whole,
// also after an editor's read and write back.
TEST_F(StoreTest, FolderWithoutSettingsKeepsItsFirstBar) {
  BarSeriesPtr bars = SeriesOfBars({MinuteBar(30, 1), MinuteBar(31, 2)});
  Write("T", bars.get());
  EXPECT_EQ(File("T.txt"), kHeader + L(30, 1) + L(31, 2));
  EXPECT_EQ(Info("T").first, At(2009, 2, 1, 10, 30));
  BarSeriesPtr back = Read("T");
  Write("T", back.get());
  EXPECT_TRUE(SameSeries(Read("T").get(), back.get()));
  EXPECT_EQ(Read("T")->Count, 2);
  // A layout without header keeps the line it skips, and the bars follow it.
  Settings("[main]\nskip_line=1\nadd_header=0\n");
  Write("T", bars.get());
  EXPECT_EQ(File("T.txt").substr(0, kHeader.size() + 4), kHeader + "0102");  // fixed widths
  EXPECT_EQ(Read("T")->Count, 2);
}

TEST_F(StoreTest, InfoNeverHandsBackTheCallersData) {
  TLastValues stale{};
  TFormatRequest r = FormatRequest(dir.path(), "T", &stale);
  r.First = 5;
  StoreCommand(fcInfo, &r);
  const void* data = r.Data;  // packed fields are read by value
  const double first = r.First;
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(first, 0);
}

TEST_F(StoreTest, ListTickers) {
  for (const char* name : {"a.txt", "b.csv", "BRK.A.txt", ".hidden.txt", "c.TXT", "d.txt~"})
    WriteFileBytes(dir.file(name), "x");
  std::filesystem::create_directory(dir.file("sub.txt"));
  Settings("[main]\next_csv=0\n");
  EXPECT_EQ(List(), (std::vector<std::string>{"BRK.A", "a"}));
  Settings("[main]\next_csv=1\n");
  EXPECT_EQ(List(), std::vector<std::string>{"b"});
  std::string missing = dir.file("nowhere");
  TickerListPtr l(static_cast<TTickerList*>(StoreCommand(fcListTickers, missing.data())));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Count, 0);
}

TEST_F(StoreTest, RenameNeverOverwrites) {
  WriteFileBytes(dir.file("A.txt"), "a");
  WriteFileBytes(dir.file("B.txt"), "b");
  Rename("A", "B");
  EXPECT_EQ(File("A.txt"), "a");
  EXPECT_EQ(File("B.txt"), "b");
  Rename("missing", "C");
  EXPECT_FALSE(Exists("C.txt"));
  Rename("A", "A/2");
  EXPECT_EQ(File("A-2.txt"), "a");
  Settings("[main]\next_csv=1\n");
  WriteFileBytes(dir.file("B.csv"), "c");
  Rename("B", "D");
  EXPECT_EQ(File("D.csv"), "c");
  EXPECT_EQ(File("B.txt"), "b");  // the other extension is not part of the store
}

TEST_F(StoreTest, TickersNeverLeaveTheFolder) {
  const std::string inner = dir.file("data/");
  std::filesystem::create_directory(inner);
  BarSeriesPtr bars = SeriesOfBars({MinuteBar(30, 1)});
  for (const char* ticker : {"../x", "a/b", "..", "/etc/y", "..\\z"}) {
    TFormatRequest r = FormatRequest(inner, ticker, bars.get());
    StoreCommand(fcWrite, &r);
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(inner))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"-etc-y.txt", "..-x.txt", "..-z.txt", "...txt", "a-b.txt"}));
  EXPECT_FALSE(Exists("x.txt"));
  TFormatRequest r = FormatRequest(inner, "", bars.get());  // no ticker: no ".txt"
  StoreCommand(fcWrite, &r);
  EXPECT_FALSE(std::filesystem::exists(inner + ".txt"));
}

// Writes that fail part-way (the file may not grow past a limit) leave the
// stored file as it was, whichever way the command writes.
TEST_F(StoreTest, FailedWritesLeaveTheFileAsItWas) {
  const std::string path = dir.file("T.txt");
  std::string stored = kHeader;
  for (int m = 0; m < 50; ++m) stored += L(m % 60);
  const auto big = MinuteBars(At(2009, 2, 2), 20000);
  const struct {
    const char* name;
    std::vector<SeriesBar> bars;
    bool append;
    std::size_t limit;
  } cases[] = {
      {"write", big, false, 4096},
      {"merge by a new file", {MinuteBar(40, 7)}, true, 1024},
      {"merge in place", big, true, stored.size() + 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(path, stored);
    BarSeriesPtr bars = SeriesOfBars(c.bars);
    const int result = RunWithFileSizeLimit(c.limit, [&] {
      TFormatRequest r = FormatRequest(dir.path(), "T", bars.get());
      StoreCommand(c.append ? fcAppend : fcWrite, &r);
      return true;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(File("T.txt"), stored);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.exists();
    EXPECT_EQ(files, 1u);  // no temporary file left
  }
}

// A data file that is a symbolic link, to a file outside the folder: no
// write path goes through it or replaces it; the file it leads to and the
// link stay as they were.
TEST_F(StoreTest, NoWriteGoesThroughASymbolicLink) {
  TempDir outside;
  const std::string target = outside.file("T.txt");
  const std::string stored = kHeader + L(30) + L(31);
  const struct {
    const char* name;
    std::vector<SeriesBar> bars;
    int cmd;
  } cases[] = {
      {"merge behind the end", {MinuteBar(40, 7)}, fcAppend},
      {"merge replacing a line", {MinuteBar(31, 9)}, fcAppend},
      {"write", {MinuteBar(50, 1)}, fcWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(target, stored);
    std::filesystem::remove(dir.file("T.txt"));
    std::filesystem::create_symlink(target, dir.file("T.txt"));
    BarSeriesPtr bars = SeriesOfBars(c.bars);
    TFormatRequest r = FormatRequest(dir.path(), "T", bars.get());
    StoreCommand(c.cmd, &r);
    EXPECT_EQ(ReadFileBytes(target), stored);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("T.txt")));
  }
  // Reading follows it: the user may keep data elsewhere.
  EXPECT_EQ(Read("T")->Count, 2);
}

// A file that is not the user's, left under a data file's name in a folder
// others may write, lends the data that replace it neither its mode nor its
// owner; the user's own file keeps its mode. Every way that replaces the
// file: a whole write, and a merge that rewrites the file (its bare LFs need
// mending, which no write in place does).
TEST_F(StoreTest, AReplacedFileTakesOnlyTheModeOfTheUsersOwnFile) {
  const std::string path = dir.file("T.txt");
  std::string stored = kHeader;
  for (int m = 0; m < 50; ++m) stored += L(m % 60);
  std::erase(stored, '\r');
  WriteFileBytes(path, stored);
  if (UserForWhomItIsForeign(path) != ::geteuid()) GTEST_SKIP() << "another user's file needs root to make";
  const mode_t savedMask = ::umask(022);
  const struct {
    const char* name;
    int cmd;
    SeriesBar bar;
    bool foreign;
    mode_t before, after;
  } cases[] = {
      {"a whole write over another user's file", fcWrite, MinuteBar(50, 1), true, 0666, 0644},
      {"a rewriting merge over another user's file", fcAppend, MinuteBar(40, 7), true, 0666, 0644},
      {"a whole write over the user's own file", fcWrite, MinuteBar(50, 1), false, 0640, 0640},
      {"a rewriting merge over the user's own file", fcAppend, MinuteBar(40, 7), false, 0640, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    WriteFileBytes(path, stored);
    if (c.foreign) UserForWhomItIsForeign(path);
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    BarSeriesPtr bars = SeriesOfBars({c.bar});
    TFormatRequest r = FormatRequest(dir.path(), "T", bars.get());
    StoreCommand(c.cmd, &r);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, was.st_ino);  // replaced, not written in place
    EXPECT_EQ(now.st_mode & 07777, c.after);
    EXPECT_EQ(now.st_uid, ::geteuid());
  }
  ::umask(savedMask);
}

// The lines a whole-file writer keeps at the top come from the file it
// opened and checked, never through a link: a data file swapped for a link to
// a file only the user can read lends none of that file's lines.
TEST_F(StoreTest, TheLinesAWholeWriteKeepsNeverComeThroughALink) {
  TempDir outside;
  const std::string secret = outside.file("private.txt");
  WriteFileBytes(secret, "SECRET FIRST LINE\r\nSECRET SECOND LINE\r\n" + L(30));
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  TextLayout layout = NoFileLayout();
  layout.skip_line = 3;
  const std::string path = dir.file("T.txt");
  const struct {
    const char* name;
    std::function<bool(const TBarSeries*)> write;
  } cases[] = {
      {"a whole write", [&](const TBarSeries* b) { return WriteBarsFile(path, layout, "T", b); }},
      {"the whole-file merge",
       [&](const TBarSeries* b) { return WholeAppendBarsFile(path, layout, "T", b); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    std::filesystem::create_symlink(secret, path);
    BarSeriesPtr bars = SeriesOfBars({MinuteBar(40, 7)});
    EXPECT_FALSE(c.write(bars.get()));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (!e.is_symlink()) {
        EXPECT_EQ(ReadFileBytes(e.path().string()).find("SECRET"), std::string::npos);
      }
  }
}

TEST(TextStorePlugin, Spec) {
  TFormatInfo info{};
  ASSERT_TRUE(storecommon::FillFormatInfo(&info, textstore::TextStorePlugin().Spec()));
  EXPECT_EQ(info.Kind, 102);
  EXPECT_STREQ(info.Name, "Text/CSV");
  EXPECT_STREQ(info.FileMask, "*.txt;*.csv");
  EXPECT_EQ(info.HasOptions, 1);
  std::free(info.Name);
  std::free(info.FileMask);
}

TEST(TextStorePlugin, CommandsOutsideTheTableDoNothing) {
  TempDir dir;
  TFormatRequest r = FormatRequest(dir.path(), "T");
  std::string folder = dir.path();
  for (int cmd : {0, 11, -1, 1000}) EXPECT_EQ(StoreCommand(cmd, &r), nullptr);
  // The layout dialog's commands come later; until then they answer 0 / null.
  EXPECT_EQ(StoreCommand(fcOptions, folder.data()), nullptr);
  EXPECT_EQ(StoreCommand(fcOpenFile, folder.data()), nullptr);
  EXPECT_EQ(StoreCommand(fcSaveFile, folder.data()), nullptr);
  for (int cmd = 0; cmd <= 11; ++cmd) EXPECT_EQ(StoreCommand(cmd, nullptr), nullptr);
}

}  // namespace
