// The write gate of a data folder: one holder at a time, across threads as
// across processes, a file only while it is held, private to the user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/write_gate.h"
#include "tests/support/lock_probe.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

class WriteGateTest : public ::testing::Test {
 protected:
  TempDir cache, data;
  ScopedEnv env_{"XDG_CACHE_HOME", cache.path()};
};

TEST_F(WriteGateTest, OneHolderAtATimeAndNoFileLeft) {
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
  EXPECT_FALSE(std::filesystem::exists(path));
  struct stat st {};
  ASSERT_EQ(stat((cache.path() + "/mirabar/gates").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Another process of the user holds the gate: this one waits for it.
TEST_F(WriteGateTest, AnotherProcessHoldingItIsWaitedFor) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      const WriteGate gate(data.path());
      char c = gate.held() ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release[0], &c, 1);
    }
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  std::atomic<bool> held{false};
  std::thread waiter([&] {
    const WriteGate gate(data.path());
    held = gate.held();
  });
  struct stat gateFile {};
  ASSERT_EQ(stat(WriteGate::PathFor(data.path()).c_str(), &gateFile), 0);
  EXPECT_TRUE(WaitUntil([&] { return LockWaitingOn(gateFile.st_ino); }));
  EXPECT_FALSE(held);
  (void)!write(release[1], "x", 1);
  waiter.join();
  EXPECT_TRUE(held);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(WriteGateTest, NoGateForAFolderThatIsNotThere) {
  EXPECT_TRUE(WriteGate::PathFor("").empty());
  EXPECT_TRUE(WriteGate::PathFor(data.file("missing")).empty());
  const WriteGate gate(data.file("missing"));
  EXPECT_FALSE(gate.held());
  // A gates' folder that others could enter is not used.
  ASSERT_EQ(mkdir((cache.path() + "/mirabar").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((cache.path() + "/mirabar/gates").c_str(), 0700), 0);
  ASSERT_EQ(chmod((cache.path() + "/mirabar/gates").c_str(), 0777), 0);
  EXPECT_TRUE(WriteGate::PathFor(data.path()).empty());
}

}  // namespace
