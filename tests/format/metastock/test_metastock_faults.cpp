// Inputs and folders on which a store written to the letter loses data or
// crashes: each refused or read safely, with the stored data as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "plugin_api/date_helpers.h"
#include "plugins/format/metastock/core/ms_data.h"
#include "plugins/format/metastock/core/ms_folder.h"
#include "plugins/format/metastock/core/ms_store.h"
#include "tests/format/metastock/metastock_test_util.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace metastock;
using namespace mstest;
namespace fs = std::filesystem;

// File numbers: 255 tickers take 1 to 255; the 256th finds none free and is
// refused; after a delete the lowest free number is taken, never one that an
// entry names.
TEST(MsFaults, FileNumbersAreNeverHandedOutTwice) {
  TempDir dir;
  const auto one = Series(Bars(msref::SecondsOf(2020, 1, 1), 1));
  std::vector<msref::RefEntry> entries(253);
  std::map<int, std::vector<RefBar>> data;
  for (int i = 1; i <= 253; ++i) {
    entries[i - 1].fileNumber = i;
    entries[i - 1].symbol = "T" + std::to_string(i);
    data[i] = BarsOf(one.get());
  }
  msref::WriteFolder(dir.path(), entries, data);
  for (int i = 254; i <= 255; ++i)
    ASSERT_TRUE(StoreWrite(dir.path(), "T" + std::to_string(i), one.get())) << i;
  const auto first = ReadFileBytes(dir.file("F1.dat"));
  const auto master = ReadFileBytes(dir.file("MASTER"));
  EXPECT_FALSE(StoreWrite(dir.path(), "T256", one.get()));
  EXPECT_EQ(ReadFileBytes(dir.file("MASTER")), master);
  EXPECT_FALSE(fs::exists(dir.file("F0.dat")));
  ASSERT_TRUE(StoreDelete(dir.path(), "T7"));
  ASSERT_TRUE(StoreDelete(dir.path(), "T3"));
  const auto two = Series(Bars(msref::SecondsOf(2021, 1, 1), 2));
  ASSERT_TRUE(StoreWrite(dir.path(), "NEW", two.get()));
  const auto f = msref::ReadFolder(dir.path());
  ASSERT_TRUE(f.problems.empty()) << f.problems.front();
  EXPECT_EQ(f.master.back().fileNumber, 3);
  EXPECT_EQ(f.emaster.back().fileNumber, 3);
  EXPECT_EQ(f.lastFileNumber, 255);
  EXPECT_EQ(ReadFileBytes(dir.file("F1.dat")), first);
  EXPECT_EQ(StoredBars(dir.path(), "NEW"), BarsOf(two.get()));
}

TEST(MsFaults, NoTickerGoesPastThe65534BarsACountCanHold) {
  TempDir dir;
  const auto bars = Bars(msref::SecondsOf(2000, 1, 3, 10), kMaxBars + 1, 60);
  EXPECT_FALSE(StoreWrite(dir.path(), "BIG", Series(bars).get()));
  EXPECT_TRUE(StoreTickers(dir.path()).empty());
  ASSERT_TRUE(WriteOptions(dir.path(), MsLayout{'I', 7, 1}));
  // 50000 bars, then a merge of 50000 more (a period download's pieces).
  const std::vector<RefBar> firstPiece(bars.begin(), bars.begin() + 50000);
  ASSERT_TRUE(StoreWrite(dir.path(), "BIG", Series(firstPiece).get()));
  const auto before = Snapshot(dir.path());
  const std::vector<RefBar> second(bars.begin() + 50000, bars.end());
  EXPECT_FALSE(StoreAppend(dir.path(), "BIG", Series(second).get()));
  EXPECT_EQ(Snapshot(dir.path()), before);
  // Exactly the limit goes.
  ASSERT_TRUE(
      StoreAppend(dir.path(), "BIG", Series(std::vector<RefBar>(second.begin(), second.end() - 1)).get()));
  EXPECT_EQ(StoredBars(dir.path(), "BIG").size(), static_cast<std::size_t>(kMaxBars));
}

TEST(MsFaults, AnEmptySeriesIsNoData) {
  TempDir dir;
  const auto empty = Series({});
  TBarSeries nulls{};  // Count 0, every column null
  EXPECT_FALSE(StoreWrite(dir.path(), "E", empty.get()));
  EXPECT_FALSE(StoreWrite(dir.path(), "E", &nulls));
  EXPECT_TRUE(Snapshot(dir.path()).empty());
  ASSERT_TRUE(StoreWrite(dir.path(), "E", Series(Bars(msref::SecondsOf(2020, 1, 1), 3)).get()));
  const auto master = ReadFileBytes(dir.file("MASTER"));
  EXPECT_FALSE(StoreAppend(dir.path(), "E", empty.get()));
  EXPECT_FALSE(StoreAppend(dir.path(), "E", &nulls));
  TBarSeries lying{};
  lying.Count = 5;  // a count without columns is no data either
  EXPECT_FALSE(StoreWrite(dir.path(), "E", &lying));
  EXPECT_FALSE(StoreAppend(dir.path(), "E", &lying));
  EXPECT_EQ(StoredBars(dir.path(), "E").size(), 3u);
  // fcWrite of no bar keeps the entry and its dates with a header-only file.
  ASSERT_TRUE(StoreWrite(dir.path(), "E", &nulls));
  EXPECT_EQ(ReadFileBytes(dir.file("MASTER")), master);
  EXPECT_EQ(ReadFileBytes(dir.file("F1.dat")).size(), 28u);
  BarSeriesPtr back(StoreRead(dir.path(), "E"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Count, 0);
}

// Data files whose header says no bar, or says nothing at all.
TEST(MsFaults, InfoAndReadNeverReadOutsideADamagedDataFile) {
  TempDir dir;
  ASSERT_TRUE(StoreWrite(dir.path(), "D", Series(Bars(msref::SecondsOf(2020, 1, 1), 3)).get()));
  const std::string good = ReadFileBytes(dir.file("F1.dat"));
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t bars;
  };
  std::string zeroCount = good;
  zeroCount[2] = 0;
  std::string oneRecord = good;
  oneRecord[2] = 1;
  const Case cases[] = {{"empty file", "", 0},
                        {"half a header", good.substr(0, 10), 0},
                        {"count 0", zeroCount, 0},
                        {"count 1", oneRecord, 0},
                        {"cut in a record", good.substr(0, 28 * 2 + 9), 1},
                        {"count beyond the end", good.substr(0, 28 * 3), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir.file("F1.dat"), c.bytes);
    const MsStoredRange r = StoreInfo(dir.path(), "D");
    EXPECT_EQ(r.hasLastValues, c.bars > 0);
    EXPECT_EQ(r.first != 0, c.bars > 0);
    BarSeriesPtr s(StoreRead(dir.path(), "D"));
    if (c.bytes.size() < 28) {
      EXPECT_EQ(s, nullptr);
    } else {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(static_cast<std::size_t>(s->Count), c.bars);
    }
  }
}

TEST(MsFaults, DeleteKeepsADataFileThatARemainingEntryNames) {
  TempDir dir;
  msref::RefEntry a, b;
  a.fileNumber = 1, a.symbol = "A";
  b.fileNumber = 1, b.symbol = "B";
  const auto bars = Bars(msref::SecondsOf(2020, 1, 1), 3);
  msref::WriteFolder(dir.path(), {a, b}, {{1, bars}});
  ASSERT_TRUE(StoreDelete(dir.path(), "A"));
  EXPECT_TRUE(fs::exists(dir.file("F1.dat")));
  EXPECT_EQ(StoredBars(dir.path(), "B"), bars);
}

// A folder whose entries use different layouts: each is written in its own.
TEST(MsFaults, AStoredTickerIsWrittenInItsOwnLayout) {
  TempDir dir;
  msref::RefEntry a, b;
  a.fileNumber = 1, a.symbol = "DAILY", a.period = 'D', a.fields = 7;
  b.fileNumber = 2, b.symbol = "INTRA", b.period = 'I', b.fields = 6, b.minutes = 5;
  msref::WriteFolder(dir.path(), {a, b}, {{1, {}}, {2, {}}});
  const auto bars = Bars(msref::SecondsOf(2020, 1, 1, 10), 4, 300);
  ASSERT_TRUE(StoreWrite(dir.path(), "INTRA", Series(bars).get()));
  EXPECT_EQ(ReadFileBytes(dir.file("F2.dat")).size(), 24u * 5);
  EXPECT_EQ(StoredBars(dir.path(), "INTRA"), AsStored(bars, 'I', 6));
  const auto f = msref::ReadFolder(dir.path());
  EXPECT_TRUE(f.problems.empty());
  EXPECT_EQ(*f.bars("INTRA"), AsStored(bars, 'I', 6));
}

// A layout outside the table: never read as zero bars (which an editor would
// write back), never written.
TEST(MsFaults, ALayoutOutsideTheTableIsNeitherReadNorWritten) {
  TempDir dir;
  msref::RefEntry e;
  e.fileNumber = 1, e.symbol = "ODD", e.period = 'D', e.fields = 9;
  msref::WriteFolder(dir.path(), {e}, {});
  WriteFileBytes(dir.file("F1.dat"), std::string(36 * 3, '\x41'));
  const auto before = Snapshot(dir.path());
  const auto bars = Series(Bars(msref::SecondsOf(2020, 1, 1), 2));
  EXPECT_EQ(StoreRead(dir.path(), "ODD"), nullptr);
  EXPECT_EQ(StoreInfo(dir.path(), "ODD"), MsStoredRange{});
  EXPECT_FALSE(StoreAppend(dir.path(), "ODD", bars.get()));
  EXPECT_FALSE(StoreWrite(dir.path(), "ODD", bars.get()));
  EXPECT_EQ(Snapshot(dir.path()), before);
  // Settings outside the table give a new ticker nothing either.
  TempDir other;
  ASSERT_TRUE(WriteOptions(other.path(), MsLayout{'D', 8, 0}));
  EXPECT_FALSE(StoreWrite(other.path(), "X", bars.get()));
  EXPECT_FALSE(fs::exists(other.file("MASTER")));
}

TEST(MsFaults, TickersTheSymbolFieldCannotHoldAreRefused) {
  TempDir dir;
  const auto bars = Series(Bars(msref::SecondsOf(2020, 1, 1), 2));
  for (const std::string t : {"ABCDEFGHIJKLMN", "", " LEAD", "TRAIL ", "ГАЗПРОМНЕФТЬ"}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(StoreWrite(dir.path(), t, bars.get()));
  }
  EXPECT_TRUE(Snapshot(dir.path()).empty());
  ASSERT_TRUE(StoreWrite(dir.path(), "ABCDEFGHIJKLM", bars.get()));  // 13 fit
  EXPECT_FALSE(StoreWrite(dir.path(), "ГАЗПРОМ", bars.get()));       // 14 bytes
  ASSERT_TRUE(StoreWrite(dir.path(), "ABCDEFGHIJKLM", bars.get()));  // found again, no new entry
  EXPECT_EQ(StoreTickers(dir.path()).size(), 1u);
  const auto before = Snapshot(dir.path());
  EXPECT_FALSE(StoreRename(dir.path(), "ABCDEFGHIJKLM", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  EXPECT_EQ(Snapshot(dir.path()), before);
  ASSERT_TRUE(StoreRename(dir.path(), "ABCDEFGHIJKLM", "Z"));
  const std::string master = ReadFileBytes(dir.file("MASTER"));
  EXPECT_EQ(master.substr(53 + 36, 15), std::string("Z") + std::string(13, '\0') + '\0');
  EXPECT_EQ(master[53 + 51], ' ');  // the flag behind the field stays
}

TEST(MsFaults, ADirectoryThatCannotBeReadIsNeverWrittenOver) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  ASSERT_TRUE(StoreWrite(dir.path(), "A", Series(Bars(msref::SecondsOf(2020, 1, 1), 2)).get()));
  fs::permissions(dir.file("MASTER"), fs::perms::none);
  EXPECT_FALSE(StoreWrite(dir.path(), "B", Series(Bars(msref::SecondsOf(2020, 1, 1), 2)).get()));
  fs::permissions(dir.file("MASTER"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(StoreTickers(dir.path()), std::vector<std::string>{"A"});
}

// A FIFO or a folder under a file's name is no file: nothing hangs on it
// and nothing is written over it.
TEST(MsFaults, WhatIsNoPlainFileIsNeitherReadNorReplaced) {
  TempDir dir;
  const auto bars = Series(Bars(msref::SecondsOf(2020, 1, 1), 2));
  ASSERT_TRUE(StoreWrite(dir.path(), "A", bars.get()));
  fs::remove(dir.file("F1.dat"));
  ASSERT_EQ(mkfifo(dir.file("F1.dat").c_str(), 0600), 0);
  EXPECT_EQ(StoreRead(dir.path(), "A"), nullptr);
  EXPECT_EQ(StoreInfo(dir.path(), "A"), MsStoredRange{});
  EXPECT_FALSE(StoreAppend(dir.path(), "A", bars.get()));
  fs::remove(dir.file("EMASTER"));
  fs::create_directory(dir.file("EMASTER"));
  EXPECT_FALSE(StoreWrite(dir.path(), "B", bars.get()));
  EXPECT_EQ(StoreTickers(dir.path()), std::vector<std::string>{"A"});
  EXPECT_TRUE(fs::is_directory(dir.file("EMASTER")));
}

// Files of the folder that are symbolic links, to files outside it: no
// command writes through one or replaces it, and what it leads to stays as
// it was; reading follows it.
TEST(MsFaults, NoWriteGoesThroughASymbolicLink) {
  using Command = std::function<bool(const std::string&)>;
  const auto stored = Bars(msref::SecondsOf(2020, 1, 1), 5);
  const Command appendBehind = [](const std::string& d) {
    return StoreAppend(d, "A", Series(Bars(msref::SecondsOf(2020, 2, 1), 2)).get());
  };
  const Command appendReplacing = [](const std::string& d) {
    return StoreAppend(d, "A", Series(Bars(msref::SecondsOf(2020, 1, 5), 2, 86400, 7)).get());
  };
  const Command write = [](const std::string& d) {
    return StoreWrite(d, "A", Series(Bars(msref::SecondsOf(2021, 1, 1), 3)).get());
  };
  const Command writeNew = [](const std::string& d) {
    return StoreWrite(d, "NEW", Series(Bars(msref::SecondsOf(2021, 1, 1), 3)).get());
  };
  const Command rename = [](const std::string& d) { return StoreRename(d, "B", "Z"); };
  const Command remove = [](const std::string& d) { return StoreDelete(d, "B"); };
  const struct {
    const char* linked;
    const char* what;
    Command run;
  } cases[] = {
      {"F1.dat", "merge behind the end", appendBehind},
      {"F1.dat", "merge replacing a bar", appendReplacing},
      {"F1.dat", "write", write},
      {"MASTER", "merge", appendBehind},
      {"MASTER", "write", write},
      {"MASTER", "write of a new ticker", writeNew},
      {"MASTER", "rename", rename},
      {"MASTER", "delete", remove},
      {"EMASTER", "write", write},
      {"EMASTER", "write of a new ticker", writeNew},
      {"EMASTER", "rename", rename},
      {"EMASTER", "delete", remove},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.linked) + ": " + c.what);
    TempDir dir, outside;
    ASSERT_TRUE(StoreWrite(dir.path(), "A", Series(stored).get()));
    ASSERT_TRUE(StoreWrite(dir.path(), "B", Series(stored).get()));
    fs::rename(dir.file(c.linked), outside.file(c.linked));
    fs::create_symlink(outside.file(c.linked), dir.file(c.linked));
    const auto there = Snapshot(outside.path()), here = Snapshot(dir.path());
    EXPECT_FALSE(c.run(dir.path()));
    EXPECT_TRUE(fs::is_symlink(dir.file(c.linked)));
    EXPECT_EQ(Snapshot(outside.path()), there);
    EXPECT_EQ(Snapshot(dir.path()), here);
    EXPECT_EQ(StoredBars(dir.path(), "A"), stored);
  }
}

// Deleting a ticker whose data file is a link removes the link, never what it
// leads to.
TEST(MsFaults, DeleteRemovesALinkNotWhatItLeadsTo) {
  TempDir dir, outside;
  ASSERT_TRUE(StoreWrite(dir.path(), "A", Series(Bars(msref::SecondsOf(2020, 1, 1), 5)).get()));
  fs::rename(dir.file("F1.dat"), outside.file("F1.dat"));
  fs::create_symlink(outside.file("F1.dat"), dir.file("F1.dat"));
  const auto there = Snapshot(outside.path());
  ASSERT_TRUE(StoreDelete(dir.path(), "A"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("F1.dat"))));
  EXPECT_EQ(Snapshot(outside.path()), there);
}

// A new ticker takes no number whose data file is there, in any letter case:
// a file no entry names, one of an entry past a short EntryCount.
TEST(MsFaults, ANewTickerTakesNoNumberWhoseFileIsThere) {
  TempDir dir;
  const auto bars = Series(Bars(msref::SecondsOf(2020, 1, 1), 3));
  ASSERT_TRUE(StoreWrite(dir.path(), "A", bars.get()));
  const std::map<std::string, std::string> foreign = {
      {"F2.dat", "not ours"}, {"f3.DAT", "nor this"}, {"F4.mwd", "nor this one"}, {"F005.dat", "nor"}};
  for (const auto& [name, bytes] : foreign) WriteFileBytes(dir.file(name), bytes);
  ASSERT_TRUE(StoreWrite(dir.path(), "NEW", bars.get()));
  const auto f = msref::ReadFolder(dir.path());
  ASSERT_EQ(f.master.size(), 2u);
  EXPECT_EQ(f.master[1].fileNumber, 6);
  EXPECT_EQ(f.emaster[1].fileNumber, 6);
  for (const auto& [name, bytes] : foreign) EXPECT_EQ(ReadFileBytes(dir.file(name)), bytes) << name;

  // Two entries, the count and the last number saying one.
  TempDir lying;
  msref::RefEntry a, b;
  a.fileNumber = 1, a.symbol = "A";
  b.fileNumber = 2, b.symbol = "B";
  const auto stored = Bars(msref::SecondsOf(2019, 1, 1), 4);
  msref::WriteFolder(lying.path(), {a, b}, {{1, stored}, {2, stored}});
  for (const char* name : {"MASTER", "EMASTER"}) {
    std::string bytes = ReadFileBytes(lying.file(name));
    bytes[0] = 1, bytes[2] = 1;
    WriteFileBytes(lying.file(name), bytes);
  }
  const std::string second = ReadFileBytes(lying.file("F2.dat"));
  ASSERT_TRUE(StoreWrite(lying.path(), "NEW", bars.get()));
  EXPECT_EQ(ReadFileBytes(lying.file("F2.dat")), second);
  EXPECT_EQ(msref::ReadFolder(lying.path()).master.back().fileNumber, 3);
}

// Two entries on one data file, in other layouts: no write goes through
// either, and the file keeps its bars.
TEST(MsFaults, NoWriteGoesThroughADataFileTwoEntriesName) {
  TempDir dir;
  msref::RefEntry a, b;
  a.fileNumber = 1, a.symbol = "A", a.period = 'D', a.fields = 7;
  b.fileNumber = 1, b.symbol = "B", b.period = 'I', b.fields = 6, b.minutes = 5;
  const auto stored = Bars(msref::SecondsOf(2020, 1, 1), 5);
  msref::WriteFolder(dir.path(), {b, a}, {{1, stored}});  // the file in A's layout
  const auto before = Snapshot(dir.path());
  const auto later = Series(Bars(msref::SecondsOf(2020, 1, 5), 3));
  for (const char* t : {"A", "B"}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(StoreAppend(dir.path(), t, later.get()));
    EXPECT_FALSE(StoreWrite(dir.path(), t, later.get()));
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
  EXPECT_EQ(StoredBars(dir.path(), "A"), stored);
}

// A MASTER that cannot be read is never written past: a rename or a delete
// changes nothing, EMASTER included.
TEST(MsFaults, RenameAndDeleteAreRefusedWhenMasterCannotBeRead) {
  const struct {
    const char* what;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"folder", [](const std::string& p) { fs::create_directory(p); }},
      {"link loop", [](const std::string& p) { fs::create_symlink(p, p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(StoreWrite(dir.path(), "A", Series(Bars(msref::SecondsOf(2020, 1, 1), 3)).get()));
    fs::remove(dir.file("MASTER"));
    c.make(dir.file("MASTER"));
    const std::string emaster = ReadFileBytes(dir.file("EMASTER")), data = ReadFileBytes(dir.file("F1.dat"));
    EXPECT_FALSE(StoreRename(dir.path(), "A", "Z"));
    EXPECT_FALSE(StoreDelete(dir.path(), "A"));
    EXPECT_EQ(ReadFileBytes(dir.file("EMASTER")), emaster);
    EXPECT_EQ(ReadFileBytes(dir.file("F1.dat")), data);
  }
}

// A request without a folder would put MASTER, EMASTER and F1.dat into the
// working directory, or read another folder's: every command refuses it.
TEST(MsFaults, ARequestWithoutAFolderIsRefused) {
  TempDir cwd;
  const auto bars = Series(Bars(msref::SecondsOf(2020, 1, 1), 3));
  ASSERT_TRUE(StoreWrite(cwd.path(), "A", bars.get()));
  const auto before = Snapshot(cwd.path());
  ScopedWorkingDir here(cwd.path());
  EXPECT_FALSE(StoreWrite("", "B", bars.get()));
  EXPECT_FALSE(StoreWrite("", "A", bars.get()));
  EXPECT_FALSE(StoreAppend("", "A", bars.get()));
  EXPECT_FALSE(StoreRename("", "A", "Z"));
  EXPECT_FALSE(StoreDelete("", "A"));
  EXPECT_EQ(StoreInfo("", "A"), MsStoredRange{});
  EXPECT_EQ(StoreRead("", "A"), nullptr);
  EXPECT_TRUE(StoreTickers("").empty());
  EXPECT_EQ(Snapshot(cwd.path()), before);
}

}  // namespace
