/*
 * Checks that AtomicReplace writes new content through a work file in the target's folder and only
 * then puts it in place, so the target keeps its old bytes on every failure shown here. Before
 * each test the fixture writes data.txt with CRLF lines. ExpectUntouched checks both those bytes
 * and that the folder holds nothing else, so any leftover work file counts as a failure. Write
 * failures are made real by a file size limit in a forked child. Killed runs are made real by
 * SIGKILL on forked writers, which report through a pipe when they are ready. Cleanup of stale
 * work files is checked against a file held by a flock.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "base/atomic_replace.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

// Sorts the names, so comparisons do not depend on the order the directory yields them.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps only the permission bits, including setuid, setgid and sticky, and masks off the file
// type, so the result compares directly with plain modes such as 0640.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class AtomicReplaceTest : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string target = dir.file("data.txt");
  const std::string original = "old line 1\r\nold line 2\r\n";
  std::string error;

  void SetUp() override { WriteFileBytes(target, original); }

  void ExpectUntouched() {
    EXPECT_EQ(ReadFileBytes(target), original);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"data.txt"});
  }
};

TEST_F(AtomicReplaceTest, ReplacesExistingAndCreatesNew) {
  // The string overload replaces an existing file, and an empty string_view still creates an empty
  // file.
  ASSERT_TRUE(AtomicReplace(target, "new", &error)) << error;
  EXPECT_EQ(ReadFileBytes(target), "new");
  ASSERT_TRUE(AtomicReplace(dir.file("fresh.csv"), std::string_view(), &error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir.file("fresh.csv")));
  EXPECT_EQ(ReadFileBytes(dir.file("fresh.csv")), "");
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"data.txt", "fresh.csv"}));
}

TEST_F(AtomicReplaceTest, WritesThroughATemporaryInTheSameFolder) {
  std::string tempPath;
  ASSERT_TRUE(AtomicReplace(
      target,
      [&](std::FILE* f) {
        // Reads the /proc link of the stream's descriptor to learn which file is really being
        // written.
        char link[PATH_MAX] = {};
        const std::string fdPath = "/proc/self/fd/" + std::to_string(fileno(f));
        const ssize_t n = readlink(fdPath.c_str(), link, sizeof link - 1);
        // readlink adds no terminating NUL, so only n bytes are taken; on failure tempPath stays
        // empty.
        if (n > 0) tempPath.assign(link, static_cast<std::size_t>(n));
        // The target is still the old content while the new one is written.
        EXPECT_EQ(ReadFileBytes(target), original);
        return std::fputs("written", f) >= 0;
      },
      &error))
      << error;
  const std::filesystem::path temp(tempPath);
  // The work file must lie in the target's folder, because rename cannot move a file across file
  // systems.
  EXPECT_EQ(temp.parent_path(), std::filesystem::path(target).parent_path());
  // Unnamed while it is written where the folder allows it ("#<inode> (deleted)"),
  // else a hidden name that no data file pattern matches.
  const std::string name = temp.filename().string();
  if (!name.ends_with(" (deleted)")) {
    // In the named form the work file starts with ".data.txt.", has a middle part and ends with
    // ".tmp~", as in ".data.txt.Ab3dE9.tmp~" further down.
    EXPECT_EQ(name.rfind(".data.txt.", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(".tmp~")) << name;
  }
  EXPECT_EQ(ReadFileBytes(target), "written");
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"data.txt"});
}

TEST_F(AtomicReplaceTest, KeepsTheModeOfTheTarget) {
  // Each existing mode must survive the replace, including the group-writable 0664.
  for (mode_t mode : {0600, 0640, 0664}) {
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(AtomicReplace(target, "x", &error)) << error;
    EXPECT_EQ(ModeOf(target), mode);
  }
}

TEST_F(AtomicReplaceTest, NewFileTakesTheModeLessTheUmask) {
  // umask returns the previous mask, which is restored afterwards so later tests run with the
  // process's usual mask.
  const mode_t saved = umask(027);
  EXPECT_EQ(CurrentUmask(), 027u);
  EXPECT_TRUE(AtomicReplace(dir.file("a"), "x", &error)) << error;
  EXPECT_TRUE(AtomicReplace(dir.file("b"), "x", &error, 0600)) << error;
  umask(saved);
  // 0640 is the default mode with the 027 bits removed; the explicit 0600 shares none of those
  // bits, so it stays as given.
  EXPECT_EQ(ModeOf(dir.file("a")), 0640u);
  EXPECT_EQ(ModeOf(dir.file("b")), 0600u);
}

TEST_F(AtomicReplaceTest, LongNameStillGetsATemporary) {
  // A 250-byte name leaves no room for a prefix and suffix within the usual 255-byte name limit,
  // so the work file's name cannot simply be built from the target's name.
  const std::string longName(250, 'n');
  ASSERT_TRUE(AtomicReplace(dir.file(longName), "x", &error)) << error;
  EXPECT_EQ(ReadFileBytes(dir.file(longName)), "x");
}

TEST_F(AtomicReplaceTest, RelativePathUsesTheCurrentFolder) {
  const auto saved = std::filesystem::current_path();
  // The current folder is restored before the asserts, so a failure cannot leave later tests
  // running in the temp folder.
  std::filesystem::current_path(dir.path());
  const bool ok = AtomicReplace("data.txt", "relative", &error);
  std::filesystem::current_path(saved);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(ReadFileBytes(target), "relative");
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"data.txt"});
}

TEST_F(AtomicReplaceTest, WriterFailureLeavesTargetUntouched) {
  EXPECT_FALSE(AtomicReplace(
      target,
      [](std::FILE* f) {
        // Bytes the writer put out before returning false must not reach the target.
        std::fputs("partial", f);
        return false;
      },
      &error));
  EXPECT_FALSE(error.empty());
  ExpectUntouched();
}

TEST_F(AtomicReplaceTest, WriterExceptionLeavesTargetUntouched) {
  // The exception must pass through AtomicReplace unchanged, and the work file must still be gone.
  EXPECT_THROW((void)AtomicReplace(
                   target,
                   [](std::FILE* f) -> bool {
                     std::fputs("partial", f);
                     throw std::runtime_error("boom");
                   },
                   &error),
               std::runtime_error);
  ExpectUntouched();
}

// The disk-full case for real: the child's writes fail with EFBIG past 1 KiB.
TEST_F(AtomicReplaceTest, FailedWriteLeavesTargetUntouched) {
  // 256 KiB is far past the 1 KiB limit, so the write fails whatever buffering the stream does.
  const std::string big(256 * 1024, 'x');
  const int result = RunWithFileSizeLimit(1024, [&] {
    std::string childError;
    const bool ok = AtomicReplace(target, big, &childError);
    // The child yields 0 only when the replace failed and its message contains "cannot write". The
    // error text exists only in the child, so it must be checked there.
    return ok || childError.find("cannot write") == std::string::npos;
  });
  EXPECT_EQ(result, 0) << "the replace must fail and say it could not write";
  ExpectUntouched();
}

TEST_F(AtomicReplaceTest, FailedWriteThroughWriterLeavesTargetUntouched) {
  const int result = RunWithFileSizeLimit(4096, [&] {
    // This overload is called without an error pointer. The writer claims success, so the failure
    // can only come from the stream's own error state.
    return AtomicReplace(target, [](std::FILE* f) {
      for (int i = 0; i < 100000; ++i) std::fprintf(f, "line %d\r\n", i);
      return true;  // the stream error alone must be enough
    });
  });
  EXPECT_EQ(result, 0);
  ExpectUntouched();
}

TEST_F(AtomicReplaceTest, MissingOrBlockedFolderIsAnError) {
  // The message must name the missing folder.
  EXPECT_FALSE(AtomicReplace(dir.file("no/such/folder/x.txt"), "x", &error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(AtomicReplace(target + "/x.txt", "x", &error));  // a file as the folder
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(AtomicReplace(dir.path(), "x", &error));  // no file name at all
  EXPECT_FALSE(error.empty());
  ExpectUntouched();
}

TEST_F(AtomicReplaceTest, DirectoryAsTargetIsAnError) {
  std::filesystem::create_directory(dir.file("sub"));
  // The call must fail without replacing the directory and without leaving a work file beside it.
  EXPECT_FALSE(AtomicReplace(dir.file("sub"), "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("sub")));
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"data.txt", "sub"}));
}

TEST_F(AtomicReplaceTest, ReadOnlyFolderIsAnError) {
  // Root ignores folder permission bits, so the failure cannot be provoked then.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  const bool ok = AtomicReplace(target, "x", &error);
  // Write permission is restored before the checks, so the folder and its contents can be removed
  // afterwards.
  chmod(dir.path().c_str(), 0755);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  ExpectUntouched();
}

// A run killed while it writes leaves no work file; one killed after its
// work file got a name leaves one that the next replace in the folder
// removes, but never a work file that a living process holds.
TEST_F(AtomicReplaceTest, WorkFilesOfKilledRunsAreRemoved) {
  // The pipe lets each child tell the parent when it has reached the point under test, so the kill
  // never comes too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    (void)AtomicReplace(target, [&](std::FILE* f) {
      std::fputs("half", f);
      std::fflush(f);
      const char c = 'w';
      // This is sent after fflush, so the bytes already sit in the work file when the parent kills
      // the writer.
      [[maybe_unused]] ssize_t n = write(ready[1], &c, 1);
      pause();  // killed here
      return true;
    });
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // SIGKILL runs no cleanup, so whatever remains afterwards is what a crash would leave.
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  // Only data.txt may be left, so the killed writer's work file must not remain under any name.
  ExpectUntouched();

  // Named work files as a killed run leaves them, one still held by a process.
  const std::string stale = dir.file(".data.txt.Ab3dE9.tmp~"), held = dir.file(".other.csv.XyZ012.tmp~");
  for (const std::string* p : {&stale, &held}) WriteFileBytes(*p, "work");
  // These names only resemble work files: they lack the leading dot, the middle part, or the
  // target prefix. The cleanup must keep them.
  const std::vector<std::string> unrelated = {"data.txt.Ab3dE9.tmp", ".data.txt.tmp~", "x.tmp~"};
  for (const std::string& n : unrelated) WriteFileBytes(dir.file(n), "keep");
  const pid_t holder = fork();
  if (holder == 0) {
    // An exclusive flock marks this work file as in use by a living process.
    const int fd = open(held.c_str(), O_RDONLY);
    flock(fd, LOCK_EX);
    const char h = 'h';
    [[maybe_unused]] ssize_t n = write(ready[1], &h, 1);
    pause();
    _exit(0);
  }
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // Replacing data.txt also clears stale work files named after other targets; the held file
  // survives only because of its lock.
  ASSERT_TRUE(AtomicReplace(target, "new", &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(held));
  for (const std::string& n : unrelated) EXPECT_TRUE(std::filesystem::exists(dir.file(n))) << n;
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  // Once the holder is dead its lock is released, so the held file now counts as stale. The return
  // value is the number of files removed, here that single one.
  EXPECT_EQ(RemoveStaleWorkFiles(dir.path()), 1);  // the holder has gone
  EXPECT_FALSE(std::filesystem::exists(held));
  EXPECT_EQ(ReadFileBytes(target), "new");
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
