// The gate the program's own writers of a data folder pass one at a time,
// around what must find the stored bars as they were read: the editors check
// that the series is still the one they showed and then write it, the period
// download reads what is stored and writes it back merged, and every other
// write of stored bars (updates, the converter) passes the gate too, so that
// none lands between such a check and its write, in this process or another
// of the same user.
//
// Why a lock of its own: each store command takes the store's folder lock
// (FolderLock) inside itself and drops it on return, and a second flock on
// the folder from this process would wait for the first, so the program
// cannot hold the store's lock across two commands. The gate is a different
// file; it is always taken before a store command and never from inside one,
// so the two locks are only ever taken in one order. A holder never waits
// for the user (no message box while it is held) nor for another thread.
//
// An flock on a file named after the folder's device and inode in the
// user's cache folder ($XDG_CACHE_HOME/mirabar/gates, ~/.cache/mirabar/gates
// when unset), so that no other user can take it. Every folder from the cache
// folder down must be the user's, not writable by others and not a link, and
// the gates' folder private (0700): else another user could put a gates'
// folder of their own in its place and hold the gates. The folders are walked
// and checked once per run, and the gates' folder kept open; when they fail
// the check the program says so once on stderr and writes without the gate,
// as it does when the gate cannot be made at all (no cache folder, a data
// folder that does not exist).
//
// A gate's file stays once made (0600, in the private folder): each gate
// finds the data folder's device and inode, opens the file, locks it and
// closes it, four system calls, none of them making or removing a file.
// The file of a data folder since deleted may come to stand for a new folder
// with the same device and inode; it is only a lock, so that costs nothing.
//
// The wait is bounded as the folder lock's is (LockWaitSeconds): a program
// of the user's stopped while it holds the gate (Ctrl-Z) keeps the others
// out only that long, and the gate is then blocked(): the caller writes
// nothing and reports the folder as held by another process.
#ifndef MIRABAR_BASE_WRITE_GATE_H
#define MIRABAR_BASE_WRITE_GATE_H

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>

class WriteGate {
 public:
  // Waits until the gate of dir is held, cannot be made, or has been kept by
  // another holder for the whole wait. user is whose cache folder it must be.
  [[nodiscard]] explicit WriteGate(std::string_view dir, uid_t user = ::getuid());
  ~WriteGate();
  WriteGate(const WriteGate&) = delete;
  WriteGate& operator=(const WriteGate&) = delete;
  bool held() const { return fd_ >= 0; }
  // Another holder kept the gate past the wait: nothing may be written.
  bool blocked() const { return blocked_; }

  // The file that stands for dir's gate; empty when there is none.
  static std::string PathFor(std::string_view dir, uid_t user = ::getuid());

 private:
  int fd_ = -1;
  bool blocked_ = false;
};

#endif
