#include "atomic_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace {

bool Fail(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error)
    *error = what + " \"" + path + "\": " + std::error_code(err, std::generic_category()).message();
  return false;
}

// At most this many bytes of the target name go into the temporary name, so
// that a long name plus the suffix stays within the 255-byte limit.
constexpr std::size_t kMaxNameInTemp = 200;

std::string TempTemplate(const std::string& folderPrefix, std::string_view name) {
  if (name.size() > kMaxNameInTemp) {
    std::size_t cut = kMaxNameInTemp;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  return folderPrefix + "." + std::string(name) + ".XXXXXX.tmp~";
}

// The temporary file is removed on every way out but the successful rename.
class PendingFile {
 public:
  explicit PendingFile(std::string name) : name_(std::move(name)) {}
  ~PendingFile() {
    if (!name_.empty()) unlink(name_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  const std::string& name() const { return name_; }
  void release() { name_.clear(); }

 private:
  std::string name_;
};

// The new file takes the owner (where the process may give it) and the
// permission bits of the file it replaces, so a save never widens access.
bool ApplyMode(int fd, const std::string& path, mode_t newFileMode, std::string* error) {
  struct stat st {};
  mode_t mode = newFileMode & ~CurrentUmask();
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
      [[maybe_unused]] int ignored = fchown(fd, st.st_uid, st.st_gid);
    }
    mode = st.st_mode & 07777;
  }
  if (fchmod(fd, mode) != 0) return Fail(error, "cannot set the mode of", path, errno);
  return true;
}

bool WriteAndClose(std::FILE* f, const std::string& path,
                   const std::function<bool(std::FILE*)>& writer, std::string* error) {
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

// Makes the rename itself durable. The new content is already in place when
// this runs, so a folder that cannot be synced (some file systems refuse it)
// does not turn the save into a failure.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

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
    : path_(std::move(other.path_)), temp_(std::move(other.temp_)) {
  other.path_.clear();
  other.temp_.clear();
}

StagedReplace& StagedReplace::operator=(StagedReplace&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    temp_ = std::move(other.temp_);
    other.path_.clear();
    other.temp_.clear();
  }
  return *this;
}

void StagedReplace::Discard() noexcept {
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  path_.clear();
}

bool StagedReplace::Stage(const std::string& path, const std::function<bool(std::FILE*)>& writer,
                          std::string* error, mode_t newFileMode) {
  Discard();
  const std::size_t slash = path.rfind('/');
  const std::string folderPrefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = path.substr(folderPrefix.size());
  if (name.empty() || name == "." || name == "..")
    return Fail(error, "not a file name", path, EISDIR);
  const std::string folder = folderPrefix.empty() ? "." : folderPrefix;

  std::string tmp = TempTemplate(folderPrefix, name);
  const int fd = mkostemps(tmp.data(), 5, O_CLOEXEC);
  if (fd < 0) return Fail(error, "cannot create a temporary file in", folder, errno);
  PendingFile pending(tmp);
  if (!ApplyMode(fd, path, newFileMode, error)) {
    close(fd);
    return false;
  }
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    close(fd);
    return Fail(error, "cannot open", tmp, err);
  }
  if (!WriteAndClose(f, path, writer, error)) return false;
  pending.release();
  path_ = path;
  temp_ = std::move(tmp);
  return true;
}

bool StagedReplace::Commit(std::string* error) {
  if (temp_.empty()) {
    if (error) *error = "nothing staged";
    return false;
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    const std::string path = path_;
    Discard();
    return Fail(error, "cannot replace", path, err);
  }
  const std::size_t slash = path_.rfind('/');
  SyncFolder(slash == std::string::npos ? "." : path_.substr(0, slash + 1));
  temp_.clear();
  path_.clear();
  return true;
}

bool AtomicReplace(const std::string& path, const std::function<bool(std::FILE*)>& writer,
                   std::string* error, mode_t newFileMode) {
  StagedReplace staged;
  return staged.Stage(path, writer, error, newFileMode) && staged.Commit(error);
}

bool AtomicReplace(const std::string& path, std::string_view bytes, std::string* error,
                   mode_t newFileMode) {
  return AtomicReplace(
      path,
      [bytes](std::FILE* f) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      },
      error, newFileMode);
}
