// A lock on a data folder that processes respect: two runs of the program
// (a cron update and the window's own schedule) never change one folder at
// the same time, and a reader never sees a command half done.
#ifndef MIRABAR_BASE_FOLDER_LOCK_H
#define MIRABAR_BASE_FOLDER_LOCK_H

#include <string_view>

// An flock on the folder itself for the life of the object: exclusive for
// the commands that change files, shared for those that only read. Each
// object opens the folder anew, so two threads of one process, each with its
// own lock, exclude each other as two processes do. A folder that cannot be
// opened is not locked; the command then fails on its files.
class FolderLock {
 public:
  FolderLock(std::string_view dir, bool exclusive);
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

#endif
