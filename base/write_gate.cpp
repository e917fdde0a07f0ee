#include "base/write_gate.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::string CacheFolder() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.cache";
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return std::string(found->pw_dir) + "/.cache";
  return std::string();
}

// The gates' folder, made private when it is new; empty when it cannot be
// made or is not the user's own.
std::string MakeGateFolder(const std::string& cache) {
  const std::string folder = cache + "/mirabar/gates";
  mkdir(cache.c_str(), 0700);
  mkdir((cache + "/mirabar").c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 0077) != 0)
    return std::string();
  return folder;
}

// The same, made and checked once per cache folder: every merge of an update
// passes a gate, and the folders need not be made again for each ticker.
std::string GateFolder() {
  const std::string cache = CacheFolder();
  if (cache.empty()) return cache;
  static std::mutex m;
  static std::string madeFor, made;
  std::lock_guard<std::mutex> lock(m);
  if (made.empty() || madeFor != cache) {
    made = MakeGateFolder(cache);
    madeFor = cache;
  }
  return made;
}

}  // namespace

std::string WriteGate::PathFor(std::string_view dir) {
  if (dir.empty()) return std::string();
  struct stat st {};
  if (stat(std::string(dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  const std::string folder = GateFolder();
  if (folder.empty()) return folder;
  char name[64];
  std::snprintf(name, sizeof name, "/gate-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return folder + name;
}

WriteGate::WriteGate(std::string_view dir) : path_(PathFor(dir)) {
  if (path_.empty()) return;
  // The file is removed by the holder before it lets go, so a waiter may
  // wake holding a file that is gone: it tries again on the one in place.
  for (;;) {
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    int rc;
    do rc = flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    struct stat held {
    }, named{};
    if (rc == 0 && fstat(fd, &held) == 0 && stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return;
    }
    close(fd);
    if (rc != 0) return;
  }
}

WriteGate::~WriteGate() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);  // closing lets the next writer in
}
