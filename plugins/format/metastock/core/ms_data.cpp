#include "ms_data.h"

#include "ms_codes.h"
#include "ms_bytes.h"

namespace cedar {

namespace {

inline void PutField(std::uint8_t* record, int field, float value) {
  if (field >= 0) PutU32(record + 4 * field, FloatToMbf(value));
}

inline float GetField(const std::uint8_t* record, int field) {
  return field >= 0 ? MbfToFloat(GetU32(record + 4 * field)) : 0.0f;
}

}  // namespace

std::string HeaderRecord(const LayoutShape& shape, std::uint16_t recordCount) {
  std::string h(static_cast<std::size_t>(shape.recordBytes()), '\0');
  PutU16(reinterpret_cast<std::uint8_t*>(h.data()) + 2, recordCount);
  return h;
}

void EncodeBars(const TBarSeries& s, std::int32_t from, std::int32_t count,
                const LayoutShape& shape, std::uint8_t* out) {
  const std::size_t r = static_cast<std::size_t>(shape.recordBytes());
  BarDateWriter dates;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t i = from + k;
    std::uint8_t* rec = out + static_cast<std::size_t>(k) * r;
    std::uint32_t date, time;
    dates.Codes(s.Date[i], date, time);
    PutU32(rec, date);
    if (shape.time >= 0) PutU32(rec + 4 * shape.time, time);
    PutField(rec, shape.open, s.Open[i]);
    PutField(rec, shape.high, s.High[i]);
    PutField(rec, shape.low, s.Low[i]);
    PutField(rec, shape.close, s.Close[i]);
    PutField(rec, shape.volume, s.Volume[i]);
    PutField(rec, shape.openInt, s.OpenInt[i]);
  }
}

void DecodeBars(const std::uint8_t* in, std::int32_t count, const LayoutShape& shape,
                TBarSeries& out, std::int32_t to) {
  const std::size_t r = static_cast<std::size_t>(shape.recordBytes());
  BarDateReader dates;
  for (std::int32_t k = 0; k < count; ++k) {
    const std::uint8_t* rec = in + static_cast<std::size_t>(k) * r;
    const std::int32_t i = to + k;
    out.Date[i] = dates.Read(GetU32(rec), shape.time >= 0 ? GetU32(rec + 4 * shape.time) : 0);
    out.Open[i] = GetField(rec, shape.open);
    out.High[i] = GetField(rec, shape.high);
    out.Low[i] = GetField(rec, shape.low);
    out.Close[i] = GetField(rec, shape.close);
    out.Volume[i] = GetField(rec, shape.volume);
    out.OpenInt[i] = GetField(rec, shape.openInt);
  }
}

TDateTime RecordDate(const std::uint8_t* record, const LayoutShape& shape) {
  return MsDateTimeToDateTime(GetU32(record), shape.time >= 0 ? GetU32(record + 4 * shape.time) : 0);
}

float RecordClose(const std::uint8_t* record, const LayoutShape& shape) {
  return GetField(record, shape.close);
}

}  // namespace cedar
