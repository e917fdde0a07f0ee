// Ownership helpers and small shared facts of the plug-in contract.
// Used by the host and every plug-in; no state, safe from any thread.
#ifndef MIRABAR_PLUGIN_API_MBAPI_HELPERS_H
#define MIRABAR_PLUGIN_API_MBAPI_HELPERS_H

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_api/mbapi.h"

// The no-value sentinel of last values: FLT_MIN, bit pattern 0x00800000.
inline constexpr float kNoValue = FLT_MIN;

// A series with new'd record and new[]'d zero-filled columns of n elements
// (n >= 1), as a plug-in hands it out.
TBarSeries* NewBarSeries(std::int32_t n);
// The same for a producer that sets every element itself (a file reader): the
// columns are left unfilled, and long ones ask the kernel for huge pages,
// which spares most page faults of a long history.
// populate false leaves the pages to be made present by the threads that fill
// the rows, through PopulateBarRows, so that the zeroing is shared out too.
TBarSeries* NewBarSeriesToFill(std::int32_t n, bool populate = true);
void PopulateBarRows(const TBarSeries& s, std::int32_t from, std::int32_t to) noexcept;
// For a column of bytes made with new[] that its owner fills itself: huge
// pages asked for the whole of it, and its first filled bytes made present in
// one call rather than a page fault a page.
void PrepareColumn(const void* column, std::size_t bytes, std::size_t filled) noexcept;
// delete[] of each non-null column, then delete of the record; null is fine.
void FreeBarSeries(TBarSeries* s) noexcept;
// True when the series holds data: Count >= 1 and every column present.
// Anything else is no data, and no column pointer of it may be read.
bool HasBars(const TBarSeries* s) noexcept;

struct BarSeriesDeleter {
  void operator()(TBarSeries* s) const noexcept { FreeBarSeries(s); }
};
using BarSeriesPtr = std::unique_ptr<TBarSeries, BarSeriesDeleter>;

// The bars i of s for which keep(i) holds, in order, in a series of the same
// ownership (s itself when it keeps all); null when s has no bars or none is kept.
template <class Keep>
BarSeriesPtr KeepBars(BarSeriesPtr s, Keep keep) {
  if (!HasBars(s.get())) return nullptr;
  std::vector<std::int32_t> kept;
  kept.reserve(static_cast<std::size_t>(s->Count));
  for (std::int32_t i = 0; i < s->Count; ++i)
    if (keep(i)) kept.push_back(i);
  if (kept.size() == static_cast<std::size_t>(s->Count)) return s;
  if (kept.empty()) return nullptr;
  BarSeriesPtr out(NewBarSeriesToFill(static_cast<std::int32_t>(kept.size())));
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::int32_t i = kept[k];
    out->Date[k] = s->Date[i];
    out->Open[k] = s->Open[i];
    out->High[k] = s->High[i];
    out->Low[k] = s->Low[i];
    out->Close[k] = s->Close[i];
    out->Volume[k] = s->Volume[i];
    out->OpenInt[k] = s->OpenInt[i];
  }
  return out;
}

// malloc'd record, malloc'd names array, strdup'd names. Null on no memory.
TTickerList* NewTickerList(const std::vector<std::string>& names);
void FreeTickerList(TTickerList* l) noexcept;
// The names of a plug-in's list; a list with Count > 0 but no array lists nothing.
std::vector<std::string> TickerNames(const TTickerList* l);

struct TickerListDeleter {
  void operator()(TTickerList* l) const noexcept { FreeTickerList(l); }
};
using TickerListPtr = std::unique_ptr<TTickerList, TickerListDeleter>;

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
using CStringPtr = std::unique_ptr<char, FreeDeleter>;
using LastValuesPtr = std::unique_ptr<TLastValues, FreeDeleter>;

// A malloc'd copy, as scTickerInfo returns it. Null on no memory.
char* MallocString(std::string_view s);
// calloc'd block for fcInfo.
TLastValues* NewLastValues();

// Copies text into a char[255] field: at most 254 bytes, never splitting a
// UTF-8 sequence, always NUL-terminated.
void CopyFixed255(char* dst, std::string_view src) noexcept;
// The text of a char[255] field, which may lack its NUL.
std::string_view FixedText(const char* field) noexcept;

// Time frames: settings text is matched exactly ("DAY" -> tfDay, "day" -> tfNone).
TTimeFrame TimeFrameFromText(std::string_view text) noexcept;
// "TIKS" .. "HOUR4"; "" for tfNone and codes outside 1..12.
const char* TimeFrameText(int code) noexcept;
// "Tiks" .. "4 Hour"; "" for tfNone and codes outside 1..12.
const char* TimeFrameDisplayName(int code) noexcept;

#endif
