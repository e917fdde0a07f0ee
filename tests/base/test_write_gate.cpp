// The write gate of a data folder: one holder at a time, across threads as
// across processes, a wait no longer than the folder lock's, and a file
// private to the user in folders nobody else can change.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/folder_lock.h"
#include "base/write_gate.h"
#include "tests/support/foreign_owner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class WriteGateTest : public ::testing::Test {
 protected:
  // A child process that holds dir's gate until it is ended.
  pid_t HoldInChild(const std::string& dir) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      const WriteGate gate(dir);
      const char c = gate.held() ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      for (;;) pause();
    }
    char c = 0;
    const bool held = child > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    close(ready[1]);
    if (child > 0 && !held) End(child);
    return held ? child : -1;
  }
  static void End(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
  }
  // Whether a gate (or a folder lock) has begun to wait since the trace was set.
  bool Waiting() const { return !ReadFileBytes(trace.file("waits")).empty(); }

  TempDir cache, data, trace;
  ScopedEnv env_{"XDG_CACHE_HOME", cache.path()};
  ScopedEnv waits_{"MB_LOCK_TRACE", trace.file("waits")};
};

// The gate's file stays for the next holder, and nobody else may open it.
TEST_F(WriteGateTest, OneHolderAtATimeAndTheFileStaysPrivate) {
  const std::string path = WriteGate::PathFor(data.path());
  ASSERT_FALSE(path.empty());
  std::atomic<bool> inside{false}, overlapped{false};
  std::atomic<int> done{0};
  auto writer = [&] {
    for (int k = 0; k < 200; ++k) {
      const WriteGate gate(data.path());
      ASSERT_TRUE(gate.held());
      if (inside.exchange(true)) overlapped = true;
      std::this_thread::yield();
      inside = false;
    }
    ++done;
  };
  std::thread a(writer), b(writer), c(writer);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(done, 3);
  EXPECT_FALSE(overlapped);
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, getuid());
  ASSERT_EQ(stat((cache.path() + "mirabar/gates").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Another process of the user holds the gate: this one waits for it.
TEST_F(WriteGateTest, AnotherProcessHoldingItIsWaitedFor) {
  const pid_t child = HoldInChild(data.path());
  ASSERT_GT(child, 0);
  std::atomic<bool> returned{false}, held{false};
  std::thread waiter([&] {
    const WriteGate gate(data.path());
    held = gate.held();
    returned = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return Waiting(); }));
  EXPECT_FALSE(returned);
  End(child);
  waiter.join();
  EXPECT_TRUE(held);
}

// A program of the user stopped (Ctrl-Z) while it holds the gate keeps the
// others out only for the folder lock's wait: then the gate is blocked, the
// next writer is not made to wait once more, and the gate is taken again as
// soon as the holder is gone.
TEST_F(WriteGateTest, AStoppedHolderIsWaitedForOnlyTheLockWait) {
  const ScopedEnv wait(kLockWaitVariable, "1");
  const pid_t child = HoldInChild(data.path());
  ASSERT_GT(child, 0);
  ASSERT_EQ(kill(child, SIGSTOP), 0);
  std::atomic<bool> returned{false}, held{true}, blocked{false};
  std::thread waiter([&] {
    const WriteGate gate(data.path());
    held = gate.held();
    blocked = gate.blocked();
    returned = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return returned.load(); })) << "the gate waited past lock_wait";
  EXPECT_FALSE(held);
  EXPECT_TRUE(blocked);
  if (returned) {
    fs::remove(trace.file("waits"));
    const WriteGate next(data.path());
    EXPECT_TRUE(next.blocked());
    EXPECT_FALSE(Waiting()) << "a gate kept past the wait was waited for again";
  }
  End(child);  // a stopped process still ends on SIGKILL
  waiter.join();
  const WriteGate after(data.path());
  EXPECT_TRUE(after.held());
  EXPECT_FALSE(after.blocked());
}

TEST_F(WriteGateTest, NoGateForAFolderThatIsNotThere) {
  EXPECT_TRUE(WriteGate::PathFor("").empty());
  EXPECT_TRUE(WriteGate::PathFor(data.file("missing")).empty());
  const WriteGate gate(data.file("missing"));
  EXPECT_FALSE(gate.held());
  EXPECT_FALSE(gate.blocked());
}

// A cache folder another user could change (a classic /tmp/<user>-cache
// with a folder put in place of ours): the gate is not used, nothing waits,
// and the program says so once.
TEST_F(WriteGateTest, ACacheFolderOthersCouldChangeGivesNoGateAndIsNamedOnce) {
  auto makeGates = [](const std::string& cache) {
    fs::create_directories(cache + "mirabar/gates");
    fs::permissions(cache + "mirabar", fs::perms(0700));
    fs::permissions(cache + "mirabar/gates", fs::perms(0700));
  };
  auto mode = [](const std::string& path, unsigned m) { return chmod(path.c_str(), m) == 0; };
  const struct {
    const char* what;
    // Lays the cache folder out in root; gives the cache folder to name and
    // the user to check the gate for.
    std::function<std::pair<std::string, uid_t>(const std::string& root)> lay;
  } cases[] = {
      {"the cache folder is a link",
       [&](const std::string& root) {
         makeGates(root + "real/");
         fs::create_directory_symlink(root + "real", root + "cache");
         return std::pair{root + "cache", getuid()};
       }},
      {"mirabar is a link",
       [&](const std::string& root) {
         makeGates(root + "theirs/");
         fs::create_directory(root + "cache");
         fs::create_directory_symlink(root + "theirs/mirabar", root + "cache/mirabar");
         return std::pair{root + "cache", getuid()};
       }},
      {"gates is a link",
       [&](const std::string& root) {
         makeGates(root + "theirs/");
         fs::create_directories(root + "cache/mirabar");
         fs::create_directory_symlink(root + "theirs/mirabar/gates", root + "cache/mirabar/gates");
         return std::pair{root + "cache", getuid()};
       }},
      {"others may write the cache folder",
       [&](const std::string& root) {
         makeGates(root + "cache/");
         EXPECT_TRUE(mode(root + "cache", 01777));
         return std::pair{root + "cache", getuid()};
       }},
      {"the group may write mirabar",
       [&](const std::string& root) {
         makeGates(root + "cache/");
         EXPECT_TRUE(mode(root + "cache/mirabar", 0770));
         return std::pair{root + "cache", getuid()};
       }},
      {"others may enter gates",
       [&](const std::string& root) {
         makeGates(root + "cache/");
         EXPECT_TRUE(mode(root + "cache/mirabar/gates", 0711));
         return std::pair{root + "cache", getuid()};
       }},
      {"mirabar is someone else's",
       [&](const std::string& root) {
         makeGates(root + "cache/");
         return std::pair{root + "cache", UserForWhomItIsForeign(root + "cache/mirabar")};
       }},
      {"gates is someone else's",
       [&](const std::string& root) {
         makeGates(root + "cache/");
         return std::pair{root + "cache", UserForWhomItIsForeign(root + "cache/mirabar/gates")};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir root;
    const auto [folder, user] = c.lay(root.path());
    const ScopedEnv cacheHere("XDG_CACHE_HOME", folder);
    testing::internal::CaptureStderr();
    const WriteGate first(data.path(), user), second(data.path(), user);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(first.held());
    EXPECT_FALSE(second.held());
    EXPECT_FALSE(first.blocked());
    EXPECT_TRUE(WriteGate::PathFor(data.path(), user).empty());
    const std::string words = "without the write gate";
    const auto at = said.find(words);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(words, at + 1), std::string::npos) << "said more than once: " << said;
  }
}

}  // namespace
