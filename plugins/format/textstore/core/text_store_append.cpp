// fcAppend on one data file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/grow_in_place.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_lines.h"
#include "plugins/format/textstore/core/text_read.h"
#include "plugins/format/textstore/core/text_store.h"
#include "plugins/format/textstore/core/text_write.h"

namespace textstore {

namespace {

constexpr std::size_t kChunk = 1 << 20;

// Walks the first `length` bytes of the file in 1 MB pieces; fn(piece, byte
// before the piece) returns false to stop. False on a read error or a stop.
// Bytes the file's reader holds already are not read again.
template <class Fn>
bool ForEachPiece(const FileBytes& file, off_t length, Fn&& fn) {
  if (length <= static_cast<off_t>(file.start.size())) return fn(file.start.substr(0, length), '\0');
  const int fd = file.fd;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  char prev = 0;
  for (off_t at = 0; at < length;) {
    const std::size_t n = static_cast<std::size_t>(std::min<off_t>(kChunk, length - at));
    if (!ReadExactly(fd, buf.get(), n, at) || !fn(std::string_view(buf.get(), n), prev)) return false;
    prev = buf[n - 1];
    at += static_cast<off_t>(n);
  }
  return true;
}

// Calls out(run) for the runs between LFs that no CR precedes, and out("\r")
// in front of each such LF: the bytes as text mode reads and writes them back.
template <class Out>
bool TextModePiece(std::string_view piece, char prev, Out&& out) {
  std::size_t from = 0, at = 0;
  while (const void* hit = std::memchr(piece.data() + at, '\n', piece.size() - at)) {
    const std::size_t lf = static_cast<const char*>(hit) - piece.data();
    if ((lf == 0 ? prev : piece[lf - 1]) != '\r') {
      if (!out(piece.substr(from, lf - from)) || !out("\r")) return false;
      from = lf;
    }
    at = lf + 1;
  }
  return out(piece.substr(from));
}

// True when text mode would write the first `length` bytes back unchanged:
// the walk of each piece must get to its end in one run, with no CR to add.
bool KeepsItsBytes(const FileBytes& file, off_t length) {
  return ForEachPiece(file, length, [](std::string_view piece, char prev) {
    return TextModePiece(piece, prev, [&piece](std::string_view run) {
      return run.data() + run.size() == piece.data() + piece.size();
    });
  });
}

bool CopyTextMode(const FileBytes& file, off_t length, std::FILE* out) {
  return ForEachPiece(file, length, [out](std::string_view piece, char prev) {
    return TextModePiece(piece, prev, [out](std::string_view run) { return PutBytes(out, run); });
  });
}

// What a merge writes behind the kept lines: an LF for a last kept line that
// lacks one, `headers` header lines, then the new lines.
std::string NewBytes(const FileBytes& file, off_t keep, std::size_t headers, const TextLayout& layout,
                     std::string_view ticker, const TBarSeries& bars) {
  std::string out;
  char last = '\n';
  if (keep > 0 && file.ReadAt(&last, 1, keep - 1) != 1) return {};
  if (last != '\n') out = "\r\n";
  LineFormatter fmt(layout, ticker, true);
  for (std::size_t k = 0; k < headers; ++k) fmt.AppendHeader(out);
  for (std::int32_t i = 0; i < bars.Count; ++i) fmt.AppendBar(bars, i, out);
  return out;
}

// The merge leaves the kept bytes where they are when they need no line ends
// mended. The new bytes often repeat the stored ones they replace for a while
// (the answer starts some days back, and only the last bar, stored while it
// was still forming, has changed): that common start stays as it is. When the
// rest of the stored bytes is empty, only the rest of the new ones goes behind
// the old end, through GrowInPlace: a kill leaves the old bytes or all of
// them. When it is short, it is replaced through ReplaceTail, which a kill
// leaves old or new as well. Either way only the tail is read and written.
// False when the file is to be replaced instead (nothing changed). staysClean:
// whether the new bytes keep the file as text mode writes it; knownClean:
// whether the file's note says so of the stored bytes.
bool MergeInPlace(const FileBytes& file, off_t keep, off_t size, std::string_view added, bool staysClean,
                  bool knownClean) {
  const int fd = file.fd;
  const std::size_t tail = static_cast<std::size_t>(size - keep);
  // What the new bytes cannot cover has to go into the undo record.
  if (tail > added.size() + kMaxTailInPlace) return false;
  std::string stored(tail, '\0');
  if (file.ReadAt(stored.data(), tail, keep) != static_cast<ssize_t>(tail) ||
      !(knownClean || KeepsItsBytes(file, keep)))
    return false;
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(stored.begin(), stored.end(), added.begin(), added.end()).first - stored.begin());
  const std::string_view changed = std::string_view(stored).substr(same);
  if (changed.size() > kMaxTailInPlace) return false;
  const auto noteAfter = [staysClean](int written) {
    return staysClean ? TextModeCleanNote(written) : std::string();
  };
  added.remove_prefix(same);
  if (changed.empty() && added.empty()) return true;  // the answer repeats what is stored
  if (changed.empty()) return GrowInPlace(fd, size, added, noteAfter) == Growth::kGrown;
  return ReplaceTail(fd, keep + static_cast<off_t>(same), changed, added, noteAfter) == Growth::kGrown;
}

}  // namespace

bool ReplacedBy(TDateTime d, TDateTime t0) { return d >= t0 || std::fabs(d - t0) < 0.0001; }

OpenedDataFile OpenDataFileToChange(const std::string& path, int folderFd) {
  OpenedDataFile f;
  // Never through a symbolic link: it could lead out of the folder.
  f.fd = OpenDataFileIn(folderFd, path, true, &f.info);
  if (!f.fd) return f;
  SettledFile settled = SettleInterruptedGrowth(f.fd.get(), path);
  if (!settled.ok || (settled.changed && ::fstat(f.fd.get(), &f.info) != 0)) f.fd = FileHandle();
  f.note = std::move(settled.note);
  return f;
}

bool AppendBarsFile(const std::string& path, const TextLayout& layout, std::string_view ticker,
                    const TBarSeries* bars, int folderFd) {
  if (!HasBars(bars) || path.empty()) return false;
  const OpenedDataFile opened = OpenDataFileToChange(path, folderFd);
  if (!opened.fd) return false;
  const FileHandle& fd = opened.fd;
  const struct stat& info = opened.info;
  const off_t size = info.st_size;
  bool failed = false;
  const std::string small = ReadSmallFile(fd.get(), size, failed);
  const FileBytes file(fd.get(), small);
  const FileHead head = ReadFileHead(file, size, layout.skip_line);
  if (failed || head.failed || head.entries == 0) return false;
  // Back over the trailing blank entries, then over the stored lines that the
  // new ones replace, never into the skipped ones. keep: where the kept end.
  const TDateTime t0 = RoundDateTimeToSecond(bars->Date[0]);
  off_t keep = size;
  ReverseLineReader tail(file, size);
  LineEntry e;
  bool more = tail.Prev(e);
  for (; more && IsBlankLine(e.text); more = tail.Prev(e)) keep = e.offset;
  for (; more && e.offset >= head.firstData && ReplacedBy(LineDateTime(e.text, layout), t0);
       more = tail.Prev(e))
    keep = e.offset;
  if (tail.failed()) return false;
  // The new lines never go where the readers skip: the skipped places that no
  // kept line fills (the file holds fewer, or blank lines only) get header lines.
  const std::size_t skip = layout.skip_line;
  std::size_t kept = head.entries;  // up to skip + 1, all of them when keep lies behind them
  if (keep < head.firstData) {
    const FileHead before = ReadFileHead(file, keep, skip);
    if (before.failed) return false;
    kept = before.entries;
  }
  const std::string added = NewBytes(file, keep, skip > kept ? skip - kept : 0, layout, ticker, *bars);
  if (added.empty()) return false;
  const bool staysClean = TextModeClean(added);
  // A file opened read-only fails the in-place write and is replaced instead.
  const bool knownClean = KnownTextModeClean(opened.note, info);
  if (MergeInPlace(file, keep, size, added, staysClean, knownClean)) return true;
  return ReplaceDataFile(path, [&](std::FILE* out) {
    return CopyTextMode(file, keep, out) && PutBytes(out, added) && (!staysClean || MarkTextModeClean(out));
  });
}

}  // namespace textstore
