// Another process that keeps a data folder's lock, and a test body run as
// another user: what a second program on the machine can do to a folder.
#ifndef MIRABAR_TESTS_SUPPORT_OUTSIDE_LOCK_H
#define MIRABAR_TESTS_SUPPORT_OUTSIDE_LOCK_H

#include <sys/types.h>

#include <functional>
#include <string>

// A child process that holds an flock on the folder (exclusive or shared)
// from the constructor's return until Release or the object's end.
class OutsideFolderLock {
 public:
  OutsideFolderLock(const std::string& dir, bool exclusive);
  ~OutsideFolderLock() { Release(); }
  OutsideFolderLock(const OutsideFolderLock&) = delete;
  OutsideFolderLock& operator=(const OutsideFolderLock&) = delete;
  bool holding() const { return holding_; }
  void Release();

 private:
  pid_t pid_ = -1;
  int release_ = -1;  // the child ends when this pipe closes
  bool holding_ = false;
};

// Runs body in a child process as an unprivileged user ("nobody" when the
// test runs as root, else the test's own user) and returns body's result
// (false when the child could not run it). path is given to that user first,
// when the test runs as root, so that the user's permission bits apply.
bool RunAsOtherUser(const std::string& path, const std::function<bool()>& body);

#endif
