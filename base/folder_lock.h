// A lock on a data folder that processes respect: two runs of the program
// (a cron update and the window's own schedule) never change one folder at
// the same time, and a reader never sees a command half done.
#ifndef MIRABAR_BASE_FOLDER_LOCK_H
#define MIRABAR_BASE_FOLDER_LOCK_H

#include <string_view>

// An flock on the folder itself for the life of the object: exclusive for
// the commands that change files, shared for those that only read. Each
// object opens the folder anew, so two threads of one process, each with its
// own lock, exclude each other as two processes do.
//
// A command runs only while held() is true. The lock is not held when the
// folder cannot be opened for reading (an flock needs that, so a folder of
// mode 0300 has no lock to give) or when someone keeps it past the wait
// (LockWaitSeconds): anyone who may read a folder may lock it, so a wait
// without end would let another user stall every update. A folder that has
// kept a waiter out for the whole wait is not waited for again by this
// process until that much time has passed once more; meanwhile one try
// without waiting decides.
class FolderLock {
 public:
  [[nodiscard]] FolderLock(std::string_view dir, bool exclusive);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }
  // The folder, open while held (else AT_FDCWD): names in it are found from
  // here without walking its path again.
  int dirFd() const;

 private:
  int fd_ = -1;
};

// How long a command waits for a folder's lock, in seconds: the variable
// (the program sets it from its own settings before any plug-in runs) when it
// holds a whole number from 0 to kMaxLockWaitSeconds, else the default.
inline constexpr const char* kLockWaitVariable = "MIRABAR_LOCK_WAIT";
inline constexpr int kDefaultLockWaitSeconds = 30;
inline constexpr int kMaxLockWaitSeconds = 3600;
int LockWaitSeconds();
// Whether the lock of the folder could be taken right now (false also for a
// folder that cannot be opened); says why a command found nothing or kept
// nothing.
bool FolderLockFree(std::string_view dir, bool exclusive);

// An flock on fd taken as FolderLock takes the folder's: at once when free,
// else waited for at most LockWaitSeconds, and not waited for again while the
// file that kept a waiter out for a whole wait is remembered as stuck. name
// is what MB_LOCK_TRACE gets when a wait begins.
enum class LockTaking { Held, KeptByAnother, Failed };
[[nodiscard]] LockTaking TakeLockWithinWait(int fd, bool exclusive, std::string_view name);

#endif
