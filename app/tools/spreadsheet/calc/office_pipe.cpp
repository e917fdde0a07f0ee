#include "app/tools/spreadsheet/calc/office_pipe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace calc {

std::string PipeSocketPath(const std::string& pipeName, uid_t user) {
  const char* dir = ::access("/tmp", W_OK) == 0       ? "/tmp"
                    : ::access("/var/tmp", W_OK) == 0 ? "/var/tmp"
                                                      : nullptr;
  if (!dir) return {};
  return std::string(dir) + "/OSL_PIPE_" + std::to_string(user) + "_" + pipeName;
}

PipeOwner CheckPipe(const std::string& socketPath, uid_t user) {
  if (socketPath.empty()) return PipeOwner::Foreign;
  struct stat st {};
  if (::lstat(socketPath.c_str(), &st) != 0) return errno == ENOENT ? PipeOwner::None : PipeOwner::Foreign;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != user) return PipeOwner::Foreign;
  // In a folder others can write, only the sticky bit keeps them from
  // putting their own socket in the place of ours.
  const std::string dir = socketPath.substr(0, socketPath.rfind('/'));
  struct stat folder {};
  if (::lstat(dir.empty() ? "/" : dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    return PipeOwner::Foreign;
  if (folder.st_uid != 0 && folder.st_uid != user) return PipeOwner::Foreign;
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) && !(folder.st_mode & S_ISVTX)) return PipeOwner::Foreign;
  return PipeOwner::Ours;
}

pid_t PipeServer(const std::string& socketPath) {
  sockaddr_un addr{};
  if (socketPath.empty() || socketPath.size() >= sizeof addr.sun_path) return 0;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.data(), socketPath.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  pid_t server = 0;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
    server = peer.pid;
  ::close(fd);
  return server;
}

namespace {

// The parent of pid from /proc/<pid>/stat ("pid (name) state ppid ..."; the
// name may hold blanks and parentheses, so the fields follow the last ')').
pid_t ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  pid_t parent = 0;
  fields >> state >> parent;
  return parent;
}

}  // namespace

bool RunsUnder(pid_t pid, pid_t ancestor) {
  if (ancestor <= 0) return false;
  // Bounded: a chain of parents is short, and /proc may change meanwhile.
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    if (pid == ancestor) return true;
    pid = ParentOf(pid);
  }
  return false;
}

}  // namespace calc
