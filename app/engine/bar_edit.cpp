/*
 * Does the data editor's work on a series in memory: it picks price decimals, writes and reads
 * numbers without the locale, and inserts, removes or cuts rows. A TBarSeries holds seven parallel
 * columns. Every row operation goes through ForEachColumn so all columns shift alike, and Count
 * changes only after every column has succeeded.
 */
#include "app/engine/bar_edit.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

#include "base/number_text.h"

int PriceDecimals(float lastClose) noexcept {
  int decimals = 6;
  // Each later test overrides the earlier one: a close of 75 passes 0.1, 1 and 50 but not 100, so
  // it gets 3 decimals.
  if (lastClose > 0.1) decimals = 5;
  if (lastClose > 1) decimals = 4;
  if (lastClose > 50) decimals = 3;
  if (lastClose > 100) decimals = 2;
  return decimals;
}

std::string DecimalText(double v, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

std::optional<float> LeadingNumber(std::string_view text) noexcept {
  auto digitsFrom = [&](std::size_t i) {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i;
  };
  std::size_t start = 0;
  while (start < text.size() && std::string_view(" \t\n\v\f\r").find(text[start]) != std::string_view::npos)
    ++start;
  std::size_t i = start;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t intStart = i;
  i = digitsFrom(i);
  bool digits = i > intStart;
  if (i < text.size() && text[i] == '.') {
    const std::size_t frac = digitsFrom(i + 1);
    // A '.' counts only with digits on at least one side. So "." and "-." read as 0, while "5."
    // and ".5" are numbers.
    if (digits || frac > i + 1) {
      digits = true;
      i = frac;
    }
  }
  if (!digits) return 0.0f;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t end = digitsFrom(j);
    // An exponent without digits is left out: "2e" and "2e+" both read as 2.
    if (end > j) i = end;
  }
  double v = 0;
  if (!ParseFloatText(text.substr(start, i - start), &v)) return std::nullopt;
  // A value within a double but beyond a float becomes a signed infinity, for example 1e300 gives
  // +inf, rather than nullopt.
  if (std::fabs(v) > FLT_MAX) return v < 0 ? -INFINITY : INFINITY;
  return static_cast<float>(v);
}

int FirstUndatedBar(const TBarSeries& s) noexcept {
  for (int i = 0; i < s.Count; ++i)
    if (s.Date[i] == 0) return i;
  return -1;
}

namespace {

// Calls f on each of the seven columns of s. The record is packed, so f gets
// a local copy of each column pointer, which is stored back afterwards.
template <typename F>
void ForEachColumn(TBarSeries& s, F&& f) {
  double* date = s.Date;
  f(date);
  s.Date = date;
  float* prices[] = {s.Open, s.High, s.Low, s.Close, s.Volume, s.OpenInt};
  for (float*& column : prices) f(column);
  s.Open = prices[0];
  s.High = prices[1];
  s.Low = prices[2];
  s.Close = prices[3];
  s.Volume = prices[4];
  s.OpenInt = prices[5];
}

}  // namespace

void InsertZeroBar(TBarSeries& s, int at) {
  const int n = s.Count;
  if (n < 0 || at < 0 || at > n || n == INT32_MAX) return;
  int replaced = 0;
  try {
    ForEachColumn(s, [&](auto*& col) {
      using T = std::remove_reference_t<decltype(*col)>;
      // Each column gets a fresh array of n + 1 entries and its old array is freed before the next
      // column starts. replaced counts the columns already swapped, for the rollback.
      T* wider = new T[static_cast<std::size_t>(n) + 1];
      std::copy(col, col + at, wider);
      wider[at] = T();
      std::copy(col + at, col + n, wider + at + 1);
      delete[] col;
      col = wider;
      ++replaced;
    });
  } catch (const std::bad_alloc&) {
    // The columns already widened take the new bar out again; their extra
    // entry at the end is never read.
    int k = 0;
    ForEachColumn(s, [&](auto*& col) {
      // Shifting entries at+1..n down by one removes the inserted zero from each widened column.
      // Count is still n, because it is set only after all seven columns succeed.
      if (k++ < replaced) std::move(col + at + 1, col + n + 1, col + at);
    });
    throw;
  }
  s.Count = n + 1;
}

void RemoveBar(TBarSeries& s, int at) {
  const int n = s.Count;
  // n <= 1 also refuses to remove the only bar, so a series never becomes empty through this call.
  if (n <= 1 || at < 0 || at >= n) return;
  ForEachColumn(s, [&](auto*& col) { std::move(col + at + 1, col + n, col + at); });
  s.Count = n - 1;
}

void TruncateAfter(TBarSeries& s, int last) {
  if (last >= 0 && last < s.Count) s.Count = last + 1;
}
