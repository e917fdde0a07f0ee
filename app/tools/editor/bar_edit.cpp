#include "app/tools/editor/bar_edit.h"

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

int RoomFor(int count) noexcept {
  return static_cast<int>(std::min<std::int64_t>(INT32_MAX, std::int64_t(count) + std::max(count / 8, 64)));
}

bool ReserveBars(TBarSeries& s, int& capacity) noexcept {
  const int n = std::max(s.Count, 0);
  const int room = RoomFor(n);
  if (capacity >= room) return true;
  try {
    ForEachColumn(s, [&](auto*& col) {
      using T = std::remove_reference_t<decltype(*col)>;
      T* wider = new T[static_cast<std::size_t>(room)];
      std::copy(col, col + n, wider);
      delete[] col;
      col = wider;
    });
  } catch (const std::bad_alloc&) {
    // The columns already widened hold the same bars; only the room they
    // have is not counted.
    return false;
  }
  capacity = room;
  return true;
}

void InsertZeroBar(TBarSeries& s, int at, int& capacity) {
  const int n = s.Count;
  if (n < 0 || at < 0 || at > n || n == INT32_MAX) return;
  if (n >= capacity && !ReserveBars(s, capacity)) throw std::bad_alloc();
  ForEachColumn(s, [&](auto*& col) {
    using T = std::remove_reference_t<decltype(*col)>;
    std::move_backward(col + at, col + n, col + n + 1);
    col[at] = T();
  });
  s.Count = n + 1;
}

void RemoveBar(TBarSeries& s, int at) {
  const int n = s.Count;
  if (n <= 1 || at < 0 || at >= n) return;
  ForEachColumn(s, [&](auto*& col) { std::move(col + at + 1, col + n, col + at); });
  s.Count = n - 1;
}

void TruncateAfter(TBarSeries& s, int last) {
  if (last >= 0 && last < s.Count) s.Count = last + 1;
}
