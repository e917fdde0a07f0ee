#include "base/write_gate.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/folder_lock.h"
#include "base/owner_check.h"

namespace {

std::string CacheFolder() {
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
      cache = std::string(found->pw_dir) + "/.cache";
  }
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  return cache;
}

// One step of the walk: the folder name in at (made with mode 0700 when
// missing), opened without following a link and kept only when it is the
// user's and nobody else can change it; the last step must be private.
int OpenStep(int at, const std::string& name, uid_t user, bool last) {
  mkdirat(at, name.c_str(), 0700);
  const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_uid == user && OnlyOwnerCanChange(st, user) &&
      (!last || IsPrivateFolder(st, user)))
    return fd;
  close(fd);
  errno = EPERM;
  return -1;
}

// The gates' folder, walked from the cache folder down; -1, with *error, when
// a step is missing, a link, someone else's or open to changes by others.
int OpenGatesFolder(const std::string& cache, uid_t user, std::string* error) {
  if (cache.empty()) {
    *error = "no cache folder";
    return -1;
  }
  const std::string steps[] = {cache, "mirabar", "gates"};
  std::string path;
  int at = AT_FDCWD;
  for (const std::string& step : steps) {
    path = path.empty() ? step : path + "/" + step;
    const int fd = OpenStep(at, step, user, &step == &steps[2]);
    const int why = errno;
    if (at != AT_FDCWD) close(at);
    if (fd < 0) {
      *error = path + ": " +
               (why == EPERM || why == ELOOP || why == ENOTDIR
                    ? "a link, not this user's folder, or others may change it"
                    : std::strerror(why));
      return -1;
    }
    at = fd;
  }
  return at;
}

// The gates' folder of a cache folder and user, open for the whole run (-1
// when it failed the walk). Taken anew when asked to: a gates' folder
// removed in mid-run gives no gate to open. The descriptor it replaces stays
// open, as another thread may be opening a gate in it.
struct Gates {
  int fd = -1;
  bool said = false;
};

int GatesFolder(uid_t user, bool again, std::string* path = nullptr) {
  const std::string cache = CacheFolder();
  static std::mutex m;
  static std::map<std::pair<std::string, uid_t>, Gates> opened;
  std::lock_guard<std::mutex> lock(m);
  const auto [it, made] = opened.try_emplace({cache, user});
  Gates& gates = it->second;
  if (made || again) {
    std::string error;
    gates.fd = OpenGatesFolder(cache, user, &error);
    if (gates.fd < 0 && !gates.said) {
      std::fprintf(stderr, "mb: %s; data folders are written without the write gate\n", error.c_str());
      gates.said = true;
    }
  }
  if (path) *path = cache + "/mirabar/gates";
  return gates.fd;
}

// The gate's file name for dir; false when dir is no folder.
bool GateName(std::string_view dir, std::string& name) {
  if (dir.empty()) return false;
  struct stat st {};
  if (stat(std::string(dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  char text[64];
  std::snprintf(text, sizeof text, "gate-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  name = text;
  return true;
}

}  // namespace

std::string WriteGate::PathFor(std::string_view dir, uid_t user) {
  std::string name, folder;
  if (!GateName(dir, name) || GatesFolder(user, false, &folder) < 0) return std::string();
  return folder + "/" + name;
}

WriteGate::WriteGate(std::string_view dir, uid_t user) {
  std::string name;
  if (!GateName(dir, name)) return;
  int fd = -1;
  for (const bool again : {false, true}) {
    const int folder = GatesFolder(user, again);
    if (folder < 0) return;
    fd = openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != ENOENT) break;
  }
  if (fd < 0) return;
  switch (TakeLockWithinWait(fd, true, dir)) {
    case LockTaking::Held:
      fd_ = fd;
      return;
    case LockTaking::KeptByAnother:
      blocked_ = true;
      break;
    case LockTaking::Failed:
      break;
  }
  close(fd);
}

WriteGate::~WriteGate() {
  if (fd_ >= 0) close(fd_);  // closing lets the next writer in
}
