#include "app/tools/editor/bar_edit.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <numeric>
#include <type_traits>
#include <vector>

#include "base/number_text.h"
#include "plugin_api/date_helpers.h"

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

namespace {

// Every column moved into one with room for RoomFor(Count) bars, a zero bar
// at `at` made on the way: one pass over the bars, not a copy and then a move.
// One column is replaced at a time, so the extra memory is one column. The
// new column's pages are asked as huge ones and made present in one call
// before the copy: a page fault for each 4 KB page of 320 MB is what made the
// first insert on a long series take seconds, far more than the copy itself.
// When memory runs out the columns already moved take their zero bar out
// again, so every column holds the bars it held, and std::bad_alloc is thrown
// (only then: ForEachColumn stores the pointers back after the last column,
// so nothing inside may throw and leave a freed column in the record).
void WidenAround(TBarSeries& s, int at, int& capacity) {
  const int n = s.Count;
  const int room = RoomFor(n);
  int moved = 0;
  bool failed = false;
  ForEachColumn(s, [&](auto*& col) {
    using T = std::remove_reference_t<decltype(*col)>;
    if (failed) return;
    T* wider = new (std::nothrow) T[static_cast<std::size_t>(room)];
    if (!wider) {
      failed = true;
      return;
    }
    PrepareColumn(wider, sizeof(T) * static_cast<std::size_t>(room),
                  sizeof(T) * static_cast<std::size_t>(n + 1));
    std::copy(col, col + at, wider);
    wider[at] = T();
    std::copy(col + at, col + n, wider + at + 1);
    delete[] col;
    col = wider;
    ++moved;
  });
  if (failed) {
    int k = 0;
    ForEachColumn(s, [&](auto*& col) {
      if (k++ < moved) std::move(col + at + 1, col + n + 1, col + at);
    });
    throw std::bad_alloc();
  }
  capacity = room;
}

}  // namespace

void InsertZeroBar(TBarSeries& s, int at, int& capacity) {
  const int n = s.Count;
  if (n < 0 || at < 0 || at > n || n == INT32_MAX) return;
  if (n >= capacity) {
    WidenAround(s, at, capacity);
  } else {
    ForEachColumn(s, [&](auto*& col) {
      using T = std::remove_reference_t<decltype(*col)>;
      std::move_backward(col + at, col + n, col + n + 1);
      col[at] = T();
    });
  }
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

namespace {

// More than a second apart: in order whatever the rounding.
constexpr double kSecond = 1.0 / 86400;

std::vector<int> ByDate(const TBarSeries& s) {
  std::vector<int> order(static_cast<std::size_t>(std::max(s.Count, 0)));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&s](int a, int b) {
    return RoundDateTimeToSecond(s.Date[a]) < RoundDateTimeToSecond(s.Date[b]);
  });
  return order;
}

}  // namespace

DateOrderFault FindDateOrderFault(const TBarSeries& s) {
  // Each bar later than the one before, to the second: the common case costs
  // one pass and rounds only bars within a second of each other.
  auto notAfter = [&s](int i) {
    return s.Date[i + 1] - s.Date[i] <= kSecond &&
           RoundDateTimeToSecond(s.Date[i + 1]) <= RoundDateTimeToSecond(s.Date[i]);
  };
  int i = 0;
  while (i + 1 < s.Count && !notAfter(i)) ++i;
  DateOrderFault fault;
  if (i + 1 >= s.Count) return fault;
  // Two bars at one time may lie far apart once the series is out of order.
  const std::vector<int> order = ByDate(s);
  for (std::size_t k = 0; k + 1 < order.size(); ++k) {
    if (RoundDateTimeToSecond(s.Date[order[k]]) == RoundDateTimeToSecond(s.Date[order[k + 1]])) {
      fault.kind = DateOrderFault::SameTime;
      fault.first = order[k];  // the stable sort keeps the lower index first
      fault.second = order[k + 1];
      return fault;
    }
  }
  // No two at one time: bar i is later than its successor.
  fault.kind = DateOrderFault::OutOfOrder;
  fault.first = i;
  fault.second = i + 1;
  return fault;
}

BarSeriesPtr SortedByDate(const TBarSeries& s) {
  const std::vector<int> order = ByDate(s);
  BarSeriesPtr out(NewBarSeriesToFill(s.Count));
  for (std::size_t k = 0; k < order.size(); ++k) {
    const int i = order[k];
    out->Date[k] = s.Date[i];
    out->Open[k] = s.Open[i];
    out->High[k] = s.High[i];
    out->Low[k] = s.Low[i];
    out->Close[k] = s.Close[i];
    out->Volume[k] = s.Volume[i];
    out->OpenInt[k] = s.OpenInt[i];
  }
  return out;
}
