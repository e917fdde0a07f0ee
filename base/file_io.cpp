/*
 * Opens regular files, compares file versions by their stat fields, and moves whole byte ranges at
 * an offset, retrying calls cut short by a signal. OpenRegularFileAt is the one opener: it opens,
 * then checks the type through the same descriptor and hands the result to a FileHandle that
 * closes it. StampOf, StampsOfFolder and UnchangedFiles work as a chain: stamps taken before and
 * after a wait are compared to find the files nobody touched. ReadExactly and WriteExactly loop
 * until every byte is moved, since pread and pwrite may move fewer.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// Self-move is a no-op; otherwise the old descriptor is closed before taking the other's, so
// neither leaks nor is closed twice.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileHandle OpenRegularFile(const std::string& path, bool writable, bool followLinks, struct stat* info) {
  return OpenRegularFileAt(AT_FDCWD, path, writable, followLinks, info);
}

FileHandle OpenRegularFileAt(int dirFd, const std::string& name, bool writable, bool followLinks,
                             struct stat* info) {
  const int flags = O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
  int fd = -1;
  // A failed open retried on EINTR; only EACCES on the first try falls through to a read-only
  // open, any other outcome ends the loop.
  for (int mode : {writable ? O_RDWR : O_RDONLY, O_RDONLY}) {
    do {
      fd = ::openat(dirFd, name.c_str(), flags | mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EACCES) break;
  }
  struct stat st;
  // A directory or FIFO opens but is closed here and reported as EINVAL, as is a failed fstat.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
    errno = EINVAL;
  }
  if (fd >= 0 && info) *info = st;
  return FileHandle(fd);
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Times in nanoseconds: 2 s and 5 ns give 2000000005.
  constexpr long long kNs = 1000000000LL;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * kNs + st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec * kNs + st.st_ctim.tv_nsec};
}

std::map<std::string, FileStamp> StampsOfFolder(const std::string& dir) {
  std::map<std::string, FileStamp> stamps;
  std::error_code ec;
  // An unreadable folder yields an empty map; an error midway keeps the stamps gathered so far.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // The entry's check follows links, so a link to a regular file counts; an entry whose type
    // cannot be read is skipped.
    if (!it->is_regular_file(typeError)) continue;
    if (auto stamp = StampOf(it->path().string())) stamps.emplace(it->path().filename().string(), *stamp);
  }
  return stamps;
}

std::vector<std::string> UnchangedFiles(const std::map<std::string, FileStamp>& before,
                                        const std::map<std::string, FileStamp>& after) {
  std::vector<std::string> names;
  for (const auto& [name, stamp] : before) {
    const auto it = after.find(name);
    if (it != after.end() && it->second == stamp) names.push_back(name);
  }
  return names;
}

off_t FileSize(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

ssize_t ReadFileAt(int fd, void* dst, std::size_t n, off_t off) {
  auto* p = static_cast<char*>(dst);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, p + got, n - got, off + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // End of file: the count so far, e.g. 100 bytes asked at 50 of a 120-byte file give 70.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool ReadExactly(int fd, void* dst, std::size_t n, off_t at) {
  return ReadFileAt(fd, dst, n, at) == static_cast<ssize_t>(n);
}

bool WriteExactly(int fd, const void* src, std::size_t n, off_t at) {
  auto* p = static_cast<const char*>(src);
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, p, n, at);
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes ends with failure, so the loop cannot spin without progress.
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
    at += put;
  }
  return true;
}

void IgnoreFileSizeSignal() {
  struct sigaction now {};
  // Only the default disposition is replaced.
  if (::sigaction(SIGXFSZ, nullptr, &now) != 0 || now.sa_handler != SIG_DFL || (now.sa_flags & SA_SIGINFO))
    return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool IsWritableFolder(const std::string& dir) {
  // Through "/." anything but a folder fails: one question for both.
  return !dir.empty() && ::access((dir + "/.").c_str(), W_OK | X_OK) == 0;
}

bool MakeFolder(const std::string& dir, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::create_directories(dir, ec);
  // Checked again: create_directories reports no error when a file already holds the name.
  if (!ec && std::filesystem::is_directory(dir, ec)) return true;
  if (error) *error = dir + ": " + (ec ? ec.message() : std::string("not a folder"));
  return false;
}
