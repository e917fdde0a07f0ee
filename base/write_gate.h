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
// when unset; 0700, and not used when others may enter it), so that no other
// user can take it. The file exists only while the
// gate is held. When the gate cannot be made (no cache folder, a folder that
// does not exist) the writer goes on without it, as before there was one.
#ifndef MIRABAR_BASE_WRITE_GATE_H
#define MIRABAR_BASE_WRITE_GATE_H

#include <string>
#include <string_view>

class WriteGate {
 public:
  // Waits until the gate of dir is held (or cannot be made).
  explicit WriteGate(std::string_view dir);
  ~WriteGate();
  WriteGate(const WriteGate&) = delete;
  WriteGate& operator=(const WriteGate&) = delete;
  bool held() const { return fd_ >= 0; }

  // The file that stands for dir's gate; empty when there is none.
  static std::string PathFor(std::string_view dir);

 private:
  int fd_ = -1;
  std::string path_;
};

#endif
