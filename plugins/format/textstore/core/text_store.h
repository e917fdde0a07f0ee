// The commands of the text/CSV store: one text file per ticker in a data
// folder, laid out as the folder's "_format_.ini" says. Every command reads the
// layout and the data file afresh and keeps nothing between calls.
//
// The commands on a folder hold its lock (base/folder_lock.h) for their whole
// run, exclusive when they change a file: two processes (a cron update and
// the window's schedule) take turns, and a reader never sees a merge half
// done. Whatever moment a process is killed at, the next command finds each
// file with its old content or the old and the new: merges in place go
// through GrowInPlace or ReplaceTail, whose record the next command acts on, and whole
// writes through a work file renamed over the old one. No write goes through
// a symbolic link.
//
// The file-level functions read only what they need: fcInfo the head and the
// tail of the file, fcAppend the head and the stored lines it replaces (the
// rest is copied unparsed, or left in place), fcRead one line at a time.
// Their results and files are byte for byte those of the whole-file way
// (text_store_whole.h).
#ifndef MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_STORE_H
#define MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_STORE_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/file_io.h"
#include "plugin_api/mbapi.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_layout.h"

namespace textstore {

// What fcInfo reports. hasLastValues: a TLastValues block goes out.
struct TextStoredRange {
  TDateTime first = 0, last = 0;
  bool hasLastValues = false;
  float lastClose = 0, changePercent = 0;
  bool operator==(const TextStoredRange&) const = default;
};

// "<dir>/<file-name form of ticker><ext>"; empty when dir or ticker is empty.
// The file-name form has no '/', so the path never leaves the folder.
std::string DataFilePath(std::string_view dir, std::string_view ticker, std::string_view ext);

// ---- one data file under a given layout
// folderFd: the file's folder, open (AT_FDCWD: found by the path alone).
[[nodiscard]] TextStoredRange InfoOfFile(const std::string& path, const TextLayout& layout,
                                         int folderFd = AT_FDCWD);
// How fcRead shares a long file out: a part of at least barsPerPart bars per
// thread, at most maxParts threads (and no more than the machine has).
struct ReadSplit {
  std::size_t barsPerPart = 1 << 16;
  std::size_t maxParts = 4;
};
// Null when nothing is stored (no file, no line, fewer lines than skip_line).
[[nodiscard]] BarSeriesPtr ReadBarsFile(const std::string& path, const TextLayout& layout,
                                        ReadSplit split = ReadSplit{});
// Replaces the file by the bars, behind as many lines as the layout skips: a
// header first when the layout asks, then the file's own lines in the other
// skipped places, header lines where it has none. A series of 0 bars leaves
// those lines alone. False when nothing was written.
// The lines kept come from the file as OpenDataFileToChange opens it.
[[nodiscard]] bool WriteBarsFile(const std::string& path, const TextLayout& layout, std::string_view ticker,
                                 const TBarSeries* bars, int folderFd = AT_FDCWD);
// Merges: stored lines from the first new bar's date-time on are replaced by
// the new ones. Header lines go before them where fewer lines are kept than
// the layout skips. False when nothing was written (no bars, no file, no line).
// When every stored byte stays (nothing replaced, or the replaced lines come
// back the same), the new lines are written behind the old end in place and
// the file is cut back to its old length if that fails; when the replaced
// lines are short (kMaxTailInPlace), they are overwritten in place and put
// back if that fails; otherwise, and whenever kept line ends need mending,
// the whole file is replaced through a temporary file.
[[nodiscard]] bool AppendBarsFile(const std::string& path, const TextLayout& layout, std::string_view ticker,
                                  const TBarSeries* bars, int folderFd = AT_FDCWD);

// ---- the commands on a folder. A folder whose settings file cannot be read
// (ReadFolderLayout) is neither read nor written: its commands report nothing
// stored and change nothing.
void StoreRename(std::string_view dir, std::string_view ticker, std::string_view newTicker);
void StoreDelete(std::string_view dir, std::string_view ticker);
[[nodiscard]] TextStoredRange StoreInfo(std::string_view dir, std::string_view ticker);
[[nodiscard]] std::vector<std::string> StoreTickers(std::string_view dir);
[[nodiscard]] bool StoreAppend(std::string_view dir, std::string_view ticker, const TBarSeries* bars);
[[nodiscard]] bool StoreWrite(std::string_view dir, std::string_view ticker, const TBarSeries* bars);
[[nodiscard]] BarSeriesPtr StoreRead(std::string_view dir, std::string_view ticker);

// Shared with the whole-file way: the two closes of fcInfo as last values.
TextStoredRange WithCloses(TextStoredRange r, float last, float previous);
// Whether a stored line dated d goes when the first new bar is dated t0: from
// t0 on, or less than 0.0001 day (8.64 s) before it.
bool ReplacedBy(TDateTime d, TDateTime t0);
// Writes all of bytes; false on a short write.
[[nodiscard]] bool PutBytes(std::FILE* out, std::string_view bytes);

// ---- what keeps the files whole (text_store_file.cpp)
// Replaces the data file through a work file (base/atomic_replace.h), with
// the kill points of the tests around it. A symbolic link is refused. The new
// file keeps the mode of the user's own file it replaces; in place of another
// user's file, or of none, it gets 0666 less the umask.
[[nodiscard]] bool ReplaceDataFile(const std::string& path, const std::function<bool(std::FILE*)>& writer);
// The data file at path (found from its folder when that is open as
// folderFd) opened for a change of its lines: never through a symbolic link,
// read and write where the file permits, a merge that a killed process left
// settled first. Every writer reads the lines it keeps from here, never by
// path: a name swapped for a link would lend it another file's lines. fd is
// closed when the file cannot be opened or settled.
struct OpenedDataFile {
  FileHandle fd;
  struct stat info {};
  std::optional<std::string> note;  // the store's note the file keeps
};
[[nodiscard]] OpenedDataFile OpenDataFileToChange(const std::string& path, int folderFd);
// Whether text mode would write the bytes back unchanged: every LF has a CR
// before it (a leading LF counts as bare).
bool TextModeClean(std::string_view bytes);
// A file the store wrote whole in text mode carries a note of its size and
// time of change; while both still match, no merge need look at its kept
// lines for bare LFs, which a whole-file merge would mend.
std::string TextModeCleanNote(int fd);
std::string TextModeCleanNote(const struct stat& info);
bool KnownTextModeClean(const std::optional<std::string>& note, const struct stat& info);
// Flushes the stream and notes its file as written in text mode; true also
// where no note can be kept.
[[nodiscard]] bool MarkTextModeClean(std::FILE* out);

}  // namespace textstore

#endif
