/*
 * Forks a child that ignores SIGXFSZ, sets both soft and hard file size limits, runs body and
 * reports its result through the exit status.
 */
#include "tests/support/file_size_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

int RunWithFileSizeLimit(std::size_t limitBytes, const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limitBytes;
    limit.rlim_max = limitBytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    // Exit 2 for a throw and exit 3 for a failed setrlimit both map to -1 in the parent.
    int code = 2;
    try {
      code = body() ? 1 : 0;
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFEXITED(status)) return -1;
  const int code = WEXITSTATUS(status);
  return code <= 1 ? code : -1;
}
