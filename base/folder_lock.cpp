#include "base/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

namespace {

using Clock = std::chrono::steady_clock;

int OpenFolder(std::string_view dir) {
  const std::string folder = dir.empty() ? "." : std::string(dir);
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool TryLock(int fd, int op) {
  while (flock(fd, op | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

// Folders that kept a waiter out for a whole wait, until when they are not
// waited for again. Almost always empty: the count spares the mutex.
using FolderKey = std::tuple<dev_t, ino_t, bool>;
std::mutex g_stuckMutex;
std::map<FolderKey, Clock::time_point> g_stuck;
std::atomic<int> g_stuckCount{0};

bool StillStuck(const FolderKey& key, Clock::time_point now) {
  if (g_stuckCount.load() == 0) return false;
  std::lock_guard<std::mutex> lock(g_stuckMutex);
  const auto it = g_stuck.find(key);
  if (it == g_stuck.end()) return false;
  if (now < it->second) return true;
  g_stuck.erase(it);
  g_stuckCount = static_cast<int>(g_stuck.size());
  return false;
}

void SetStuck(const FolderKey& key, bool stuck, Clock::time_point until = {}) {
  if (!stuck && g_stuckCount.load() == 0) return;
  std::lock_guard<std::mutex> lock(g_stuckMutex);
  if (stuck)
    g_stuck[key] = until;
  else
    g_stuck.erase(key);
  g_stuckCount = static_cast<int>(g_stuck.size());
}

bool KeyOf(int fd, int op, FolderKey& key) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  key = {st.st_dev, st.st_ino, (op & LOCK_EX) != 0};
  return true;
}

// MB_LOCK_TRACE names a file that gets the folder of every wait that begins:
// a test sees that a command waits without timing it.
void TraceWait(std::string_view dir) {
  const char* path = std::getenv("MB_LOCK_TRACE");
  if (!path || !*path) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string line = std::string(dir) + "\n";
  [[maybe_unused]] const ssize_t n = write(fd, line.data(), line.size());
  close(fd);
}

// Polls: an flock that blocks cannot be given a time limit in a thread of a
// process the plug-in does not own (that takes a signal handler). The pauses
// grow from a tenth of a millisecond, so a lock held for one merge is taken
// soon after it is freed.
LockTaking WaitForLock(int fd, int op, std::string_view dir) {
  FolderKey key;
  if (!KeyOf(fd, op, key)) return LockTaking::Failed;
  const auto start = Clock::now();
  if (StillStuck(key, start)) return LockTaking::KeptByAnother;
  TraceWait(dir);
  const auto wait = std::chrono::seconds(LockWaitSeconds());
  const auto deadline = start + wait;
  std::chrono::microseconds pause(100);
  for (;;) {
    if (TryLock(fd, op)) {
      SetStuck(key, false);
      return LockTaking::Held;
    }
    if (errno != EWOULDBLOCK) return LockTaking::Failed;
    const auto now = Clock::now();
    if (now >= deadline) {
      SetStuck(key, true, now + wait);
      return LockTaking::KeptByAnother;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
}

}  // namespace

int LockWaitSeconds() {
  const char* text = std::getenv(kLockWaitVariable);
  if (!text) return kDefaultLockWaitSeconds;
  const char* end = text + std::strlen(text);
  int seconds = -1;
  const auto [ptr, ec] = std::from_chars(text, end, seconds);
  if (ec != std::errc() || ptr != end || seconds < 0 || seconds > kMaxLockWaitSeconds)
    return kDefaultLockWaitSeconds;
  return seconds;
}

FolderLock::FolderLock(std::string_view dir, bool exclusive) {
  const int fd = OpenFolder(dir);
  if (fd < 0) return;
  if (TakeLockWithinWait(fd, exclusive, dir) == LockTaking::Held)
    fd_ = fd;
  else
    close(fd);
}

int FolderLock::dirFd() const { return fd_ >= 0 ? fd_ : AT_FDCWD; }

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

LockTaking TakeLockWithinWait(int fd, bool exclusive, std::string_view name) {
  const int op = exclusive ? LOCK_EX : LOCK_SH;
  if (TryLock(fd, op)) {
    // Free again: a later command waits for it as for any other file.
    FolderKey key;
    if (g_stuckCount.load() != 0 && KeyOf(fd, op, key)) SetStuck(key, false);
    return LockTaking::Held;
  }
  return errno == EWOULDBLOCK ? WaitForLock(fd, op, name) : LockTaking::Failed;
}

bool FolderLockFree(std::string_view dir, bool exclusive) {
  const int fd = OpenFolder(dir);
  if (fd < 0) return false;
  const bool free = TryLock(fd, exclusive ? LOCK_EX : LOCK_SH);
  close(fd);
  return free;
}
