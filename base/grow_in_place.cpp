#include "base/grow_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/change_record.h"
#include "base/file_io.h"
#include "base/step_hook.h"

namespace {

constexpr const char* kAttribute = "user.mirabar";
constexpr std::string_view kGrowTag = "grow ";
constexpr std::string_view kTailTag = "tail ";
// The first new bytes a record keeps: enough to tell a line another program
// put where the growth went from the growth's own first lines.
constexpr std::size_t kNewBytesInRecord = 256;

// What a record vouches for: the bytes from keep on were oldTail (nothing for
// a growth) and become the new ones, of which the record keeps the first;
// inode: the file it was put on (a copy made with its attributes is another).
struct Undo {
  bool grow = false;
  off_t keep = 0, oldSize = 0, newSize = 0;
  unsigned long long inode = 0, digest = 0;  // digest: of all the new bytes
  std::string_view oldTail, newHead;
  bool legacy = false;  // written without inode and new bytes: cannot be checked
};

unsigned long long InodeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<unsigned long long>(st.st_ino) : 0;
}

// "grow <old> <new> <inode> <digest> " and the first new bytes;
// "tail <keep> <old size> <new size> <inode> <digest> ", the old bytes from
// keep on, then the first new bytes.
std::string RecordOf(int fd, bool grow, off_t keep, std::string_view oldTail, std::string_view bytes) {
  const off_t oldSize = keep + static_cast<off_t>(oldTail.size());
  const off_t newSize = keep + static_cast<off_t>(bytes.size());
  std::string record(grow ? kGrowTag : kTailTag);
  record += std::to_string(keep) + " ";
  if (!grow) record += std::to_string(oldSize) + " ";
  record +=
      std::to_string(newSize) + " " + std::to_string(InodeOf(fd)) + " " + std::to_string(Digest(bytes)) + " ";
  record.append(oldTail);
  return record.append(bytes.substr(0, kNewBytesInRecord));
}

// count numbers, each followed by a blank or the end; what follows them.
bool ParseNumbers(std::string_view text, unsigned long long* fields, int count, std::string_view& rest) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (int i = 0; i < count; ++i) {
    const auto r = std::from_chars(p, end, fields[i]);
    if (r.ec != std::errc() || (r.ptr != end && *r.ptr != ' ')) return false;
    p = r.ptr == end ? end : r.ptr + 1;
  }
  rest = std::string_view(p, static_cast<std::size_t>(end - p));
  return true;
}

bool ParseRecord(std::string_view note, Undo& undo) {
  undo.grow = note.starts_with(kGrowTag);
  if (!undo.grow && !note.starts_with(kTailTag)) return false;
  note.remove_prefix(kGrowTag.size());
  unsigned long long f[5] = {};
  std::string_view rest;
  auto sizes = [&](unsigned long long keep, unsigned long long oldSize, unsigned long long newSize) {
    constexpr unsigned long long kLargest = 1ull << 62;
    undo.keep = static_cast<off_t>(keep);
    undo.oldSize = static_cast<off_t>(oldSize);
    undo.newSize = static_cast<off_t>(newSize);
    return oldSize < kLargest && newSize < kLargest && oldSize >= keep && newSize >= keep;
  };
  if (undo.grow) {
    if (ParseNumbers(note, f, 4, rest) && sizes(f[0], f[0], f[1]) &&
        rest.size() == std::min(kNewBytesInRecord, static_cast<std::size_t>(f[1] - f[0]))) {
      undo.inode = f[2];
      undo.digest = f[3];
      undo.newHead = rest;
      return true;
    }
    // Of an older build, "grow <old> <new>": nothing to check it by.
    return ParseNumbers(note, f, 2, rest) && rest.empty() && sizes(f[0], f[0], f[1]) && (undo.legacy = true);
  }
  if (ParseNumbers(note, f, 5, rest) && sizes(f[0], f[1], f[2])) {
    const std::size_t oldLength = static_cast<std::size_t>(f[1] - f[0]);
    if (rest.size() == oldLength + std::min(kNewBytesInRecord, static_cast<std::size_t>(f[2] - f[0]))) {
      undo.inode = f[3];
      undo.digest = f[4];
      undo.oldTail = rest.substr(0, oldLength);
      undo.newHead = rest.substr(oldLength);
      return true;
    }
  }
  // Of an older build, "tail <keep> <old size> <new size> <old bytes>".
  return ParseNumbers(note, f, 3, rest) && sizes(f[0], f[1], f[2]) &&
         rest.size() == static_cast<std::size_t>(f[1] - f[0]) && (undo.legacy = true);
}

// Whether the file's bytes from keep on are what the change itself may have
// left: nothing of it, part or all of the new bytes, or the new bytes' first
// part over the old ones. Anything else is someone else's change since.
// region: the first of them, as far as the record can judge them.
bool LeftByTheChange(int fd, std::string_view region, std::size_t regionSize, const Undo& undo) {
  const std::size_t oldLength = undo.oldTail.size();
  const std::size_t newLength = static_cast<std::size_t>(undo.newSize - undo.keep);
  if (regionSize > std::max(oldLength, newLength)) return false;
  std::uint64_t digest = kDigestStart;
  if (regionSize == newLength && DigestOfFile(fd, undo.keep, static_cast<off_t>(regionSize), digest) &&
      digest == undo.digest)
    return true;  // written whole
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(region.begin(), region.end(), undo.newHead.begin(), undo.newHead.end()).first -
      region.begin());
  if (same == regionSize) return regionSize < newLength;
  // Part of the new bytes, further than the record keeps them: nothing to
  // tell them by but their length.
  if (same == undo.newHead.size() && undo.newHead.size() < newLength &&
      (regionSize < newLength || regionSize <= oldLength))
    return true;
  return regionSize <= oldLength && region.substr(same) == undo.oldTail.substr(same, regionSize - same);
}

bool IsRecord(std::string_view note) {
  Undo undo;
  return ParseRecord(note, undo);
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
  if (!SetFileNote(fd, RecordOf(fd, true, size, {}, bytes))) return Growth::kUnsupported;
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
  if (!SetFileNote(fd, RecordOf(fd, false, keep, oldTail, bytes))) return Growth::kUnsupported;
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

std::string TailRecordFor(int fd, off_t keep, std::string_view oldTail, std::string_view bytes) {
  return RecordOf(fd, false, keep, oldTail, bytes);
}

SettledFile SettleInterruptedGrowth(int fd, std::string_view name, uid_t user) {
  SettledFile settled;
  settled.note = ReadFileNote(fd);
  Undo undo;
  if (!settled.note || !ParseRecord(*settled.note, undo)) return settled;
  const std::string file = name.empty() ? std::string("a data file") : std::string(name);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    settled.ok = false;
  } else if (!IsOwnPlainFile(st, user)) {
    // Anyone who may write the file may put a record on it: one on a file of
    // someone else's is not ours to act on.
    settled.ok = false;
    settled.refused = true;
    SayOnce(file + ": carries a record of a stopped change, but is not this user's own file; left alone");
  } else {
    const off_t size = st.st_size;
    const std::size_t regionSize = size >= undo.keep ? static_cast<std::size_t>(size - undo.keep) : 0;
    std::string region(std::min(regionSize, std::max(undo.oldTail.size(), kNewBytesInRecord)), '\0');
    const bool judged = size >= undo.keep && !undo.legacy;
    const bool read = judged && ReadFileAt(fd, region.data(), region.size(), undo.keep) ==
                                    static_cast<ssize_t>(region.size());
    if (judged && !read) {
      settled.ok = false;  // unreadable: judged at the next access
    } else if (read && undo.inode == static_cast<unsigned long long>(st.st_ino) &&
               LeftByTheChange(fd, region, regionSize, undo)) {
      settled.changed = true;
      // A growth cut short goes back to the old end; a replaced tail, written
      // whole or not, to the old tail the record vouches for.
      if (undo.grow)
        settled.ok = size >= undo.newSize || CutBack(fd, undo.keep);
      else
        settled.ok = PutTailBack(fd, undo.keep, undo.oldTail);
    } else {
      Say(file +
          ": a change a stopped command left was not undone: the file has changed since; kept as it is");
    }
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
  return fd && SettleInterruptedGrowth(fd.get(), path).ok;
}
