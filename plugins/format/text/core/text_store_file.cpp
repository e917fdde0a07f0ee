// fcInfo and fcWrite on one data file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "atomic_replace.h"
#include "date_helpers.h"
#include "mbapi_helpers.h"
#include "text_lines.h"
#include "text_read.h"
#include "text_store.h"
#include "text_write.h"

namespace textfmt {

namespace {

// The buffer is flushed once it holds at least this many bytes.
constexpr std::size_t kChunk = 1 << 20;

// Streams the lines of bars [0, count) in 1 MB pieces.
bool WriteBarLines(std::FILE* out, const TextLayout& layout, std::string_view ticker,
                   const TBarSeries& bars, std::int32_t count) {
  // File form, so every line ends in CR LF.
  LineFormatter fmt(layout, ticker, true);
  // p is below kChunk before each PutBar, so the extra MaxLine bytes leave room for one more line.
  std::unique_ptr<char[]> buf(new char[kChunk + fmt.MaxLine()]);
  char* const begin = buf.get();
  char* p = layout.add_header ? fmt.PutHeader(begin) : begin;
  for (std::int32_t i = 0; i < count; ++i) {
    if (p - begin >= static_cast<long>(kChunk)) {
      if (!PutBytes(out, std::string_view(begin, static_cast<std::size_t>(p - begin)))) return false;
      p = begin;
    }
    p = fmt.PutBar(bars, i, p);
  }
  return PutBytes(out, std::string_view(begin, static_cast<std::size_t>(p - begin)));
}

}  // namespace

StoredRange WithCloses(StoredRange r, float last, float previous) {
  r.hasLastValues = true;
  r.lastClose = last;
  // 105 after 100 gives 5. A previous close of 0, including when no earlier line was found, gives
  // 0.
  r.changePercent = previous == 0 ? 0.0f : (last - previous) / previous * 100.0f;
  return r;
}

bool PutBytes(std::FILE* out, std::string_view bytes) {
  // An empty piece succeeds without calling fwrite.
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

StoredRange InfoOfFile(const std::string& path, const TextLayout& layout) {
  StoredRange r;
  FileHandle fd = OpenForReading(path);
  if (!fd) return r;
  const off_t size = FileSize(fd.get());
  const FileHead head = ReadFileHead(fd.get(), size, layout.skip_line);
  // Entries up to skip_line are only skipped lines, so nothing is stored.
  if (head.failed || head.entries <= layout.skip_line) return r;
  // The last entry that is not blank, and the one before it, as long as they
  // lie behind the skipped ones.
  ReverseLineReader tail(fd.get(), size);
  LineEntry e;
  bool found = false;
  while (!found && tail.Prev(e) && e.offset >= head.firstData) found = !IsBlankLine(e.text);
  if (!found) return r;
  r.first = TruncDateTimeToSecond(LineDateTime(head.text, layout));
  r.last = TruncDateTimeToSecond(LineDateTime(e.text, layout));
  const float last = LineClose(e.text, layout);
  float previous = 0;
  // The close before the last counts only when that line also lies behind the skipped ones.
  if (tail.Prev(e) && e.offset >= head.firstData) previous = LineClose(e.text, layout);
  return WithCloses(r, last, previous);
}

bool WriteBarsFile(const std::string& path, const TextLayout& layout, std::string_view ticker,
                   const TBarSeries* bars) {
  // A Count of 0 or below is clamped to 0, which writes the header alone or an empty file.
  if (!bars || (bars->Count >= 1 && !HasBars(bars)) || path.empty()) return false;
  const std::int32_t count = std::max<std::int32_t>(bars->Count, 0);
  return AtomicReplace(path, [&](std::FILE* out) {
    return WriteBarLines(out, layout, ticker, *bars, count);
  });
}

}  // namespace textfmt
