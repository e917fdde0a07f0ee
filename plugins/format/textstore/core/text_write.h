// Turning bars into lines of a text data file, under a folder's layout.
#ifndef MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_WRITE_H
#define MIRABAR_PLUGINS_FORMAT_TEXTSTORE_CORE_TEXT_WRITE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin_api/mbapi.h"
#include "plugins/format/textstore/core/text_layout.h"

namespace textstore {

// The date and time texts of a bar, from its date-time rounded to the second;
// empty under a form the layout does not know.
std::string FormatDate(TDateTime x, const TextLayout& layout);
std::string FormatTime(TDateTime x, const TextLayout& layout);
// One line, ending with an LF. Letter N writes `ticker` as given.
std::string FormatBarLine(const TBarSeries& bars, std::int32_t i, const TextLayout& layout,
                          std::string_view ticker);
// The header words of the layout's letters, ending with an LF.
std::string FormatHeaderLine(const TextLayout& layout);

// Builds the lines of one command straight into a buffer. In file form every
// LF goes out as CR LF, as text mode writes it; otherwise the lines are the
// ones above.
class LineFormatter {
 public:
  LineFormatter(const TextLayout& layout, std::string_view ticker, bool fileForm);
  // The most bytes one line can take.
  std::size_t MaxLine() const { return maxLine_; }
  // Write line i (or the header) at p, which has room for MaxLine() bytes,
  // and return its end.
  char* PutBar(const TBarSeries& bars, std::int32_t i, char* p) const;
  char* PutHeader(char* p) const;
  void AppendBar(const TBarSeries& bars, std::int32_t i, std::string& out) const;
  void AppendHeader(std::string& out) const;

 private:
  char* PutFields(const TBarSeries* bars, std::int32_t i, char* p) const;
  char* PutLineEnd(char* begin, char* end) const;

  const TextLayout& layout_;
  std::string_view used_;  // letters with a field of their own
  std::string separator_;  // between two fields; empty for a separator of 0
  std::string tail_;       // the separators of the positions beyond the letters
  std::string ticker_;
  bool fileForm_;
  bool convert_;  // some text written holds an LF of its own
  std::size_t maxLine_ = 0;
};

}  // namespace textstore

#endif
