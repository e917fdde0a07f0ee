// The vendor's comma-separated answer: a header line, then one line per bar
// (date dd/mm/yy, time hh:mm:ss, open, high, low, close, volume) or per tick
// (date, time, price, volume). Pure, so that tests and the fuzzer need no
// files or network.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_ANSWER_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_ANSWER_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/source/sourcecommon/bars.h"

namespace finam {

struct FinamAnswerOptions {
  bool ticks = false;   // the list's time frame is tfTiks
  bool divide = false;  // the ticker is one of div_tikers
  int volTrunc = 0;     // digits of the volume moved behind a decimal point
};

// True when ticker is one of the comma-separated entries of divTickers,
// compared without regard to the case of the letters A to Z.
bool IsDivTicker(std::string_view divTickers, std::string_view ticker);

// Puts a '.' before the last volTrunc characters of the volume text (at its
// end for 0, at its front when the text is not longer than volTrunc).
std::string PlaceVolumePoint(std::string text, int volTrunc);

// nullopt: no line, or a line that cannot be read (a missing field, a date
// or time part that is no integer, a date or time that does not exist).
// An empty vector: the header line only. A two-digit year below 50 is in the
// 2000s, from 50 to 99 in the 1900s; a longer year stays.
std::optional<std::vector<sourcecommon::Bar>> ParseFinamAnswer(const std::vector<std::string>& lines,
                                                               const FinamAnswerOptions& options);

}  // namespace finam

#endif
