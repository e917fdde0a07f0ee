// fcInfo and fcWrite on one data file.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/atomic_replace.h"
#include "base/file_io.h"
#include "base/grow_in_place.h"
#include "base/step_hook.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_lines.h"
#include "plugins/format/textstore/core/text_read.h"
#include "plugins/format/textstore/core/text_store.h"
#include "plugins/format/textstore/core/text_write.h"

namespace textstore {

namespace {

constexpr std::size_t kChunk = 1 << 20;

// The lines a whole write puts before the bars: as many as the layout skips,
// so that the readers take the first bar for one. The first is the header
// when the layout asks for one; the others are the file's own lines in those
// places (the readers never took them for bars: a comment, an older header),
// and header lines where the file has none. A file's line goes back as text
// mode writes it, whole: a piece of a longer line gives way to a header line,
// whose LF would otherwise make an entry of its own.
std::string ProtectedLines(const std::string& path, int folderFd, const TextLayout& layout,
                           const LineFormatter& fmt) {
  const std::size_t skip = layout.skip_line;
  std::string head;
  std::size_t at = 0;
  if (skip > 0 && layout.add_header) {
    fmt.AppendHeader(head);
    at = 1;
  }
  if (at == skip) return head;
  const OpenedDataFile file = OpenDataFileToChange(path, folderFd);
  std::optional<LineReader> reader;
  if (file.fd) reader.emplace(file.fd.get(), 0, 64 * 1024);
  LineEntry e;
  for (std::size_t k = 0; reader && k < at; ++k)
    if (!reader->Next(e)) reader.reset();
  for (; at < skip; ++at) {
    if (!reader || !reader->Next(e)) {
      reader.reset();
      fmt.AppendHeader(head);
    } else if (e.piece.back() != '\n' && e.piece.size() >= kMaxPiece) {
      fmt.AppendHeader(head);
    } else {
      for (char c : e.piece) {
        if (c == '\n') head += '\r';
        head += c;
      }
      if (e.piece.back() != '\n') head += "\r\n";
    }
  }
  return head;
}

// Streams the protected lines and then the lines of bars [0, count) in 1 MB
// pieces, noting the file as written in text mode when every piece is (a
// ticker in the lines may hold an LF of its own).
bool WriteBarLines(std::FILE* out, const TextLayout& layout, std::string_view ticker, std::string_view head,
                   const TBarSeries& bars, std::int32_t count) {
  LineFormatter fmt(layout, ticker, true);
  std::unique_ptr<char[]> buf(new char[kChunk + fmt.MaxLine()]);
  char* const begin = buf.get();
  bool clean = TextModeClean(head);
  if (!PutBytes(out, head)) return false;
  auto put = [&](char* end) {
    // A piece ends with an LF or at the end: no CR LF is split between two.
    const std::string_view piece(begin, static_cast<std::size_t>(end - begin));
    clean = clean && TextModeClean(piece);
    return PutBytes(out, piece);
  };
  char* p = begin;
  for (std::int32_t i = 0; i < count; ++i) {
    if (p - begin >= static_cast<long>(kChunk)) {
      if (!put(p)) return false;
      p = begin;
    }
    p = fmt.PutBar(bars, i, p);
  }
  return put(p) && (!clean || MarkTextModeClean(out));
}

}  // namespace

TextStoredRange WithCloses(TextStoredRange r, float last, float previous) {
  r.hasLastValues = true;
  r.lastClose = last;
  r.changePercent = previous == 0 ? 0.0f : (last - previous) / previous * 100.0f;
  return r;
}

bool ReplaceDataFile(const std::string& path, const std::function<bool(std::FILE*)>& writer) {
  if (IsSymbolicLink(path)) return false;
  StagedReplace work;
  Step("replace:write");
  if (!work.Stage(path, writer, nullptr, 0666)) return false;
  Step("replace:rename");
  return work.Commit();
}

bool TextModeClean(std::string_view bytes) {
  for (std::size_t at = 0;;) {
    const void* hit = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    if (!hit) return true;
    const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    if (lf == 0 || bytes[lf - 1] != '\r') return false;
    at = lf + 1;
  }
}

std::string TextModeCleanNote(const struct stat& info) {
  return "crlf " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

std::string TextModeCleanNote(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return TextModeCleanNote(st);
}

bool KnownTextModeClean(const std::optional<std::string>& note, const struct stat& info) {
  return note && !note->empty() && *note == TextModeCleanNote(info);
}

bool MarkTextModeClean(std::FILE* out) {
  if (std::fflush(out) != 0) return false;
  const std::string note = TextModeCleanNote(fileno(out));
  if (!note.empty()) (void)SetFileNote(fileno(out), note);  // without it, the next merge looks again
  return true;
}

bool PutBytes(std::FILE* out, std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

TextStoredRange InfoOfFile(const std::string& path, const TextLayout& layout, int folderFd) {
  TextStoredRange r;
  struct stat info {};
  FileHandle fd = OpenDataFileIn(folderFd, path, false, &info);
  if (fd && CarriesRecord(fd.get())) {
    // A merge a killed process left: undone first, then read afresh.
    fd = FileHandle();
    (void)FinishInterruptedGrowth(path);  // one that cannot be undone is read as it is
    fd = OpenDataFileIn(folderFd, path, false, &info);
  }
  if (!fd) return r;
  const off_t size = info.st_size;
  bool failed = false;
  const std::string small = ReadSmallFile(fd.get(), size, failed);
  const FileBytes file(fd.get(), small);
  const FileHead head = ReadFileHead(file, size, layout.skip_line);
  if (failed || head.failed || head.entries <= layout.skip_line) return r;
  // The last entry that is not blank, and the one before it, as long as they
  // lie behind the skipped ones.
  ReverseLineReader tail(file, size);
  LineEntry e;
  bool found = false;
  while (!found && tail.Prev(e) && e.offset >= head.firstData) found = !IsBlankLine(e.text);
  if (!found) return r;
  r.first = TruncDateTimeToSecond(LineDateTime(head.text, layout));
  r.last = TruncDateTimeToSecond(LineDateTime(e.text, layout));
  const float last = LineClose(e.text, layout);
  float previous = 0;
  if (tail.Prev(e) && e.offset >= head.firstData) previous = LineClose(e.text, layout);
  return WithCloses(r, last, previous);
}

bool WriteBarsFile(const std::string& path, const TextLayout& layout, std::string_view ticker,
                   const TBarSeries* bars, int folderFd) {
  if (!bars || (bars->Count >= 1 && !HasBars(bars)) || path.empty()) return false;
  const std::int32_t count = std::max<std::int32_t>(bars->Count, 0);
  const std::string head = ProtectedLines(path, folderFd, layout, LineFormatter(layout, ticker, true));
  return ReplaceDataFile(
      path, [&](std::FILE* out) { return WriteBarLines(out, layout, ticker, head, *bars, count); });
}

}  // namespace textstore
