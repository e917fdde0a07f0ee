/*
 * Implements the shared text store test helpers: a byte-for-byte comparison of two series, runs of
 * minute bars, LF to CR LF conversion, and a table of objects that can sit at a layout file's path
 * but cannot be read as one. Each entry in that table carries the words of the reason the store is
 * expected to give.
 */
#include "tests/format/textstore/textstore_test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/support/temp_dir.h"

bool SameSeries(const TBarSeries* a, const TBarSeries* b) {
  if (!a || !b) return a == b;
  if (a->Count != b->Count) return false;
  // Counts are already equal here; a negative count is treated as zero, so memcmp compares no
  // bytes.
  const std::size_t n = static_cast<std::size_t>(std::max(a->Count, 0));
  // Comparing bytes makes a NaN equal to the same NaN and tells -0 apart from +0, which == would
  // not do.
  auto same = [n](const void* x, const void* y, std::size_t width) {
    return std::memcmp(x, y, n * width) == 0;
  };
  // The widths are the element sizes used: 8 bytes for Date, 4 for each other column.
  return same(a->Date, b->Date, 8) && same(a->Open, b->Open, 4) && same(a->High, b->High, 4) &&
         same(a->Low, b->Low, 4) && same(a->Close, b->Close, 4) && same(a->Volume, b->Volume, 4) &&
         same(a->OpenInt, b->OpenInt, 4);
}

std::vector<SeriesBar> MinuteBars(double from, int count, float base) {
  std::vector<SeriesBar> bars;
  for (int i = 0; i < count; ++i) {
    // Prices cycle every 50 bars in 0.25 steps: bar 53 gets base + 0.75.
    const float p = base + static_cast<float>(i % 50) * 0.25f;
    // Truncating to the second removes the float error of i / 1440, and a volume of 100 + i keeps
    // every bar distinct.
    bars.push_back({TruncDateTimeToSecond(from + i / 1440.0), p, p + 1, p - 1, p + 0.5f,
                    static_cast<float>(100 + i), 0});
  }
  return bars;
}

std::string Crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    // Every LF gets a CR in front of it, so an existing CR LF becomes CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const std::vector<UnreadableLayoutKind>& UnreadableLayoutKinds() {
  // The table is built once, on the first call. Each make only creates the object at p, and the
  // strings with embedded NULs are given explicit lengths so the bytes after the first NUL are
  // kept.
  static const std::vector<UnreadableLayoutKind> kinds = {
      {"a FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "not a regular file"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "not a regular file"},
      {"a link loop", [](const std::string& p) { ::symlink(p.c_str(), p.c_str()); },
       "Too many levels of symbolic links"},
      {"a link that leads nowhere", [](const std::string& p) { ::symlink((p + ".gone").c_str(), p.c_str()); },
       "No such file or directory"},
      {"binary",
       [](const std::string& p) { WriteFileBytes(p, std::string("[main]\nskip_line=0\n\0\x01\x7f", 22)); },
       "not a text file"},
      {"UTF-16",
       [](const std::string& p) { WriteFileBytes(p, std::string("\xff\xfe[\0m\0a\0i\0n\0]\0", 14)); },
       "not a text file"},
  };
  return kinds;
}
