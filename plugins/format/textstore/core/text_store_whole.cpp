/*
 * Reads, summarises and merges a data file the plain way: every line is loaded into a LineList and
 * each step works on the whole list. Reading and summarising both drop trailing blank lines and
 * count bars from the layout's skip_line. A merge builds the complete new file in memory, keeping
 * old lines as text mode writes them, and hands the bytes to ReplaceDataFile.
 */
#include "plugins/format/textstore/core/text_store_whole.h"

#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_lines.h"
#include "plugins/format/textstore/core/text_read.h"
#include "plugins/format/textstore/core/text_write.h"

namespace textstore {

namespace {

// Text mode: each LF goes out as CR LF.
void AppendTextMode(std::string& out, std::string_view piece) {
  for (char c : piece) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

}  // namespace

TextStoredRange WholeInfoOfFile(const std::string& path, const TextLayout& layout) {
  std::optional<LineList> lines = LoadLines(path);
  if (!lines) return {};
  const std::size_t begin = std::min<std::size_t>(layout.skip_line, lines->size());
  if (begin == lines->size()) return {};
  // The first date comes from the first line behind the skipped ones, read before trailing blanks
  // are dropped.
  const TDateTime first = TruncDateTimeToSecond(LineDateTime(lines->text(begin), layout));
  DropTrailingBlankLines(*lines);
  if (lines->size() <= begin) return {};
  const std::size_t last = lines->size() - 1;
  TextStoredRange r;
  r.first = first;
  r.last = TruncDateTimeToSecond(LineDateTime(lines->text(last), layout));
  // The close before the last counts only when it lies behind the skipped lines; otherwise
  // previous is 0, which WithCloses turns into a change of 0.
  const float previous = last > begin ? LineClose(lines->text(last - 1), layout) : 0.0f;
  return WithCloses(r, LineClose(lines->text(last), layout), previous);
}

BarSeriesPtr WholeReadBarsFile(const std::string& path, const TextLayout& layout) {
  std::optional<LineList> lines = LoadLines(path);
  if (!lines || lines->empty()) return nullptr;
  DropTrailingBlankLines(*lines);
  // A file of exactly skip_line lines gives a series of zero bars; fewer lines give none.
  if (lines->size() < layout.skip_line) return nullptr;
  const std::size_t count = lines->size() - layout.skip_line;
  BarSeriesPtr bars(NewBarSeriesToFill(static_cast<std::int32_t>(count)));
  for (std::size_t i = 0; i < count; ++i)
    BarFromLine(lines->text(layout.skip_line + i), layout, *bars, static_cast<std::int32_t>(i));
  return bars;
}

std::optional<std::string> WholeAppendBytes(const std::string& path, const TextLayout& layout,
                                            std::string_view ticker, const TBarSeries* bars) {
  if (!HasBars(bars)) return std::nullopt;
  const OpenedDataFile file = OpenDataFileToChange(path, AT_FDCWD);
  if (!file.fd) return std::nullopt;
  std::optional<LineList> lines = LoadLines(file.fd.get());
  // An empty file yields no bytes, so nothing is written.
  if (!lines || lines->empty()) return std::nullopt;
  DropTrailingBlankLines(*lines);
  const TDateTime t0 = RoundDateTimeToSecond(bars->Date[0]);
  // From the end back, old lines are dropped while ReplacedBy holds for their date against the
  // first new bar's rounded date. The skipped lines are never taken.
  while (lines->size() > layout.skip_line) {
    if (!ReplacedBy(LineDateTime(lines->text(lines->size() - 1), layout), t0)) break;
    lines->pop_back();
  }
  std::string out;
  for (std::size_t i = 0; i < lines->size(); ++i) AppendTextMode(out, lines->piece(i));
  // A last line without an LF gets CR LF, so the first bar starts a line of its own.
  if (!lines->empty() && lines->piece(lines->size() - 1).back() != '\n') out += "\r\n";
  LineFormatter fmt(layout, ticker, true);
  // A file shorter than skip_line is padded with header lines, so the first bar lands behind the
  // skipped ones.
  for (std::size_t k = lines->size(); k < layout.skip_line; ++k) fmt.AppendHeader(out);
  for (std::int32_t i = 0; i < bars->Count; ++i) fmt.AppendBar(*bars, i, out);
  return out;
}

bool WholeAppendBarsFile(const std::string& path, const TextLayout& layout, std::string_view ticker,
                         const TBarSeries* bars) {
  std::optional<std::string> bytes = WholeAppendBytes(path, layout, ticker, bars);
  return bytes && ReplaceDataFile(path, [&](std::FILE* out) { return PutBytes(out, *bytes); });
}

}  // namespace textstore
