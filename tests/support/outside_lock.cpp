/*
 * Forks child processes that act as a second program on the machine. OutsideFolderLock's child
 * takes an flock on the folder, reports over one pipe whether it got it, and holds it until the
 * other pipe closes; Release closes that pipe and reaps the child. RunAsOtherUser reads a test
 * body's verdict from its child's exit status.
 */
#include "tests/support/outside_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

OutsideFolderLock::OutsideFolderLock(const std::string& dir, bool exclusive) {
  int held[2], release[2];
  if (pipe2(held, O_CLOEXEC) != 0) return;
  if (pipe2(release, O_CLOEXEC) != 0) {
    close(held[0]);
    close(held[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls here: the test process has threads.
    close(held[0]);
    close(release[1]);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    const char ok = fd >= 0 && flock(fd, exclusive ? LOCK_EX : LOCK_SH) == 0 ? 1 : 0;
    if (write(held[1], &ok, 1) != 1) _exit(2);
    char c;
    // read returns 0 once the parent's write end closes, so the lock lasts until Release runs or
    // the parent exits.
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(held[1]);
  close(release[0]);
  release_ = release[1];
  char ok = 0;
  // False when fork failed, when the child died before writing (read gets 0), or when open or
  // flock failed (ok is 0).
  holding_ = pid_ > 0 && read(held[0], &ok, 1) == 1 && ok == 1;
  close(held[0]);
}

void OutsideFolderLock::Release() {
  if (release_ >= 0) close(release_);
  release_ = -1;
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  pid_ = -1;
  holding_ = false;
}

bool RunAsOtherUser(const std::string& path, const std::function<bool()>& body) {
  const passwd* pw = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  if (geteuid() == 0 && (!pw || chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0)) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    // Groups are dropped before the gid, and the gid before the uid, since once the uid is dropped
    // the other calls are refused; when not root, pw is null and the child keeps the test's user.
    if (pw && (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)) _exit(3);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
