// The commands of the text/CSV store: one text file per ticker in a data
// folder, laid out as the folder's "_format_.ini" says. Every command reads the
// layout and the data file afresh and keeps nothing between calls. None takes
// a lock: the plug-in serialises the commands that touch data files.
//
// The file-level functions read only what they need: fcInfo the head and the
// tail of the file, fcAppend the head and the stored lines it replaces (the
// rest is copied unparsed), fcRead one line at a time. Their results and files
// are byte for byte those of the whole-file way (text_store_whole.h).
#ifndef MIRABAR_TEXTFMT_TEXT_STORE_H
#define MIRABAR_TEXTFMT_TEXT_STORE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "mbapi.h"
#include "mbapi_helpers.h"
#include "text_layout.h"

namespace textfmt {

// What fcInfo reports. hasLastValues: a TLastValues block goes out.
struct StoredRange {
  TDateTime first = 0, last = 0;
  bool hasLastValues = false;
  float lastClose = 0, changePercent = 0;
  bool operator==(const StoredRange&) const = default;
};

// "<dir>/<file-name form of ticker><ext>"; empty when dir or ticker is empty.
// The file-name form has no '/', so the path never leaves the folder.
std::string DataFilePath(std::string_view dir, std::string_view ticker, std::string_view ext);

// ---- one data file under a given layout
StoredRange InfoOfFile(const std::string& path, const TextLayout& layout);
// How fcRead shares a long file out: a part of at least barsPerPart bars per
// thread, at most maxParts threads (and no more than the machine has).
struct ReadSplit {
  std::size_t barsPerPart = 1 << 16;
  std::size_t maxParts = 4;
};
// Null when nothing is stored (no file, no line, fewer lines than skip_line).
BarSeriesPtr ReadBarsFile(const std::string& path, const TextLayout& layout,
                          ReadSplit split = ReadSplit{});
// Replaces the file by the bars (a header first when the layout asks); a series
// of 0 bars leaves only the header, or nothing. False when nothing was written.
bool WriteBarsFile(const std::string& path, const TextLayout& layout, std::string_view ticker,
                   const TBarSeries* bars);
// Merges: stored lines from the first new bar's date-time on are replaced by
// the new ones. False when nothing was written (no bars, no file, no line).
// When every stored byte stays (nothing replaced, or the replaced lines come
// back the same), the new lines are written behind the old end in place and
// the file is cut back to its old length if that fails; otherwise the whole
// file is replaced through a temporary file.
bool AppendBarsFile(const std::string& path, const TextLayout& layout,
                    std::string_view ticker, const TBarSeries* bars);

// ---- the commands on a folder. fcWrite in a folder without settings file
// puts the header line first: that folder skips one line when it reads.
void StoreRename(std::string_view dir, std::string_view ticker, std::string_view newTicker);
void StoreDelete(std::string_view dir, std::string_view ticker);
StoredRange StoreInfo(std::string_view dir, std::string_view ticker);
std::vector<std::string> StoreTickers(std::string_view dir);
bool StoreAppend(std::string_view dir, std::string_view ticker, const TBarSeries* bars);
bool StoreWrite(std::string_view dir, std::string_view ticker, const TBarSeries* bars);
BarSeriesPtr StoreRead(std::string_view dir, std::string_view ticker);

// Shared with the whole-file way: the two closes of fcInfo as last values.
StoredRange WithCloses(StoredRange r, float last, float previous);
// Whether a stored line dated d goes when the first new bar is dated t0: from
// t0 on, or less than 0.0001 day (8.64 s) before it.
bool ReplacedBy(TDateTime d, TDateTime t0);
// Writes all of bytes; false on a short write.
bool PutBytes(std::FILE* out, std::string_view bytes);

}  // namespace textfmt

#endif
