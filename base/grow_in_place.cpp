#include "base/grow_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/file_io.h"
#include "base/step_hook.h"

namespace {

constexpr const char* kAttribute = "user.mirabar";
constexpr std::string_view kGrowTag = "grow ";
constexpr std::string_view kTailTag = "tail ";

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

// "tail <keep> <old size> <new size> " and the old bytes from keep on.
std::string TailRecord(off_t keep, std::string_view oldTail, off_t newSize) {
  std::string record = std::string(kTailTag) + std::to_string(keep) + " " +
                       std::to_string(keep + static_cast<off_t>(oldTail.size())) + " " +
                       std::to_string(newSize) + " ";
  return record.append(oldTail);
}

struct TailUndo {
  off_t keep = 0, oldSize = 0, newSize = 0;
  std::string_view oldTail;
};

bool ParseTailRecord(std::string_view note, TailUndo& undo) {
  if (!note.starts_with(kTailTag)) return false;
  const char* p = note.data() + kTailTag.size();
  const char* end = note.data() + note.size();
  off_t* fields[] = {&undo.keep, &undo.oldSize, &undo.newSize};
  for (off_t* field : fields) {
    const auto r = std::from_chars(p, end, *field);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ' ') return false;
    p = r.ptr + 1;
  }
  undo.oldTail = std::string_view(p, static_cast<std::size_t>(end - p));
  return undo.keep >= 0 && undo.newSize >= undo.keep &&
         undo.oldSize - undo.keep == static_cast<off_t>(undo.oldTail.size());
}

bool IsRecord(std::string_view note) {
  off_t from = 0, to = 0;
  TailUndo undo;
  return ParseGrowRecord(note, from, to) || ParseTailRecord(note, undo);
}

bool CutBack(int fd, off_t length) {
  while (ftruncate(fd, length) != 0)
    if (errno != EINTR) return false;
  return true;
}

// The old tail back in place and flushed, so that the record may go.
bool PutTailBack(int fd, off_t keep, std::string_view oldTail) {
  return WriteExactly(fd, oldTail.data(), oldTail.size(), keep) &&
         CutBack(fd, keep + static_cast<off_t>(oldTail.size())) && fdatasync(fd) == 0;
}

// The attribute whatever its length: get(buffer, size) is fgetxattr or
// lgetxattr; a tail record outgrows the first guess.
template <class Get>
std::optional<std::string> ReadAttribute(Get&& get) {
  char buf[256];
  ssize_t n = get(buf, sizeof buf);
  if (n >= 0) return std::string(buf, static_cast<std::size_t>(n));
  for (int attempt = 0; attempt < 3 && errno == ERANGE; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) break;
    std::string value(static_cast<std::size_t>(size), '\0');
    n = get(value.data(), value.size());
    if (n >= 0) return value.substr(0, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadFileNote(int fd) {
  return ReadAttribute([fd](void* buf, std::size_t size) { return fgetxattr(fd, kAttribute, buf, size); });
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

Growth ReplaceTail(int fd, off_t keep, std::string_view oldTail, std::string_view bytes,
                   const std::function<std::string(int fd)>& noteAfter) {
  const int flags = fcntl(fd, F_GETFL);
  if (keep < 0 || oldTail.size() > kMaxTailInPlace || flags < 0 || (flags & O_ACCMODE) != O_RDWR)
    return Growth::kUnsupported;
  const off_t newSize = keep + static_cast<off_t>(bytes.size());
  Step("tail:record");
  if (!SetFileNote(fd, TailRecord(keep, oldTail, newSize))) return Growth::kUnsupported;
  // Overwritten blocks are not ordered behind the journal as a new length
  // is: after a crash of the machine the record must be there whenever an
  // old byte may be gone, so it is flushed first.
  if (fsync(fd) != 0) {
    DropFileNote(fd);
    return Growth::kUnsupported;
  }
  Step("tail:write");
  const off_t oldSize = keep + static_cast<off_t>(oldTail.size());
  if (!WriteExactly(fd, bytes.data(), bytes.size(), keep) || (newSize < oldSize && !CutBack(fd, newSize)) ||
      fdatasync(fd) != 0) {
    // Left with the record where the old bytes cannot be written back: the
    // next access to the file tries again.
    Step("tail:undo");
    if (PutTailBack(fd, keep, oldTail)) DropFileNote(fd);
    return Growth::kFailed;
  }
  Step("tail:done");
  const std::string note = noteAfter ? noteAfter(fd) : std::string();
  if (note.empty() || !SetFileNote(fd, note)) DropFileNote(fd);
  return Growth::kGrown;
}

SettledFile SettleInterruptedGrowth(int fd) {
  SettledFile settled;
  settled.note = ReadFileNote(fd);
  off_t from = 0, to = 0;
  TailUndo undo;
  if (!settled.note) return settled;
  const bool grew = ParseGrowRecord(*settled.note, from, to);
  if (!grew && !ParseTailRecord(*settled.note, undo)) return settled;
  settled.changed = true;
  const off_t size = FileSize(fd);
  if (size < 0) {
    settled.ok = false;
  } else if (grew) {
    settled.ok = !(size >= from && size < to) || CutBack(fd, from);
  } else if (size >= undo.keep && size <= std::max(undo.oldSize, undo.newSize)) {
    // Written whole or not, the old tail is what the record vouches for.
    settled.ok = PutTailBack(fd, undo.keep, undo.oldTail);
  }
  if (settled.ok) DropFileNote(fd);
  settled.note.reset();  // a record, not a note; undo's old tail lay in it
  return settled;
}

bool FinishInterruptedGrowth(int fd) { return SettleInterruptedGrowth(fd).ok; }

bool CarriesRecord(int fd) {
  const std::optional<std::string> note = ReadFileNote(fd);
  return note && IsRecord(*note);
}

bool FinishInterruptedGrowth(const std::string& path) {
  const std::optional<std::string> note = ReadAttribute(
      [&path](void* buf, std::size_t size) { return lgetxattr(path.c_str(), kAttribute, buf, size); });
  if (!note || !IsRecord(*note)) return true;
  const FileHandle fd = OpenRegularFile(path, true, false);
  return fd && FinishInterruptedGrowth(fd.get());
}
