// History files for the tests, written and read here from the description of
// the format alone (byte by byte, little-endian), not with the plug-in's code:
// a 148-byte header (version at 0, period in minutes at 80) and 44-byte
// records (int32 seconds since 1970; doubles open, low, high, close, volume).
#ifndef MIRABAR_TESTS_SOURCE_MT4_HST_FIXTURE_H
#define MIRABAR_TESTS_SOURCE_MT4_HST_FIXTURE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HstRow {
  std::int32_t time = 0;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  bool operator==(const HstRow&) const = default;
};

struct HstContent {
  std::int32_t version = 400;
  std::int32_t period = 1440;
  std::vector<HstRow> rows;
  bool operator==(const HstContent&) const = default;
};

std::string HstBytesOf(const HstContent& c);
// Nothing when the bytes are shorter than a header; a partial last record is
// not one.
std::optional<HstContent> ParseHstBytes(const std::string& bytes);

// Writes the file and checks it back with ParseHstBytes (a GoogleTest failure
// when the two disagree).
void WriteHst(const std::string& path, const HstContent& c);

// Seconds since 1970 of a calendar day and time (UTC, no time zone).
std::int32_t UnixTime(int year, int month, int day, int hour = 0, int minute = 0);
// A record whose five values are all different, derived from its time.
HstRow RowAt(std::int32_t time);

#endif
