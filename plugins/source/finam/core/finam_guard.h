// The vendor sometimes answers a request with the data of the previous one.
// The guard remembers a checksum of the last URL and a sum over the last
// answer's bars, and drops an answer whose data repeat the previous answer's
// for a different URL. Not thread-safe: the plug-in's request lock covers it,
// so "the previous answer" is the previous answer of any list.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_GUARD_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_CORE_FINAM_GUARD_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/source/sourcecommon/bars.h"

namespace finam {

// CRC-16 (initial 0xFFFF, reflected polynomial 0xA001) over the URL from its
// second character on; each character taken as a signed byte widened to 16
// bits, so a byte of 0x80 or more also inverts the high eight bits.
std::uint16_t UrlChecksum(std::string_view url);

// The sum of 1/(x+1) over Date, Open, High, Low, Close and Volume of every
// bar, in this order, in double precision.
double DataSum(const std::vector<sourcecommon::Bar>& bars);

// The "finam.err" line of a dropped answer, line end included.
std::string GuardLogLine(std::uint16_t url, std::uint16_t lastUrl, double data, double lastData,
                         std::string_view urlText);

class DuplicateGuard {
 public:
  // False when the answer repeats the previous one for another URL: the
  // caller drops it, and *logLine holds the line to append to "finam.err".
  // An empty answer is always kept and changes nothing.
  [[nodiscard]] bool Check(std::string_view url, const std::vector<sourcecommon::Bar>& bars,
                           std::string* logLine);

 private:
  std::uint16_t lastUrl_ = 0;
  double lastData_ = 0.0;
};

}  // namespace finam

#endif
