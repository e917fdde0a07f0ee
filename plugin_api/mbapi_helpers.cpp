/*
 * Builds and releases the records that cross the plug-in boundary, and names the time frames.
 * MakeBarSeries makes the bar series for both public constructors: the record with new and every
 * column with new[], either zero-filled or left to the producer. Unfilled columns go through
 * PrepareColumn, and PopulateBarRows lets the threads that fill them make their row ranges
 * present. Ticker lists and strings use malloc and calloc so the host can free them. CopyFixed255
 * and FixedText move text in and out of the char[255] fields.
 */
#include "plugin_api/mbapi_helpers.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Only whole pages inside [begin, begin + bytes) are advised; its ends stay
// as they are.
void AdviseInside(const void* at, std::size_t bytes, std::uintptr_t page, int advice) noexcept {
  // page must be a power of two for the masks to work. Example with page 0x1000: begin 0x1234 and
  // bytes 0x3000 give first 0x2000 and end 0x4000, so two pages are advised. A range holding no
  // whole page advises nothing, and the result of madvise is not checked.
  const auto begin = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t end = (begin + bytes) & ~(page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, advice);
}

// One populating call instead of a fault for every page: in a virtual
// machine those faults cost more than reading the bars.
void PopulateBytes(const void* at, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  // When the headers lack MADV_POPULATE_WRITE, nothing is done and the pages fault in as they are
  // first written.
  AdviseInside(at, bytes, 4096, MADV_POPULATE_WRITE);
#else
  (void)at, (void)bytes;
#endif
}

template <class T>
void Populate(const T* rows, std::size_t count) noexcept {
  PopulateBytes(rows, count * sizeof(T));
}

template <class T>
T* NewColumn(std::size_t count, bool zeroed, bool populate) {
  // The zeroed path value-initialises the array and asks for no advice. The other path leaves the
  // elements unset for the caller to write.
  if (zeroed) return new T[count]();
  T* column = new T[count];
  PrepareColumn(column, count * sizeof(T), populate ? count * sizeof(T) : 0);
  return column;
}

TBarSeries* MakeBarSeries(std::int32_t n, bool zeroed, bool populate) {
  // The braces zero every pointer, so when a later column's new[] throws, FreeBarSeries deletes
  // only the columns already made; delete[] of a null pointer does nothing.
  auto* s = new TBarSeries{};
  // n of 0 or less gives columns of no elements and Count 0, which HasBars reports as no data.
  std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
  try {
    s->Date = NewColumn<double>(count, zeroed, populate);
    s->Open = NewColumn<float>(count, zeroed, populate);
    s->High = NewColumn<float>(count, zeroed, populate);
    s->Low = NewColumn<float>(count, zeroed, populate);
    s->Close = NewColumn<float>(count, zeroed, populate);
    s->Volume = NewColumn<float>(count, zeroed, populate);
    s->OpenInt = NewColumn<float>(count, zeroed, populate);
  } catch (...) {
    FreeBarSeries(s);
    throw;
  }
  // Count is set only once all seven columns exist.
  s->Count = static_cast<std::int32_t>(count);
  return s;
}

}  // namespace

void PrepareColumn(const void* column, std::size_t bytes, std::size_t filled) noexcept {
  // Huge pages spare most faults of a long column, and most of the kernel's
  // bookkeeping when it is freed.
  AdviseInside(column, bytes, 2u << 20, MADV_HUGEPAGE);
  PopulateBytes(column, std::min(filled, bytes));
}

TBarSeries* NewBarSeries(std::int32_t n) { return MakeBarSeries(n, true, false); }
TBarSeries* NewBarSeriesToFill(std::int32_t n, bool populate) { return MakeBarSeries(n, false, populate); }

void PopulateBarRows(const TBarSeries& s, std::int32_t from, std::int32_t to) noexcept {
  // Rows run over [from, to). An empty, reversed or out-of-range span does nothing, and null
  // columns are skipped below.
  if (from < 0 || to <= from || to > s.Count) return;
  const auto at = static_cast<std::size_t>(from), count = static_cast<std::size_t>(to - from);
  // Each pointer is copied out of the packed record before use.
  const double* date = s.Date;
  const float* floats[] = {s.Open, s.High, s.Low, s.Close, s.Volume, s.OpenInt};
  if (date) Populate(date + at, count);
  for (const float* column : floats)
    if (column) Populate(column + at, count);
}

void FreeBarSeries(TBarSeries* s) noexcept {
  if (!s) return;
  delete[] s->Date;
  delete[] s->Open;
  delete[] s->High;
  delete[] s->Low;
  delete[] s->Close;
  delete[] s->Volume;
  delete[] s->OpenInt;
  delete s;
}

bool HasBars(const TBarSeries* s) noexcept {
  return s && s->Count >= 1 && s->Date && s->Open && s->High && s->Low && s->Close && s->Volume && s->OpenInt;
}

TTickerList* NewTickerList(const std::vector<std::string>& names) {
  // calloc leaves Count at 0 and Names null, which is what an empty name list gets back.
  auto* l = static_cast<TTickerList*>(std::calloc(1, sizeof(TTickerList)));
  if (!l) return nullptr;
  if (names.empty()) return l;
  l->Names = static_cast<char**>(std::calloc(names.size(), sizeof(char*)));
  if (!l->Names) {
    std::free(l);
    return nullptr;
  }
  for (const std::string& n : names) {
    char* copy = MallocString(n);
    if (!copy) {
      FreeTickerList(l);
      return nullptr;
    }
    // Count rises only after a name is copied, so on a failed copy FreeTickerList frees exactly
    // the names made so far.
    l->Names[l->Count++] = copy;
  }
  return l;
}

void FreeTickerList(TTickerList* l) noexcept {
  if (!l) return;
  if (l->Names) {
    for (std::int32_t i = 0; i < l->Count; ++i) std::free(l->Names[i]);
    std::free(l->Names);
  }
  std::free(l);
}

std::vector<std::string> TickerNames(const TTickerList* l) {
  std::vector<std::string> out;
  if (!l || !l->Names || l->Count < 1) return out;
  out.reserve(static_cast<std::size_t>(l->Count));
  for (std::int32_t i = 0; i < l->Count; ++i)
    if (l->Names[i]) out.emplace_back(l->Names[i]);
  return out;
}

char* MallocString(std::string_view s) {
  // Embedded NULs are copied too; a reader of the C string sees only the text before the first
  // NUL.
  auto* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = 0;
  return p;
}

TLastValues* NewLastValues() { return static_cast<TLastValues*>(std::calloc(1, sizeof(TLastValues))); }

void CopyFixed255(char* dst, std::string_view src) noexcept {
  std::size_t n = std::min<std::size_t>(src.size(), kFixedText - 1);
  std::size_t nul = src.find('\0');
  if (nul < n) n = nul;
  // Step back over continuation bytes when the cut falls inside a sequence.
  if (n < src.size()) {
    std::size_t k = n;
    while (k > 0 && (static_cast<unsigned char>(src[k]) & 0xC0) == 0x80) --k;
    if (k < n) n = k;
  }
  std::memcpy(dst, src.data(), n);
  // All kFixedText bytes of dst are written, so dst must hold that many.
  std::memset(dst + n, 0, kFixedText - n);
}

std::string_view FixedText(const char* field) noexcept {
  // strnlen stops at kFixedText bytes, so a field without a NUL gives all 255 bytes.
  return std::string_view(field, strnlen(field, kFixedText));
}

namespace {
struct TimeFrameNames {
  const char* text;
  const char* display;
};
// Indexed by TTimeFrame code. Entry 0 stands for tfNone and is never matched, because the search
// starts at 1.
constexpr TimeFrameNames kTimeFrames[kTimeFrameMax + 1] = {
    {"", ""},
    {"TIKS", "Tiks"},
    {"MIN1", "1 Min"},
    {"MIN5", "5 Min"},
    {"MIN10", "10 Min"},
    {"MIN15", "15 Min"},
    {"MIN30", "30 Min"},
    {"MIN60", "60 Min"},
    {"HOUR", "Hour"},
    {"DAY", "Daily"},
    {"WEEK", "Weekly"},
    {"MONTH", "Monthly"},
    {"HOUR4", "4 Hour"},
};
}  // namespace

TTimeFrame TimeFrameFromText(std::string_view text) noexcept {
  for (int c = 1; c <= kTimeFrameMax; ++c)
    if (text == kTimeFrames[c].text) return static_cast<TTimeFrame>(c);
  return tfNone;
}

const char* TimeFrameText(int code) noexcept {
  return code >= 1 && code <= kTimeFrameMax ? kTimeFrames[code].text : "";
}

const char* TimeFrameDisplayName(int code) noexcept {
  return code >= 1 && code <= kTimeFrameMax ? kTimeFrames[code].display : "";
}
