/*
 * Writes and reads the tests' history files byte by byte in little-endian order, without using the
 * plug-in's own code. HstBytesOf lays out a 148-byte header followed by one 44-byte record per
 * row, and ParseHstBytes reads the same layout back. WriteHst writes a file and then checks that
 * reading it back gives the same content. UnixTime and RowAt supply the record times and the
 * distinct values the fixtures use.
 */
#include "tests/source/mt4/hst_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "tests/support/temp_dir.h"

namespace {

// Writes the lowest byte first; casting to unsigned first keeps the shifts well defined for
// negative values.
void PutInt32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

// bit_cast keeps the double's exact bits, so values read back compare equal.
void PutDouble(std::string& out, double v) {
  const auto u = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

std::uint64_t Unsigned(const std::string& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  // Works from the highest byte down, so b[at] ends up as the lowest byte, matching the Put
  // functions.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::int32_t Int32At(const std::string& b, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Unsigned(b, at, 4)));
}

double DoubleAt(const std::string& b, std::size_t at) { return std::bit_cast<double>(Unsigned(b, at, 8)); }

}  // namespace

std::string HstBytesOf(const HstContent& c) {
  // The header is zero-filled; the version goes at offset 0 and the period at offset 80, both
  // taken from one 8-byte buffer.
  std::string out(148, '\0');
  std::string word;
  PutInt32(word, c.version);
  PutInt32(word, c.period);
  out.replace(0, 4, word.substr(0, 4));
  out.replace(80, 4, word.substr(4, 4));
  // A fixed 23-byte text at offset 4; the bytes after it stay zero.
  std::memcpy(out.data() + 4, "(C)opyleft test fixture", 23);
  for (const HstRow& r : c.rows) {
    PutInt32(out, r.time);
    // The file order is open, low, high, close, volume, which differs from HstRow's field order,
    // so a reader that swaps low and high would show it.
    for (double v : {r.open, r.low, r.high, r.close, r.volume}) PutDouble(out, v);
  }
  return out;
}

std::optional<HstContent> ParseHstBytes(const std::string& bytes) {
  if (bytes.size() < 148) return std::nullopt;
  HstContent c;
  c.version = Int32At(bytes, 0);
  c.period = Int32At(bytes, 80);
  // Only whole 44-byte records are read, and a shorter tail is dropped.
  for (std::size_t at = 148; at + 44 <= bytes.size(); at += 44)
    c.rows.push_back({Int32At(bytes, at), DoubleAt(bytes, at + 4), DoubleAt(bytes, at + 20),
                      DoubleAt(bytes, at + 12), DoubleAt(bytes, at + 28), DoubleAt(bytes, at + 36)});
  return c;
}

void WriteHst(const std::string& path, const HstContent& c) {
  WriteFileBytes(path, HstBytesOf(c));
  const auto back = ParseHstBytes(ReadFileBytes(path));
  ASSERT_TRUE(back.has_value()) << path;
  EXPECT_EQ(*back, c) << path;
}

std::int32_t UnixTime(int year, int month, int day, int hour, int minute) {
  // Days from 1970-01-01 by the civil-from-days rule.
  const int y = year - (month <= 2);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;
  return static_cast<std::int32_t>(days * 86400 + hour * 3600 + minute * 60);
}

HstRow RowAt(std::int32_t time) {
  // The base moves by 0.001 per hour since 1970 (mod 1000), and high, low and close are fixed
  // offsets from it; for time 0 this gives open 1.0, high 1.5, low 0.75, close 1.125 and volume
  // 100.
  const double base = 1.0 + (time / 3600 % 1000) * 0.001;
  return {time, base, base + 0.5, base - 0.25, base + 0.125, 100.0 + time / 3600 % 97};
}
