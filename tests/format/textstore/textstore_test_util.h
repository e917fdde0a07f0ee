// Small helpers of the text store tests: series compared bit for bit, dates,
// bar runs, and layout files that cannot be read.
#ifndef MIRABAR_TESTS_FORMAT_TEXTSTORE_TEXTSTORE_TEST_UTIL_H
#define MIRABAR_TESTS_FORMAT_TEXTSTORE_TEXTSTORE_TEST_UTIL_H

#include <functional>
#include <string>
#include <vector>

#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/textstore/core/text_layout.h"
#include "tests/support/series_bars.h"

// The tests speak the store's own names.
using namespace textstore;

// Every column of both series bit for bit (NaN and -0 included).
bool SameSeries(const TBarSeries* a, const TBarSeries* b);

inline double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDateTime(y, mo, d, h, mi, s);
}
// Bars one minute apart from `from`, with plain prices.
std::vector<SeriesBar> MinuteBars(double from, int count, float base = 100);

// The text with every LF as CR LF, as the store writes it.
std::string Crlf(const std::string& lf);

// Something under a layout file's name that cannot be read as one, and the
// words of the reason the store gives.
struct UnreadableLayoutKind {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* why;
};
const std::vector<UnreadableLayoutKind>& UnreadableLayoutKinds();

#endif
