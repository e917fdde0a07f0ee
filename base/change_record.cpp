#include "base/change_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "base/file_io.h"

bool IsOwnPlainFile(const struct stat& st, uid_t user) { return S_ISREG(st.st_mode) && st.st_uid == user; }

std::uint64_t Digest(std::string_view bytes, std::uint64_t digest) {
  constexpr std::uint64_t kPrime = 1099511628211ull;
  // Eight bytes a step: a record digests a data file of up to 2 MB at every
  // change of several files, and a byte a step would cost more than its write.
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    digest = (digest ^ word) * kPrime;
  }
  for (; at < bytes.size(); ++at) digest = (digest ^ static_cast<unsigned char>(bytes[at])) * kPrime;
  return digest;
}

bool DigestOfFile(int fd, off_t at, off_t length, std::uint64_t& digest) {
  char buf[1 << 16];
  while (length > 0) {
    const ssize_t n = ReadFileAt(fd, buf, static_cast<std::size_t>(std::min<off_t>(length, sizeof buf)), at);
    if (n <= 0) return false;
    digest = Digest(std::string_view(buf, static_cast<std::size_t>(n)), digest);
    at += n;
    length -= n;
  }
  return true;
}

std::string FileIdentityAt(int dirFd, const std::string& name) {
  struct stat st {};
  constexpr long long kNs = 1000000000LL;
  char text[128];
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    // A link (a data file that a delete removes): itself, never what it leads to.
    char to[4096];
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), to, sizeof to);
    if (n < 0) return {};
    std::snprintf(text, sizeof text, "link:%llu:%lld:%016llx", static_cast<unsigned long long>(st.st_ino),
                  st.st_mtim.tv_sec * kNs + st.st_mtim.tv_nsec,
                  static_cast<unsigned long long>(Digest(std::string_view(to, static_cast<std::size_t>(n)))));
    return text;
  }
  const FileHandle fd = OpenRegularFileAt(dirFd, name, false, false, &st);
  if (!fd) return errno == ENOENT ? std::string(kNoFile) : std::string();
  // The files a record replaces are at most a few MB, read once when the
  // record is written and once when it is carried out.
  std::uint64_t digest = kDigestStart;
  if (!DigestOfFile(fd.get(), 0, st.st_size, digest)) return {};
  std::snprintf(text, sizeof text, "%llu:%lld:%lld:%016llx", static_cast<unsigned long long>(st.st_ino),
                static_cast<long long>(st.st_size), st.st_mtim.tv_sec * kNs + st.st_mtim.tv_nsec,
                static_cast<unsigned long long>(digest));
  return text;
}

void Say(const std::string& line) { std::fprintf(stderr, "mb: %s\n", line.c_str()); }

void SayOnce(const std::string& line) {
  static std::mutex mutex;
  static std::set<std::string> said;
  const std::lock_guard<std::mutex> hold(mutex);
  if (said.insert(line).second) Say(line);
}
