/*
 * Reads bars for the text-file source out of per-ticker text files. TextFileSource fills the hooks
 * of LocalFileSource. It supplies the spec, picks the data extension from the folder's layout, and
 * reads a file through ReadBars. ReadBars needs the folder's layout file, reads the layout and
 * hands the file to ReadTextTail. ReadTextTail walks the file's lines backwards from the end and
 * stops at the skipped head lines. It lets CountTail decide how many of those lines the start
 * bound keeps, puts them back in file order, and cuts them at the end bound. It then parses each
 * line into a host bar series and copies the bars out.
 */
#include "plugins/source/textfiles/core/text_source.h"

#include <algorithm>

#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_layout.h"
#include "plugins/format/textstore/core/text_lines.h"
#include "plugins/format/textstore/core/text_read.h"

namespace textfiles {

using localframe::Bounds;
using localframe::DataFile;

namespace {

sourcecommon::SourceSpec TextSpec() {
  sourcecommon::SourceSpec spec;
  spec.name = "Text/CSV files";
  spec.platforms = {"History"};
  // Takes every number from tfTiks to tfHour4 inclusive as an offered time frame.
  for (std::uint8_t tf = tfTiks; tf <= tfHour4; ++tf) spec.timeFrames.push_back(tf);
  spec.hasSettings = true;
  spec.canListTickers = true;
  return spec;
}

}  // namespace

TextFileSource::TextFileSource(std::string baseDir) : LocalFileSource(std::move(baseDir), TextSpec()) {}

std::string TextFileSource::DataExtension(const std::string& folder) const {
  return textstore::DataFileExtension(folder);
}

std::optional<std::vector<sourcecommon::Bar>> TextFileSource::ReadBars(const DataFile& file,
                                                                       const Bounds& bounds) const {
  // A folder that was never set up, or whose layout file cannot be read, has
  // no layout to read its files by.
  if (!textstore::HasLayoutFile(file.folder)) return std::nullopt;
  // The layout file can exist and still fail to read, so both checks are needed.
  const std::optional<textstore::TextLayout> layout = textstore::ReadFolderLayout(file.folder);
  if (!layout) return std::nullopt;
  return ReadTextTail(file.path, *layout, bounds);
}

std::optional<std::vector<sourcecommon::Bar>> ReadTextTail(const std::string& path,
                                                           const textstore::TextLayout& layout,
                                                           const Bounds& bounds) {
  using namespace textstore;
  FileHandle fd = OpenForReading(path);
  if (!fd) return std::nullopt;
  const off_t size = FileSize(fd.get());
  // An empty file, or one whose size cannot be read, gives nothing rather than an empty list.
  if (size <= 0) return std::nullopt;
  // head.firstData is the offset of the first line after the skipped lines; backward reading must
  // not pass it.
  const FileHead head = ReadFileHead(fd.get(), size, layout.skip_line);
  if (head.failed) return std::nullopt;

  // Back over the blank lines at the end, then over the tail of the request,
  // never into the skipped lines.
  ReverseLineReader tail(fd.get(), size);
  LineEntry e;
  // Trailing blank lines are skipped so that the first line handed to CountTail is the last data
  // line.
  bool more = tail.Prev(e);
  while (more && IsBlankLine(e.text)) more = tail.Prev(e);
  std::vector<std::string> lines;  // last first
  std::vector<TDateTime> dates;
  // Each call of the callback yields one earlier line's date and records its text. It returns
  // false when the lines run out or reach the skipped head.
  const std::size_t count = localframe::CountTail(
      [&](TDateTime& d) {
        if (!more || e.offset < head.firstData) return false;
        d = LineDateTime(e.text, layout);
        lines.emplace_back(e.text);
        dates.push_back(d);
        more = tail.Prev(e);
        return true;
      },
      bounds.start);
  // A read error anywhere in the walk gives nothing, not the lines read so far.
  if (tail.failed()) return std::nullopt;
  // The callback may have collected more lines than CountTail kept, so only the counted ones stay.
  lines.resize(count);
  dates.resize(count);
  // The lines were collected last-first. Reversing them gives file order, so index 0 is the oldest
  // kept line.
  std::reverse(lines.begin(), lines.end());
  std::reverse(dates.begin(), dates.end());

  std::size_t taken = count;
  // An end of 0 means no end bound. Otherwise only the leading lines dated before the day after
  // the end are kept.
  if (bounds.end != 0) {
    taken = 0;
    while (taken < count && localframe::BeforeDayAfter(dates[taken], bounds.end)) ++taken;
    if (taken == 0) return std::nullopt;
  }
  std::vector<sourcecommon::Bar> bars;
  // Only an unbounded request can get here with zero lines, and it gets an empty list, not
  // nothing.
  if (taken == 0) return bars;
  // The host series is used only so BarFromLine can parse into it. Each bar is copied out and the
  // series is released on return.
  BarSeriesPtr series(NewBarSeries(static_cast<std::int32_t>(taken)));
  bars.reserve(taken);
  for (std::size_t i = 0; i < taken; ++i) {
    const auto k = static_cast<std::int32_t>(i);
    BarFromLine(lines[i], layout, *series, k);
    bars.push_back({series->Date[k], series->Open[k], series->High[k], series->Low[k], series->Close[k],
                    series->Volume[k], series->OpenInt[k]});
  }
  return bars;
}

}  // namespace textfiles
