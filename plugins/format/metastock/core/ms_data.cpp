/*
 * Turns bar series into fixed-size MetaStock data records and back, one record per bar: a date
 * code at byte 0, an optional time code, and each present price or volume field as a 4-byte MBF
 * value at four times its field index. EncodeBars and DecodeBars look the shape up in kKernels and
 * run a loop specialised for that shape at compile time. On SSE2 that loop handles four bars per
 * step and passes the leftover bars to the generic loops. A shape not in the table runs the
 * generic loops EncodeWith and DecodeWith directly. RecordDate and RecordClose read single fields
 * of one record without a series.
 */
#include "plugins/format/metastock/core/ms_data.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <utility>

#include "plugins/format/metastock/core/ms_bytes.h"
#include "plugins/format/metastock/core/ms_codes.h"

namespace metastock {

namespace {

// The record loops are written once for any shape and compiled once more for
// each shape of the table, where the shape is a constant: the tests for
// absent fields fold away and every field is one load, a few bit operations
// and one store. Both loops walk the bars once, with no call and no
// allocation per bar.
[[gnu::always_inline]] inline void PutField(std::uint8_t* rec, int field, const float* column) {
  // An absent field (any negative index) is skipped, so those bytes of the record keep whatever
  // out already held; a field with index 3 lands at byte offset 12.
  if (field >= 0) PutU32(rec + 4 * field, FloatToMbf(*column));
}

// An absent field reads as 0, so a layout without, say, open interest still fills that column of
// the series rather than leaving earlier values there.
[[gnu::always_inline]] inline void GetField(const std::uint8_t* rec, int field, float* column) {
  *column = field >= 0 ? MbfToFloat(GetU32(rec + 4 * field)) : 0.0f;
}

[[gnu::always_inline]] inline void EncodeWith(const LayoutShape& shape, const TBarSeries& s,
                                              std::int32_t from, std::int32_t count, std::uint8_t* out) {
  // r is the stride between records: record k starts at out + k*r, and its first four bytes hold
  // the date code.
  const std::size_t r = static_cast<std::size_t>(shape.recordBytes());
  const double* date = s.Date + from;
  const float *open = s.Open + from, *high = s.High + from, *low = s.Low + from, *close = s.Close + from,
              *volume = s.Volume + from, *openInt = s.OpenInt + from;
  // One writer serves every bar of the call, fed in bar order.
  BarDateWriter dates;
  for (std::int32_t k = 0; k < count; ++k) {
    std::uint8_t* rec = out + static_cast<std::size_t>(k) * r;
    std::uint32_t dateCode, timeCode;
    dates.Codes(date[k], dateCode, timeCode);
    PutU32(rec, dateCode);
    // Only shapes with a time field (index 0 or above) write the time code; its index times four
    // is its byte offset.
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
    // A layout with no time field passes time code 0 to the reader.
    date[k] = dates.Read(GetU32(rec), shape.time >= 0 ? GetU32(rec + 4 * shape.time) : 0);
    GetField(rec, shape.open, open + k);
    GetField(rec, shape.high, high + k);
    GetField(rec, shape.low, low + k);
    GetField(rec, shape.close, close + k);
    GetField(rec, shape.volume, volume + k);
    GetField(rec, shape.openInt, openInt + k);
  }
}

#if defined(__SSE2__)
// Four bars at a time where the processor has SSE2 (every x86-64). In every
// layout of the table the price and volume fields follow the date (and time)
// side by side, the absent ones left out, so the first four of them in four
// records are a 4x4 transpose of four columns, converted four values at a
// time; a fifth and sixth column go in pairs or one by one. Dates and times,
// and the bars left over, go one by one.
template <const LayoutShape& S>
struct Packed {
  // The date is field 0, so the first price or volume field is 1, or 2 when a time field takes
  // index 1.
  static constexpr int kFirst = S.time >= 0 ? 2 : 1;  // the first price or volume field
  static constexpr int kColumns = S.fields - kFirst;  // 4 to 6
  // Walks the present fields in the order open, high, low, close, volume, open interest and checks
  // that each takes the next index from kFirst with no gap. For example, time at 1 and six fields
  // at 2 to 7 end with next = 8, which must equal S.fields. The check also requires at least four
  // columns, since the vector loops always move four.
  static constexpr bool Contiguous() {
    const int fields[] = {S.open, S.high, S.low, S.close, S.volume, S.openInt};
    int next = kFirst;
    for (int f : fields)
      if (f >= 0 && f != next++) return false;
    return next == S.fields && kColumns >= 4;
  }
  // Every shape that instantiates EncodeAs or DecodeAs must pass, so a shape whose fields are out
  // of order or fewer than four fails to compile instead of storing fields at the wrong offsets.
  static_assert(Contiguous());
};

inline __m128i IeeeToMbf4(__m128i u) {
  const __m128i exponent = _mm_and_si128(_mm_srli_epi32(u, 23), _mm_set1_epi32(0xFF));
  // Lanes with exponent 0 (zero or subnormal), or 254 and 255, where adding 2 would overflow the
  // byte or the value is infinite or NaN, cannot take the shift path.
  const __m128i rare = _mm_or_si128(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()),
                                    _mm_cmpgt_epi32(exponent, _mm_set1_epi32(253)));
  // If any lane is such a case, all four lanes go through the scalar IeeeToMbf instead.
  if (_mm_movemask_epi8(rare) != 0) [[unlikely]] {
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), u);
    for (std::uint32_t& lane : lanes) lane = IeeeToMbf(lane);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
  }
  const __m128i moved = _mm_slli_epi32(_mm_add_epi32(exponent, _mm_set1_epi32(2)), 24);
  const __m128i sign = _mm_and_si128(_mm_srli_epi32(u, 8), _mm_set1_epi32(0x800000));
  return _mm_or_si128(_mm_or_si128(moved, sign), _mm_and_si128(u, _mm_set1_epi32(0x7FFFFF)));
}

// The inverse: the MBF exponent in the top byte loses 2 and moves to bits 23 to 30, the sign moves
// from bit 23 back to bit 31, and the mantissa stays. Worked: 0x81000000 has exponent 129, so 127
// goes into the IEEE exponent, giving 0x3F800000, which is 1.0f.
inline __m128i MbfToIeee4(__m128i m) {
  const __m128i exponent = _mm_srli_epi32(m, 24);
  const __m128i sign = _mm_and_si128(_mm_slli_epi32(m, 8), _mm_set1_epi32(static_cast<int>(0x80000000u)));
  const __m128i value =
      _mm_or_si128(sign, _mm_or_si128(_mm_slli_epi32(_mm_sub_epi32(exponent, _mm_set1_epi32(2)), 23),
                                      _mm_and_si128(m, _mm_set1_epi32(0x7FFFFF))));
  // MBF exponents 0 to 2 would give an IEEE exponent of zero or below, so those lanes become a
  // zero that carries only the sign bit.
  const __m128i keep = _mm_cmpgt_epi32(exponent, _mm_set1_epi32(2));
  return _mm_or_si128(_mm_and_si128(keep, value), _mm_andnot_si128(keep, sign));
}

// Rows of four lanes into columns, and back (the same operation).
inline void Transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  // After the two rounds of unpacking, a holds lane 0 of each input, b lane 1, c lane 2 and d lane
  // 3. This turns four records' fields into four columns, or four columns into four records.
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), cd0 = _mm_unpacklo_epi32(c, d);
  const __m128i ab1 = _mm_unpackhi_epi32(a, b), cd1 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab0, cd0);
  b = _mm_unpackhi_epi64(ab0, cd0);
  c = _mm_unpacklo_epi64(ab1, cd1);
  d = _mm_unpackhi_epi64(ab1, cd1);
}

// The present columns of a series, in field order.
template <class Column>
int PresentColumns(const LayoutShape& shape, Column open, Column high, Column low, Column close,
                   Column volume, Column openInt, Column* present) {
  // The pairs are listed in the field order that Packed::Contiguous checks. So present[0] is the
  // column stored at byte 4*kFirst, and the rest follow at 4-byte steps; n is 4 to 6 for the
  // shapes compiled here.
  int n = 0;
  for (auto [field, column] : {std::pair{shape.open, open},
                               {shape.high, high},
                               {shape.low, low},
                               {shape.close, close},
                               {shape.volume, volume},
                               {shape.openInt, openInt}})
    if (field >= 0) present[n++] = column;
  return n;
}

inline __m128i Load4(const float* p) { return _mm_castps_si128(_mm_loadu_ps(p)); }

template <const LayoutShape& S>
void EncodeAs(const TBarSeries& s, std::int32_t from, std::int32_t count, std::uint8_t* out) {
  using P = Packed<S>;
  // at is the byte offset of the first price or volume field in a record: 8 with a time field, 4
  // without.
  constexpr std::size_t r = static_cast<std::size_t>(S.recordBytes()), at = 4 * P::kFirst;
  const float* c[6];
  PresentColumns<const float*>(S, s.Open + from, s.High + from, s.Low + from, s.Close + from, s.Volume + from,
                               s.OpenInt + from, c);
  const double* date = s.Date + from;
  BarDateWriter dates;
  std::int32_t k = 0;
  // Runs over whole groups of four bars only. With count 10 it runs for k = 0 and k = 4, and bars
  // 8 and 9 go to EncodeWith.
  for (; k + 4 <= count; k += 4) {
    std::uint8_t* rec = out + static_cast<std::size_t>(k) * r;
    // Each vector holds one column's values for four consecutive bars, converted to MBF before the
    // transpose.
    __m128i a = IeeeToMbf4(Load4(c[0] + k)), b = IeeeToMbf4(Load4(c[1] + k)), d = IeeeToMbf4(Load4(c[2] + k)),
            e = IeeeToMbf4(Load4(c[3] + k));
    Transpose(a, b, d, e);
    // out and r carry no alignment guarantee, so every store is unaligned; after the transpose, a,
    // b, d and e are the first four fields of records k to k+3.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rec + at), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rec + r + at), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rec + 2 * r + at), d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rec + 3 * r + at), e);
    // The fifth column follows the four transposed fields, at byte at + 16 of each record.
    if constexpr (P::kColumns == 5) {
      alignas(16) std::uint32_t lanes[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes), IeeeToMbf4(Load4(c[4] + k)));
      for (std::size_t i = 0; i < 4; ++i) PutU32(rec + i * r + at + 16, lanes[i]);
    } else if constexpr (P::kColumns == 6) {
      const __m128i f = IeeeToMbf4(Load4(c[4] + k)), g = IeeeToMbf4(Load4(c[5] + k));
      // lo interleaves to f0 g0 f1 g1 and hi to f2 g2 f3 g3. Each 8-byte half is therefore one
      // record's fifth and sixth fields, written with an 8-byte store.
      const __m128i lo = _mm_unpacklo_epi32(f, g), hi = _mm_unpackhi_epi32(f, g);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(rec + at + 16), lo);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(rec + r + at + 16), _mm_srli_si128(lo, 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(rec + 2 * r + at + 16), hi);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(rec + 3 * r + at + 16), _mm_srli_si128(hi, 8));
    }
    // Dates stay scalar, in bar order, through the same writer.
    for (std::size_t i = 0; i < 4; ++i) {
      std::uint32_t dateCode, timeCode;
      dates.Codes(date[k + static_cast<std::int32_t>(i)], dateCode, timeCode);
      PutU32(rec + i * r, dateCode);
      if constexpr (S.time >= 0) PutU32(rec + i * r + 4 * S.time, timeCode);
    }
  }
  // The 0 to 3 bars left over go through the generic loop, starting at bar from + k and record k.
  EncodeWith(S, s, from + k, count - k, out + static_cast<std::size_t>(k) * r);
}

template <const LayoutShape& S>
void DecodeAs(const std::uint8_t* in, std::int32_t count, TBarSeries& out, std::int32_t to) {
  using P = Packed<S>;
  constexpr std::size_t r = static_cast<std::size_t>(S.recordBytes()), at = 4 * P::kFirst;
  float* c[6];
  PresentColumns<float*>(S, out.Open + to, out.High + to, out.Low + to, out.Close + to, out.Volume + to,
                         out.OpenInt + to, c);
  // The columns the layout lacks read as zeros. (The series' members are
  // packed: copied out, never bound by reference.)
  float* const open = out.Open;
  float* const openInt = out.OpenInt;
  // The vector loop writes only the present columns. An absent open or open-interest column is
  // therefore zeroed for all count bars beforehand, and the tail zeroes its share again through
  // GetField.
  if (S.open < 0) std::fill_n(open + to, count, 0.0f);
  if (S.openInt < 0) std::fill_n(openInt + to, count, 0.0f);
  double* date = out.Date + to;
  BarDateReader dates;
  std::int32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const std::uint8_t* rec = in + static_cast<std::size_t>(k) * r;
    auto row = [rec](std::size_t i, std::size_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + i * r + offset));
    };
    // Loads the 16 bytes of the first four fields of each of four records; the transpose turns
    // them into four columns of four bars each.
    __m128i a = row(0, at), b = row(1, at), d = row(2, at), e = row(3, at);
    Transpose(a, b, d, e);
    _mm_storeu_ps(c[0] + k, _mm_castsi128_ps(MbfToIeee4(a)));
    _mm_storeu_ps(c[1] + k, _mm_castsi128_ps(MbfToIeee4(b)));
    _mm_storeu_ps(c[2] + k, _mm_castsi128_ps(MbfToIeee4(d)));
    _mm_storeu_ps(c[3] + k, _mm_castsi128_ps(MbfToIeee4(e)));
    if constexpr (P::kColumns == 5) {
      // The fifth field of each record is gathered one by one into a single vector.
      const __m128i f = _mm_setr_epi32(
          static_cast<int>(GetU32(rec + at + 16)), static_cast<int>(GetU32(rec + r + at + 16)),
          static_cast<int>(GetU32(rec + 2 * r + at + 16)), static_cast<int>(GetU32(rec + 3 * r + at + 16)));
      _mm_storeu_ps(c[4] + k, _mm_castsi128_ps(MbfToIeee4(f)));
    } else if constexpr (P::kColumns == 6) {
      auto pair = [rec](std::size_t i) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rec + i * r + at + 16));
      };
      // Each pair(i) loads one record's fifth and sixth fields into the low 8 bytes, so lo holds
      // records 0 and 1 and hi holds records 2 and 3.
      const __m128 lo = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(0), pair(1)));
      const __m128 hi = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(2), pair(3)));
      // Shuffle 2,0,2,0 takes lanes 0 and 2 of lo and of hi, giving the fifth fields of the four
      // records; 3,1,3,1 gives the sixth fields.
      const __m128i f = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i g = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
      _mm_storeu_ps(c[4] + k, _mm_castsi128_ps(MbfToIeee4(f)));
      _mm_storeu_ps(c[5] + k, _mm_castsi128_ps(MbfToIeee4(g)));
    }
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint8_t* one = rec + i * r;
      date[k + static_cast<std::int32_t>(i)] =
          dates.Read(GetU32(one), S.time >= 0 ? GetU32(one + 4 * S.time) : 0);
    }
  }
  // The remaining 0 to 3 records go into bars to + k onward through the generic loop.
  DecodeWith(S, in + static_cast<std::size_t>(k) * r, count - k, out, to + k);
}
#else
template <const LayoutShape& S>
void EncodeAs(const TBarSeries& s, std::int32_t from, std::int32_t count, std::uint8_t* out) {
  EncodeWith(S, s, from, count, out);
}

template <const LayoutShape& S>
void DecodeAs(const std::uint8_t* in, std::int32_t count, TBarSeries& out, std::int32_t to) {
  DecodeWith(S, in, count, out, to);
}
#endif

// Pairs a shape from the table with its encode and decode functions, which are specialised for
// that shape at compile time.
struct Kernels {
  const LayoutShape* shape;
  void (*encode)(const TBarSeries&, std::int32_t, std::int32_t, std::uint8_t*);
  void (*decode)(const std::uint8_t*, std::int32_t, TBarSeries&, std::int32_t);
};

// Only these six shapes get specialised loops. EncodeAs and DecodeAs take the shape as a template
// reference, so its field indices are constants.
constexpr Kernels kKernels[] = {
    {&kDaily5, EncodeAs<kDaily5>, DecodeAs<kDaily5>},
    {&kDaily6, EncodeAs<kDaily6>, DecodeAs<kDaily6>},
    {&kDaily7, EncodeAs<kDaily7>, DecodeAs<kDaily7>},
    {&kIntraday6, EncodeAs<kIntraday6>, DecodeAs<kIntraday6>},
    {&kIntraday7, EncodeAs<kIntraday7>, DecodeAs<kIntraday7>},
    {&kIntraday8, EncodeAs<kIntraday8>, DecodeAs<kIntraday8>},
};

// Compares shapes by value, so an equal shape built elsewhere still finds its kernels; nullptr
// sends the caller to the generic loops.
const Kernels* KernelsOf(const LayoutShape& shape) noexcept {
  for (const Kernels& k : kKernels)
    if (*k.shape == shape) return &k;
  return nullptr;
}

}  // namespace

std::string HeaderRecord(const LayoutShape& shape, std::uint16_t recordCount) {
  // The header is one record long, all zero bytes except the u16 count at offset 2.
  std::string h(static_cast<std::size_t>(shape.recordBytes()), '\0');
  PutU16(reinterpret_cast<std::uint8_t*>(h.data()) + 2, recordCount);
  return h;
}

void EncodeBars(const TBarSeries& s, std::int32_t from, std::int32_t count, const LayoutShape& shape,
                std::uint8_t* out) {
  // A shape found in the table runs its specialised kernel; any other shape falls back to
  // EncodeWith, with the shape read at run time.
  if (const Kernels* k = KernelsOf(shape)) return k->encode(s, from, count, out);
  EncodeWith(shape, s, from, count, out);
}

void DecodeBars(const std::uint8_t* in, std::int32_t count, const LayoutShape& shape, TBarSeries& out,
                std::int32_t to) {
  if (const Kernels* k = KernelsOf(shape)) return k->decode(in, count, out, to);
  DecodeWith(shape, in, count, out, to);
}

TDateTime RecordDate(const std::uint8_t* record, const LayoutShape& shape) {
  // Unlike DecodeBars, which uses a BarDateReader, this converts the one record through
  // MsDateTimeToDateTime directly.
  return MsDateTimeToDateTime(GetU32(record), shape.time >= 0 ? GetU32(record + 4 * shape.time) : 0);
}

float RecordClose(const std::uint8_t* record, const LayoutShape& shape) {
  float close;
  // Returns 0 for a layout without a close field.
  GetField(record, shape.close, &close);
  return close;
}

}  // namespace metastock
