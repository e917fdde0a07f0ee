// The data folder's lock against another process and another user: no store
// command runs without it, and no command waits for it without end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <utility>

#include "base/folder_lock.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/support/every_store.h"
#include "tests/support/format_module.h"
#include "tests/support/outside_lock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// Another process holds the folder exclusively for the whole loop, and the wait variable allows
// one second.
TEST(FolderLock, AWaitForALockKeptElsewhereEndsAtTheSetTime) {
  TempDir dir;
  OutsideFolderLock other(dir.path(), true);
  ASSERT_TRUE(other.holding());
  ScopedEnv wait(kLockWaitVariable, "1");
  // A second try right after a wait that ran out gives up at once; a reader
  // waits as a writer does.
  for (bool exclusive : {true, true, false}) {
    FolderLock lock(dir.path(), exclusive);
    EXPECT_FALSE(lock.held()) << exclusive;
  }
  // Once the outside lock is released, an exclusive lock is taken at once.
  other.Release();
  EXPECT_TRUE(FolderLock(dir.path(), true).held());
}

TEST(FolderLock, ALockFreedDuringTheWaitIsTaken) {
  TempDir dir, trace;
  // With MB_LOCK_TRACE set, the folder path is written to the trace file when a wait begins. The
  // test uses this to release the reader only after the writer is really waiting.
  ScopedEnv traceFile("MB_LOCK_TRACE", trace.file("waits"));
  // A wait of 600 seconds cannot run out during the test, so a held lock can only come from taking
  // the freed one.
  ScopedEnv wait(kLockWaitVariable, "600");
  OutsideFolderLock reader(dir.path(), false);
  ASSERT_TRUE(reader.holding());
  bool held = false;
  // The thread sets held, and the main thread reads it only after join().
  std::thread writer([&] { held = FolderLock(dir.path(), true).held(); });
  const bool waited = WaitUntil([&] { return ReadFileBytes(trace.file("waits")) == dir.path() + "\n"; });
  reader.Release();
  writer.join();
  EXPECT_TRUE(waited);
  EXPECT_TRUE(held);
}

// Whole numbers from 0 to 3600 are taken as they are. Anything out of range, negative, empty, or
// carrying other characters (even a leading space) falls back to the default.
TEST(FolderLock, TheWaitIsTheVariablesWholeNumberOfSecondsWithinRange) {
  const std::pair<const char*, int> cases[] = {{"0", 0},
                                               {"45", 45},
                                               {"3600", 3600},
                                               {"3601", kDefaultLockWaitSeconds},
                                               {"-1", kDefaultLockWaitSeconds},
                                               {"", kDefaultLockWaitSeconds},
                                               {"5s", kDefaultLockWaitSeconds},
                                               {" 5", kDefaultLockWaitSeconds}};
  for (const auto& [text, seconds] : cases) {
    ScopedEnv wait(kLockWaitVariable, text);
    EXPECT_EQ(LockWaitSeconds(), seconds) << '"' << text << '"';
  }
}

// ---- the stores' commands

struct StoreModule {
  // File name of the built module under MB_BIN_DIR.
  const char* file;
  const char* label;
};

// Lets gtest print a parameter by its label.
void PrintTo(const StoreModule& s, std::ostream* os) { *os << s.label; }

// Dates count in whole days, so kDay + i is the i-th day after kDay.
const TDateTime kDay = EncodeDate(2024, 3, 1);

// Daily bars from kDay on, closes from close on.
BarSeriesPtr Bars(int count, float close) {
  BarSeriesPtr s(NewBarSeries(count));
  for (int i = 0; i < count; ++i) {
    s->Date[i] = kDay + i;
    // For example, Bars(2, 10) gives bars on kDay and kDay + 1 with every price at 10 and then 11.
    s->Open[i] = s->High[i] = s->Low[i] = s->Close[i] = close + static_cast<float>(i);
    s->Volume[i] = 1000;
  }
  return s;
}

class StoreFolderLock : public ::testing::TestWithParam<StoreModule> {
 protected:
  void SetUp() override {
    // A store module that was not built skips its instance instead of failing it.
    if (!store.ok()) GTEST_SKIP() << GetParam().file << " is not built";
  }
  FormatModule store{std::string(MB_BIN_DIR "/") + GetParam().file};
};

TEST_P(StoreFolderLock, NoCommandRunsWhileAnotherProcessKeepsTheFolder) {
  TempDir data;
  const std::string dir = data.path();
  store.Command(fcWrite, dir, "SBER", Bars(2, 10).get());
  ASSERT_EQ(store.LastStored(dir, "SBER"), kDay + 1);
  const auto before = FolderSnapshot(dir);
  // A zero wait makes every command give up at once while the outside lock is held.
  ScopedEnv wait(kLockWaitVariable, "0");
  const BarSeriesPtr more = Bars(3, 20);
  {
    OutsideFolderLock other(dir, true);
    ASSERT_TRUE(other.holding());
    store.Command(fcAppend, dir, "SBER", more.get());
    store.Command(fcWrite, dir, "SBER", more.get());
    store.Command(fcWrite, dir, "GAZP", more.get());
    char newName[] = "LKOH";
    store.Command(fcRename, dir, "SBER", newName);
    store.Command(fcDelete, dir, "SBER");
    EXPECT_EQ(FolderSnapshot(dir), before);
    // Nor is anything read while another process may be writing.
    EXPECT_EQ(store.LastStored(dir, "SBER"), 0);
    EXPECT_EQ(store.ReadSeries(dir, "SBER"), nullptr);
  }
  store.Command(fcAppend, dir, "SBER", more.get());
  // The three appended bars start at kDay, so the stored range now ends at kDay + 2.
  EXPECT_EQ(store.LastStored(dir, "SBER"), kDay + 2);
}

// Write and search but no read: the folder cannot be opened for its lock,
// so nothing is written there.
TEST_P(StoreFolderLock, NoWriteInAFolderThatCannotBeOpenedForItsLock) {
  TempDir top;
  // Mode 0711 lets other users pass through the top folder without listing it.
  ASSERT_EQ(chmod(top.path().c_str(), 0711), 0);
  const std::string dir = top.file("data");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // Mode 0300 gives write and search on the data folder but no read.
  ASSERT_EQ(chmod(dir.c_str(), 0300), 0);
  ScopedEnv wait(kLockWaitVariable, "0");
  ASSERT_TRUE(RunAsOtherUser(dir, [&] {
    store.Command(fcWrite, dir, "SBER", Bars(2, 10).get());
    store.Command(fcAppend, dir, "GAZP", Bars(2, 10).get());
    return true;
  }));
  // Read permission is given back so the folder can be listed for the check.
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  EXPECT_TRUE(FolderSnapshot(dir).empty());
}

// One instance runs for each built store that EveryStore reports, named by its label.
INSTANTIATE_TEST_SUITE_P(Stores, StoreFolderLock, ::testing::ValuesIn(EveryStore([](const BuiltStore& s) {
                           return StoreModule{s.file, s.label};
                         })),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
