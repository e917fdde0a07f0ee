/*
 * Detects an answer that repeats the previous one. Check reduces the URL to a CRC-16 and the bars
 * to a floating-point sum, and compares them with lastUrl_ and lastData_, both of which start at
 * zero. A rejected answer is described by GuardLogLine, which formats both pairs and the URL.
 */
#include "plugins/source/finam/core/finam_guard.h"

#include <charconv>

namespace finam {

namespace {

std::string Fixed6(double v) {
  // The largest double in fixed notation with six decimals needs about 317 characters, so 400 is
  // enough.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("nan");
}

}  // namespace

std::uint16_t UrlChecksum(std::string_view url) {
  std::uint16_t crc = 0xFFFF;
  // The loop starts at index 1, so the first character of the URL never enters the checksum.
  for (std::size_t i = 1; i < url.size(); ++i) {
    // For example, byte 0xE0 becomes the int8 value -32 and then 0xFFE0, which flips the high byte
    // of the CRC as well.
    auto widened = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(url[i])));
    crc ^= widened;
    for (int bit = 0; bit < 8; ++bit)
      crc =
          (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

double DataSum(const std::vector<sourcecommon::Bar>& bars) {
  double sum = 0.0;
  auto term = [](double x) { return 1.0 / (x + 1.0); };
  for (const sourcecommon::Bar& b : bars) {
    sum += term(b.date);
    sum += term(b.open);
    sum += term(b.high);
    sum += term(b.low);
    sum += term(b.close);
    sum += term(b.volume);
  }
  return sum;
}

std::string GuardLogLine(std::uint16_t url, std::uint16_t lastUrl, double data, double lastData,
                         std::string_view urlText) {
  std::string line = "xx ks_url=" + std::to_string(url) + "\t crc_url=" + std::to_string(lastUrl) +
                     "\t ks_data=" + Fixed6(data) + "\t crc_data=" + Fixed6(lastData) + "\t url=";
  line.append(urlText);
  line += '\n';
  return line;
}

bool DuplicateGuard::Check(std::string_view url, const std::vector<sourcecommon::Bar>& bars,
                           std::string* logLine) {
  // Nothing is computed or stored for an empty answer.
  if (bars.empty()) return true;
  const std::uint16_t crc = UrlChecksum(url);
  const double data = DataSum(bars);
  // A repeated URL is always accepted and leaves the stored data sum as it was.
  if (crc == lastUrl_) return true;  // the same request again
  if (data == lastData_) {
    if (logLine) *logLine = GuardLogLine(crc, lastUrl_, data, lastData_, url);
    return false;
  }
  // Only an accepted answer for a new URL becomes the reference; a dropped answer does not replace
  // it.
  lastUrl_ = crc;
  lastData_ = data;
  return true;
}

}  // namespace finam
