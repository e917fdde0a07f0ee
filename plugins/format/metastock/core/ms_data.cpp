#include "ms_data.h"

#include "ms_bytes.h"
#include "ms_codes.h"

namespace cedar {

namespace {

// The record loops are written once for any shape and compiled once more for
// each shape of the table, where the shape is a constant: the tests for
// absent fields fold away and every field is one load, a few bit operations
// and one store. Both loops walk the bars once, with no call and no
// allocation per bar.
[[gnu::always_inline]] inline void PutField(std::uint8_t* rec, int field, const float* column) {
  if (field >= 0) PutU32(rec + 4 * field, FloatToMbf(*column));
}

[[gnu::always_inline]] inline void GetField(const std::uint8_t* rec, int field, float* column) {
  *column = field >= 0 ? MbfToFloat(GetU32(rec + 4 * field)) : 0.0f;
}

[[gnu::always_inline]] inline void EncodeWith(const LayoutShape& shape, const TBarSeries& s,
                                              std::int32_t from, std::int32_t count,
                                              std::uint8_t* out) {
  const std::size_t r = static_cast<std::size_t>(shape.recordBytes());
  const double* date = s.Date + from;
  const float *open = s.Open + from, *high = s.High + from, *low = s.Low + from,
              *close = s.Close + from, *volume = s.Volume + from, *openInt = s.OpenInt + from;
  BarDateWriter dates;
  for (std::int32_t k = 0; k < count; ++k) {
    std::uint8_t* rec = out + static_cast<std::size_t>(k) * r;
    std::uint32_t dateCode, timeCode;
    dates.Codes(date[k], dateCode, timeCode);
    PutU32(rec, dateCode);
    if (shape.time >= 0) PutU32(rec + 4 * shape.time, timeCode);
    PutField(rec, shape.open, open + k);
    PutField(rec, shape.high, high + k);
    PutField(rec, shape.low, low + k);
    PutField(rec, shape.close, close + k);
    PutField(rec, shape.volume, volume + k);
    PutField(rec, shape.openInt, openInt + k);
  }
}

[[gnu::always_inline]] inline void DecodeWith(const LayoutShape& shape, const std::uint8_t* in,
                                              std::int32_t count, TBarSeries& out, std::int32_t to) {
  const std::size_t r = static_cast<std::size_t>(shape.recordBytes());
  double* date = out.Date + to;
  float *open = out.Open + to, *high = out.High + to, *low = out.Low + to, *close = out.Close + to,
        *volume = out.Volume + to, *openInt = out.OpenInt + to;
  BarDateReader dates;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint8_t* rec = in + static_cast<std::size_t>(k) * r;
    date[k] = dates.Read(GetU32(rec), shape.time >= 0 ? GetU32(rec + 4 * shape.time) : 0);
    GetField(rec, shape.open, open + k);
    GetField(rec, shape.high, high + k);
    GetField(rec, shape.low, low + k);
    GetField(rec, shape.close, close + k);
    GetField(rec, shape.volume, volume + k);
    GetField(rec, shape.openInt, openInt + k);
  }
}

template <const LayoutShape& S>
void EncodeAs(const TBarSeries& s, std::int32_t from, std::int32_t count, std::uint8_t* out) {
  EncodeWith(S, s, from, count, out);
}

template <const LayoutShape& S>
void DecodeAs(const std::uint8_t* in, std::int32_t count, TBarSeries& out, std::int32_t to) {
  DecodeWith(S, in, count, out, to);
}

struct Kernels {
  const LayoutShape* shape;
  void (*encode)(const TBarSeries&, std::int32_t, std::int32_t, std::uint8_t*);
  void (*decode)(const std::uint8_t*, std::int32_t, TBarSeries&, std::int32_t);
};

constexpr Kernels kKernels[] = {
    {&kDaily5, EncodeAs<kDaily5>, DecodeAs<kDaily5>},
    {&kDaily6, EncodeAs<kDaily6>, DecodeAs<kDaily6>},
    {&kDaily7, EncodeAs<kDaily7>, DecodeAs<kDaily7>},
    {&kIntraday6, EncodeAs<kIntraday6>, DecodeAs<kIntraday6>},
    {&kIntraday7, EncodeAs<kIntraday7>, DecodeAs<kIntraday7>},
    {&kIntraday8, EncodeAs<kIntraday8>, DecodeAs<kIntraday8>},
};

const Kernels* KernelsOf(const LayoutShape& shape) noexcept {
  for (const Kernels& k : kKernels)
    if (*k.shape == shape) return &k;
  return nullptr;
}

}  // namespace

std::string HeaderRecord(const LayoutShape& shape, std::uint16_t recordCount) {
  std::string h(static_cast<std::size_t>(shape.recordBytes()), '\0');
  PutU16(reinterpret_cast<std::uint8_t*>(h.data()) + 2, recordCount);
  return h;
}

void EncodeBars(const TBarSeries& s, std::int32_t from, std::int32_t count,
                const LayoutShape& shape, std::uint8_t* out) {
  if (const Kernels* k = KernelsOf(shape)) return k->encode(s, from, count, out);
  EncodeWith(shape, s, from, count, out);
}

void DecodeBars(const std::uint8_t* in, std::int32_t count, const LayoutShape& shape,
                TBarSeries& out, std::int32_t to) {
  if (const Kernels* k = KernelsOf(shape)) return k->decode(in, count, out, to);
  DecodeWith(shape, in, count, out, to);
}

TDateTime RecordDate(const std::uint8_t* record, const LayoutShape& shape) {
  return MsDateTimeToDateTime(GetU32(record), shape.time >= 0 ? GetU32(record + 4 * shape.time) : 0);
}

float RecordClose(const std::uint8_t* record, const LayoutShape& shape) {
  float close;
  GetField(record, shape.close, &close);
  return close;
}

}  // namespace cedar
