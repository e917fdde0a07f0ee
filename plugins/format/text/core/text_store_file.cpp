// fcInfo, fcRead and fcWrite on one data file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "atomic_replace.h"
#include "date_helpers.h"
#include "mbapi_helpers.h"
#include "text_lines.h"
#include "text_read.h"
#include "text_store.h"
#include "text_write.h"

namespace {

constexpr std::size_t kChunk = 1 << 20;

// Streams the lines of bars [0, count) in 1 MB pieces.
bool WriteBarLines(std::FILE* out, const TTextLayout& layout, std::string_view ticker,
                   const TBarSeries& bars, std::int32_t count) {
  LineFormatter fmt(layout, ticker, true);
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

void CopyBars(const TBarSeries& from, std::int32_t n, TBarSeries& to, std::size_t at) {
  auto copy = [n, at](auto* dst, const auto* src) { std::memcpy(dst + at, src, n * sizeof *src); };
  copy(to.Date, from.Date);
  copy(to.Open, from.Open);
  copy(to.High, from.High);
  copy(to.Low, from.Low);
  copy(to.Close, from.Close);
  copy(to.Volume, from.Volume);
  copy(to.OpenInt, from.OpenInt);
}

}  // namespace

StoredRange WithCloses(StoredRange r, float last, float previous) {
  r.hasLastValues = true;
  r.lastClose = last;
  r.changePercent = previous == 0 ? 0.0f : (last - previous) / previous * 100.0f;
  return r;
}

bool PutBytes(std::FILE* out, std::string_view bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

StoredRange InfoOfFile(const std::string& path, const TTextLayout& layout) {
  StoredRange r;
  FileHandle fd = OpenForReading(path);
  if (!fd) return r;
  const off_t size = FileSize(fd.get());
  const FileHead head = ReadFileHead(fd.get(), size, layout.skip_line);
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
  if (tail.Prev(e) && e.offset >= head.firstData) previous = LineClose(e.text, layout);
  return WithCloses(r, last, previous);
}

TBarSeries* ReadBarsFile(const std::string& path, const TTextLayout& layout) {
  FileHandle fd = OpenForReading(path);
  if (!fd) return nullptr;
  // First pass: how many entries are left once the trailing blank ones go.
  std::size_t total = 0, kept = 0;
  {
    LineReader reader(fd.get());
    LineEntry e;
    while (reader.Next(e)) {
      ++total;
      if (!IsBlankLine(e.text)) kept = total;
    }
    if (reader.failed() || total == 0 || kept < layout.skip_line) return nullptr;
  }
  const std::size_t count = kept - layout.skip_line;
  if (count > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  BarSeriesPtr bars(NewBarSeriesToFill(static_cast<std::int32_t>(count)));
  LineReader reader(fd.get());
  LineEntry e;
  for (std::size_t k = 0; k < layout.skip_line; ++k)
    if (!reader.Next(e)) return nullptr;
  // Bars are read into a small block that stays in the cache and copied on
  // in whole pieces: stores spread over seven long columns cost more than
  // the parsing.
  constexpr std::int32_t kBlock = 2048;
  BarSeriesPtr block(NewBarSeriesToFill(kBlock));
  for (std::size_t done = 0; done < count;) {
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(kBlock, count - done));
    for (std::int32_t k = 0; k < n; ++k) {
      if (!reader.Next(e)) return nullptr;  // the file shrank under us
      BarFromLine(e.text, layout, *block, k);
    }
    CopyBars(*block, n, *bars, done);
    done += static_cast<std::size_t>(n);
  }
  return bars.release();
}

bool WriteBarsFile(const std::string& path, const TTextLayout& layout, std::string_view ticker,
                   const TBarSeries* bars) {
  if (!bars || (bars->Count >= 1 && !HasBars(bars)) || path.empty()) return false;
  const std::int32_t count = std::max<std::int32_t>(bars->Count, 0);
  return AtomicReplace(path, [&](std::FILE* out) {
    return WriteBarLines(out, layout, ticker, *bars, count);
  });
}
