#include "grow_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "file_io.h"
#include "step_hook.h"

namespace {

constexpr const char* kAttribute = "user.mirabar";
constexpr std::string_view kGrowTag = "grow ";

std::string GrowRecord(off_t from, off_t to) {
  return std::string(kGrowTag) + std::to_string(from) + " " + std::to_string(to);
}

// "grow <old> <new>" with old <= new, or nothing.
bool ParseGrowRecord(std::string_view note, off_t& from, off_t& to) {
  if (!note.starts_with(kGrowTag)) return false;
  const char* p = note.data() + kGrowTag.size();
  const char* end = note.data() + note.size();
  auto r1 = std::from_chars(p, end, from);
  if (r1.ec != std::errc() || r1.ptr == end || *r1.ptr != ' ') return false;
  auto r2 = std::from_chars(r1.ptr + 1, end, to);
  return r2.ec == std::errc() && r2.ptr == end && from >= 0 && from <= to;
}

bool CutBack(int fd, off_t length) {
  while (ftruncate(fd, length) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

std::optional<std::string> ReadFileNote(int fd) {
  char buf[256];
  const ssize_t n = fgetxattr(fd, kAttribute, buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

bool SetFileNote(int fd, std::string_view note) {
  return fsetxattr(fd, kAttribute, note.data(), note.size(), 0) == 0;
}

void DropFileNote(int fd) { fremovexattr(fd, kAttribute); }

Growth GrowInPlace(int fd, off_t size, std::string_view bytes,
                   const std::function<std::string(int fd)>& noteAfter) {
  // The record reaches the file's metadata before the size can change:
  // attribute and size are journaled in that order, so after a crash of the
  // machine too the record is there whenever the new bytes may be.
  Step("grow:record");
  if (!SetFileNote(fd, GrowRecord(size, size + static_cast<off_t>(bytes.size()))))
    return Growth::kUnsupported;
  Step("grow:write");
  if (!WriteExactly(fd, bytes.data(), bytes.size(), size) || fdatasync(fd) != 0) {
    // Whatever got written goes again: the file is as it was.
    Step("grow:cut");
    if (CutBack(fd, size)) DropFileNote(fd);
    return Growth::kFailed;
  }
  Step("grow:done");
  const std::string note = noteAfter ? noteAfter(fd) : std::string();
  if (note.empty() || !SetFileNote(fd, note)) DropFileNote(fd);
  return Growth::kGrown;
}

bool FinishInterruptedGrowth(int fd) {
  const std::optional<std::string> note = ReadFileNote(fd);
  off_t from = 0, to = 0;
  if (!note || !ParseGrowRecord(*note, from, to)) return true;
  const off_t size = FileSize(fd);
  if (size < 0) return false;
  if (size >= from && size < to && !CutBack(fd, from)) return false;
  DropFileNote(fd);
  return true;
}

bool FinishInterruptedGrowth(const std::string& path) {
  char buf[256];
  const ssize_t n = lgetxattr(path.c_str(), kAttribute, buf, sizeof buf);
  off_t from = 0, to = 0;
  if (n < 0 || !ParseGrowRecord(std::string_view(buf, static_cast<std::size_t>(n)), from, to))
    return true;
  const FileHandle fd = OpenRegularFile(path, true, false);
  return fd && FinishInterruptedGrowth(fd.get());
}
