// Growing a file in place so that a killed process leaves it either as it
// was or grown whole. Before the new bytes go behind the old end, a record of
// the old and the new length is put on the file itself (an extended
// attribute, which the file keeps through renames); the next access to the
// file cuts back a growth that never finished and drops the record.
//
// Replacing a short tail of a file in place the same way: the record then
// carries the bytes it replaces, so that the next access can put them back.
//
// A record also names the file's inode and keeps the first new bytes: it is
// acted on only while the bytes from its start are what the change itself
// may have left. A line another program appended since, or a close the user
// corrected, is kept, and the record dropped with a word (change_record.h).
// Nor is a record acted on that lies on a file of someone else's: anyone who
// may write a file may put one there.
//
// The same attribute carries, between writes, a short note of the store's
// own (ReadFileNote/SetFileNote), which the growth record replaces while it
// lasts.
#ifndef MIRABAR_BASE_GROW_IN_PLACE_H
#define MIRABAR_BASE_GROW_IN_PLACE_H

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The note on the open file, if any (none also where the file system keeps
// no attributes).
std::optional<std::string> ReadFileNote(int fd);
// False where the file system keeps no attributes or refuses this one.
[[nodiscard]] bool SetFileNote(int fd, std::string_view note);
void DropFileNote(int fd);

enum class Growth {
  kGrown,        // every byte written and flushed (grown, or its tail replaced)
  kFailed,       // a write failed (disk full, EFBIG): cut back, the file as it was
  kUnsupported,  // the record could not be put on the file: nothing written
};
// Writes bytes at `size`, the file's current end. The caller must hold the
// file against other writers (the folder lock). noteAfter gives the note the
// file keeps once grown (empty: none).
[[nodiscard]] Growth GrowInPlace(int fd, off_t size, std::string_view bytes,
                                 const std::function<std::string(int fd)>& noteAfter);

// The longest tail ReplaceTail takes: its record must fit in one attribute,
// which most file systems keep within one block.
constexpr std::size_t kMaxTailInPlace = 2048;

// Replaces the bytes from `keep` to the end (oldTail, as the file holds them)
// with `bytes`, cutting the file where they end. The record, with oldTail in
// it, is flushed before a stored byte changes. A write that fails puts the old
// tail back. kUnsupported, with nothing changed, for a longer tail, a file not
// open for writing, or a record the file system refuses.
[[nodiscard]] Growth ReplaceTail(int fd, off_t keep, std::string_view oldTail, std::string_view bytes,
                                 const std::function<std::string(int fd)>& noteAfter);

// What a killed GrowInPlace or ReplaceTail left, undone: a replaced tail goes
// back to the old bytes, written whole or not; a growth cut short goes back
// to the old length, one grown whole is kept. A file changed since by someone
// else (another inode, bytes the change did not write, longer than the change
// could make it), or a record of an older build, which cannot be checked, is
// kept as it is. The record is dropped either way. False when a record was
// found that could not be acted on (the file cannot be written, or it is not
// the user's own); true otherwise.
[[nodiscard]] bool FinishInterruptedGrowth(int fd);
// The same, telling the caller what it would otherwise ask the file again;
// name: the file as the messages name it; user: whose files records are
// acted on.
struct SettledFile {
  bool ok = true;                   // as FinishInterruptedGrowth
  bool changed = false;             // a record was acted on: the file's size and times moved
  bool refused = false;             // a record on a file not the user's own, left alone
  std::optional<std::string> note;  // the store's note the file keeps, if any
};
[[nodiscard]] SettledFile SettleInterruptedGrowth(int fd, std::string_view name = {},
                                                  uid_t user = ::geteuid());
// The record ReplaceTail puts on the file before it writes: what a process
// killed in the middle leaves.
std::string TailRecordFor(int fd, off_t keep, std::string_view oldTail, std::string_view bytes);
// The same by path, opening the file only when it carries a record. A
// symbolic link is never followed.
[[nodiscard]] bool FinishInterruptedGrowth(const std::string& path);
// Whether the open file carries a record of a growth or a replaced tail:
// what a reader that has the file open already asks before it acts by path.
bool CarriesRecord(int fd);

#endif
