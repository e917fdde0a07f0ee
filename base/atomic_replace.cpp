#include "base/atomic_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <system_error>

namespace {

bool Fail(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " \"" + path + "\": " + std::error_code(err, std::generic_category()).message();
  return false;
}

// At most this many bytes of the target name go into the temporary name, so
// that a long name plus the suffix stays within the 255-byte limit.
constexpr std::size_t kMaxNameInTemp = 200;

std::string CutName(std::string_view name) {
  if (name.size() > kMaxNameInTemp) {
    std::size_t cut = kMaxNameInTemp;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  return std::string(name);
}

constexpr std::string_view kTempEnd = ".tmp~";
constexpr std::size_t kRandomChars = 6;

// "<folder>.<name>.XXXXXX.tmp~" with six random letters and digits.
std::string RandomTempName(const std::string& folderPrefix, std::string_view name) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[kRandomChars] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Never short for six bytes in practice; the clock still varies the name.
    const auto t = static_cast<unsigned long>(time(nullptr)) ^ static_cast<unsigned long>(getpid());
    for (std::size_t i = 0; i < kRandomChars; ++i) random[i] ^= static_cast<unsigned char>(t >> (i * 5));
  }
  std::string out = folderPrefix + "." + CutName(name) + ".";
  for (unsigned char r : random) out += kChars[r % (sizeof kChars - 1)];
  return out.append(kTempEnd);
}

bool IsRandomPart(std::string_view part) {
  return part.size() == kRandomChars && std::all_of(part.begin(), part.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// Whether a folder entry is named like a work file of this module.
bool IsWorkFileName(std::string_view n) {
  std::string_view stem;
  return SplitTempName(n, kTempEnd, &stem) && stem.size() >= 2 && stem.front() == '.';
}

bool ProcFdUsable() {
  static const bool usable = access("/proc/self/fd", X_OK) == 0;
  return usable;
}

int LockWorkFile(int fd) {
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return -1;
  return 0;
}

// A new work file for the folder, open for writing and locked: unnamed where
// the folder allows it (name empty), else under a fresh name. -1 on failure.
int CreateWorkFile(const std::string& folder, const std::string& folderPrefix, std::string_view name,
                   std::string& tempName) {
  tempName.clear();
  if (ProcFdUsable()) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (LockWorkFile(fd) == 0) return fd;
      close(fd);
      return -1;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  }
  std::string candidate = folderPrefix + "." + CutName(name) + ".XXXXXX" + std::string(kTempEnd);
  const int fd = CreateHeldFile(candidate, static_cast<int>(kTempEnd.size()));
  if (fd >= 0) tempName = std::move(candidate);
  return fd;
}

// Gives the complete unnamed work file a name beside the target, for the rename.
bool NameWorkFile(int fd, const std::string& folderPrefix, std::string_view name, std::string& tempName) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = RandomTempName(folderPrefix, name);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      tempName = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// The work file is removed and unlocked on every way out but the successful
// staging.
class PendingFile {
 public:
  explicit PendingFile(int lockFd) : lockFd_(lockFd) {}
  ~PendingFile() {
    if (!name_.empty()) unlink(name_.c_str());
    if (lockFd_ >= 0) close(lockFd_);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  std::string& name() { return name_; }
  int lockFd() const { return lockFd_; }
  void release() {
    name_.clear();
    lockFd_ = -1;
  }

 private:
  std::string name_;
  int lockFd_;
};

// The new file takes the group and the permission bits of the writer's own
// file that it replaces, so a save never widens access; a private file
// becomes the writer's own, with its own bits, whatever the old file was
// (another user's file would otherwise read what the writer keeps). A file
// that is not the writer's lends nothing: in a folder others may write,
// anyone can leave a file of mode 0666 under a data file's name, and the
// writer's data would keep that mode. Nor does a link lend its target's.
bool ApplyMode(int fd, const std::string& path, mode_t newFileMode, bool keepMode, std::string* error) {
  struct stat st {};
  mode_t mode;
  if (keepMode && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
    if (st.st_gid != getegid()) {
      [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    mode = st.st_mode & 07777;
  } else {
    mode = newFileMode & ~CurrentUmask();  // read only for a new file: it costs a read of /proc
  }
  if (fchmod(fd, mode) != 0) return Fail(error, "cannot set the mode of", path, errno);
  return true;
}

bool WriteAndClose(std::FILE* f, const std::string& path, const std::function<bool(std::FILE*)>& writer,
                   std::string* error) {
  bool written = false;
  errno = 0;
  try {
    written = writer(f);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  const bool streamFailed = std::ferror(f) || std::fflush(f) != 0;
  int err = errno;
  if (!written || streamFailed) {
    std::fclose(f);
    if (err != 0) return Fail(error, "cannot write", path, err);
    if (error) *error = "the content of \"" + path + "\" could not be produced";
    return false;
  }
  if (fsync(fileno(f)) != 0) {
    err = errno;
    std::fclose(f);
    return Fail(error, "cannot flush", path, err);
  }
  if (std::fclose(f) != 0) return Fail(error, "cannot close", path, errno);
  return true;
}

}  // namespace

// The new content is already in place when this runs, so a folder that
// cannot be synced (some file systems refuse it) does not turn the save into
// a failure.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

mode_t CurrentUmask() {
  constexpr mode_t kUsual = 022;
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string_view key = "Umask:";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::size_t i = key.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(line.data() + i, line.data() + line.size(), value, 8);
    return ec == std::errc() && end != line.data() + i ? static_cast<mode_t>(value & 0777) : kUsual;
  }
  return kUsual;
}

StagedReplace::~StagedReplace() { Discard(); }

StagedReplace::StagedReplace(StagedReplace&& other) noexcept
    : path_(std::move(other.path_)), temp_(std::move(other.temp_)), lockFd_(other.lockFd_) {
  other.path_.clear();
  other.temp_.clear();
  other.lockFd_ = -1;
}

StagedReplace& StagedReplace::operator=(StagedReplace&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    temp_ = std::move(other.temp_);
    lockFd_ = other.lockFd_;
    other.path_.clear();
    other.temp_.clear();
    other.lockFd_ = -1;
  }
  return *this;
}

void StagedReplace::Discard() noexcept {
  if (!temp_.empty()) unlink(temp_.c_str());
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
  temp_.clear();
  path_.clear();
}

bool StagedReplace::Stage(const std::string& path, const std::function<bool(std::FILE*)>& writer,
                          std::string* error, mode_t newFileMode, bool keepMode) {
  Discard();
  const std::size_t slash = path.rfind('/');
  const std::string folderPrefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = path.substr(folderPrefix.size());
  if (name.empty() || name == "." || name == "..") return Fail(error, "not a file name", path, EISDIR);
  const std::string folder = folderPrefix.empty() ? "." : folderPrefix;
  RemoveStaleWorkFiles(folder);

  std::string named;
  const int fd = CreateWorkFile(folder, folderPrefix, name, named);
  if (fd < 0) return Fail(error, "cannot create a temporary file in", folder, errno);
  // The lock lives on a second descriptor of the file, which stays open
  // after the stream closes, until the rename.
  const int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lockFd < 0) {
    const int err = errno;
    if (!named.empty()) unlink(named.c_str());
    close(fd);
    return Fail(error, "cannot create a temporary file in", folder, err);
  }
  PendingFile pending(lockFd);
  pending.name() = std::move(named);
  if (!ApplyMode(fd, path, newFileMode, keepMode, error)) {
    close(fd);
    return false;
  }
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    close(fd);
    return Fail(error, "cannot open a temporary file in", folder, err);
  }
  if (!WriteAndClose(f, path, writer, error)) return false;
  if (pending.name().empty() && !NameWorkFile(lockFd, folderPrefix, name, pending.name()))
    return Fail(error, "cannot name a temporary file in", folder, errno);
  path_ = path;
  temp_ = std::move(pending.name());
  lockFd_ = pending.lockFd();
  pending.release();
  return true;
}

bool StagedReplace::MoveTo(const std::string& to, const char* what, std::string* error) {
  if (temp_.empty()) {
    if (error) *error = "nothing staged";
    return false;
  }
  if (std::rename(temp_.c_str(), to.c_str()) != 0) {
    const int err = errno;
    const std::string target = to;  // `to` may be path_, which Discard clears
    Discard();
    return Fail(error, what, target, err);
  }
  temp_.clear();
  return true;
}

bool StagedReplace::Commit(std::string* error) {
  if (!MoveTo(path_, "cannot replace", error)) return false;
  const std::size_t slash = path_.rfind('/');
  SyncFolder(slash == std::string::npos ? "." : path_.substr(0, slash + 1));
  Discard();
  return true;
}

bool StagedReplace::Park(const std::string& parkedPath, std::string* error) {
  const bool moved = MoveTo(parkedPath, "cannot park", error);
  Discard();
  return moved;
}

bool SplitTempName(std::string_view name, std::string_view suffix, std::string_view* stem) {
  const std::size_t tail = 1 + kRandomChars + suffix.size();  // ".XXXXXX<suffix>"
  if (name.size() <= tail || !name.ends_with(suffix) || name[name.size() - tail] != '.' ||
      !IsRandomPart(name.substr(name.size() - tail + 1, kRandomChars)))
    return false;
  if (stem) *stem = name.substr(0, name.size() - tail);
  return true;
}

int CreateHeldFile(std::string& tmpl, int suffixLen) {
  const std::string pattern = tmpl;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmpl = pattern;
    const int fd = mkostemps(tmpl.data(), suffixLen, O_CLOEXEC);
    if (fd < 0) return -1;
    // A cleaner of another process may have taken the lock first and removed
    // the new name: then it has no link left, and another name is tried.
    struct stat st {};
    if (LockWorkFile(fd) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

int RemoveStaleWorkFiles(const std::string& folder) { return RemoveStaleFiles(folder, IsWorkFileName); }

int RemoveStaleFiles(const std::string& folder,
                     const std::function<bool(std::string_view name)>& isWorkFile) {
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return 0;
  const int dfd = dirfd(d);
  int removed = 0;
  while (const dirent* e = readdir(d)) {
    if (!isWorkFile(e->d_name)) continue;
    const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    // Only this user's own files, and only while no process holds them; the
    // name must still lead to the file that was checked.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev && unlinkat(dfd, e->d_name, 0) == 0)
      ++removed;
    close(fd);
  }
  closedir(d);
  return removed;
}

bool AtomicReplace(const std::string& path, const std::function<bool(std::FILE*)>& writer, std::string* error,
                   mode_t newFileMode, bool keepMode) {
  StagedReplace staged;
  return staged.Stage(path, writer, error, newFileMode, keepMode) && staged.Commit(error);
}

bool AtomicReplace(const std::string& path, std::string_view bytes, std::string* error, mode_t newFileMode,
                   bool keepMode) {
  return AtomicReplace(
      path,
      [bytes](std::FILE* f) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      },
      error, newFileMode, keepMode);
}
