// MBF singles and the date and time codes, byte for byte.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/metastock/core/ms_bytes.h"
#include "plugins/format/metastock/core/ms_codes.h"
#include "plugins/format/metastock/core/ms_data.h"
#include "tests/format/metastock/ref_folder.h"

namespace {

using namespace metastock;

// The bytes on disk (little-endian) of a word.
std::array<int, 4> Bytes(std::uint32_t w) {
  return {int(w & 0xFF), int(w >> 8 & 0xFF), int(w >> 16 & 0xFF), int(w >> 24)};
}

std::uint32_t BitsOf(float x) {
  std::uint32_t u;
  std::memcpy(&u, &x, 4);
  return u;
}

struct MbfCase {
  float value;
  std::array<int, 4> bytes;
};

TEST(MsCodes, MbfGoldenBytesBothWays) {
  const MbfCase cases[] = {{1.0f, {0x00, 0x00, 0x00, 0x81}}, {-1.0f, {0x00, 0x00, 0x80, 0x81}},
                           {0.5f, {0x00, 0x00, 0x00, 0x80}}, {100.0f, {0x00, 0x00, 0x48, 0x87}},
                           {0.0f, {0x00, 0x00, 0x00, 0x00}}, {FLT_MIN, {0x00, 0x00, 0x00, 0x03}},
                           {0.1f, {0xCD, 0xCC, 0x4C, 0x7D}}, {-0.0f, {0x00, 0x00, 0x80, 0x02}}};
  for (const MbfCase& c : cases) {
    SCOPED_TRACE(c.value);
    const std::uint32_t w = FloatToMbf(c.value);
    EXPECT_EQ(Bytes(w), c.bytes);
    EXPECT_EQ(BitsOf(MbfToFloat(w)), BitsOf(c.value));  // -0 comes back as -0
  }
}

TEST(MsCodes, ValuesOutsideTheMbfRangeSaturateOrVanishInsteadOfWrapping) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(FloatToMbf(inf), 0xFF7FFFFFu);
  EXPECT_EQ(FloatToMbf(-inf), 0xFFFFFFFFu);
  EXPECT_EQ(FloatToMbf(std::ldexp(1.0f, 127)), 0xFF7FFFFFu);
  EXPECT_EQ(FloatToMbf(FLT_MAX), 0xFF7FFFFFu);
  EXPECT_EQ(FloatToMbf(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(FloatToMbf(FLT_MIN / 4), 0u);                     // a denormal
  EXPECT_EQ(FloatToMbf(std::ldexp(1.0f, 126)), 0xFF000000u);  // the largest that fits exactly
  // Exponent bytes 0 to 2 read as zero, never as a huge value or NaN.
  for (std::uint32_t w : {0x00123456u, 0x01000000u, 0x02400000u, 0x02C00000u}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(MbfToFloat(w), 0.0f);
  }
  EXPECT_FALSE(std::isnan(MbfToFloat(0xFFFFFFFFu)));
}

TEST(MsCodes, EveryNormalFloatOfTheRangeGoesThereAndBack) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> any;
  for (int i = 0; i < 200000; ++i) {
    std::uint32_t bits = any(rng);
    const std::uint32_t exponent = bits >> 23 & 0xFF;
    if (exponent == 0 || exponent >= 254) continue;
    float x;
    std::memcpy(&x, &bits, 4);
    ASSERT_EQ(BitsOf(MbfToFloat(FloatToMbf(x))), bits);
    ASSERT_EQ(FloatToMbf(x), msref::ToMbf(x)) << x;  // the independent form agrees
  }
}

TEST(MsCodes, DateAndTimeCodeGoldenBytes) {
  EXPECT_EQ(Bytes(MsDateCode(2009, 3, 15)), (std::array<int, 4>{0x58, 0x18, 0x05, 0x95}));
  EXPECT_EQ(Bytes(MsDateCode(2009, 3, 13)), (std::array<int, 4>{0x48, 0x18, 0x05, 0x95}));
  EXPECT_EQ(Bytes(MsDateCode(2009, 3, 16)), (std::array<int, 4>{0x60, 0x18, 0x05, 0x95}));
  EXPECT_EQ(Bytes(MsDateCode(1999, 12, 31)), (std::array<int, 4>{0xF0, 0xFF, 0x71, 0x94}));
  EXPECT_EQ(Bytes(MsTimeCode(14, 35, 20)), (std::array<int, 4>{0x00, 0x28, 0x0C, 0x92}));
  EXPECT_EQ(MsTimeCode(0, 0, 0), 0u);
  // 09:29:59.7 is rounded to the second first: time code 93000.
  std::uint32_t date, time;
  BarDateWriter().Codes(EncodeDateTime(2009, 3, 15, 9, 29, 59) + 0.7 / 86400, date, time);
  EXPECT_EQ(date, MsDateCode(2009, 3, 15));
  EXPECT_EQ(Bytes(time), (std::array<int, 4>{0x00, 0xA4, 0x35, 0x91}));
}

TEST(MsCodes, DecodingGivesZeroForWhatIsNoDateOrTime) {
  EXPECT_EQ(MsDateTimeToDateTime(MsDateCode(2009, 3, 15), 0), EncodeDate(2009, 3, 15));
  EXPECT_EQ(MsDateTimeToDateTime(MsDateCode(2009, 3, 15), MsTimeCode(14, 35, 20)),
            EncodeDateTime(2009, 3, 15, 14, 35, 20));
  struct Bad {
    std::uint32_t date, time;
  };
  const Bad cases[] = {{FloatToMbf(1090230), 0},                       // 30 February
                       {FloatToMbf(1090015), 0},                       // month 0
                       {FloatToMbf(1090132), 0},                       // day 32
                       {MsDateCode(2009, 3, 15), FloatToMbf(250000)},  // hour 25
                       {MsDateCode(2009, 3, 15), FloatToMbf(-5)},
                       {FloatToMbf(-1090315), 0},
                       {0xFF7FFFFFu, 0},  // far beyond an int
                       {MsDateCode(2009, 3, 15), 0xFFFFFFFFu}};
  for (const Bad& c : cases) EXPECT_EQ(MsDateTimeToDateTime(c.date, c.time), 0.0) << c.date << " " << c.time;
}

// The codes the fast writer gives x (left in date and time), and the reader's
// date back, against the helpers they stand for.
void ExpectBarDateAsTheHelpers(BarDateWriter& writer, BarDateReader& reader, double x, std::uint32_t& date,
                               std::uint32_t& time) {
  writer.Codes(x, date, time);
  int y, mo, d, h, mi, s, ms;
  ASSERT_TRUE(DecodeDateTime(RoundDateTimeToSecond(x), y, mo, d, h, mi, s, ms));
  ASSERT_EQ(date, MsDateCode(y, mo, d)) << x;
  ASSERT_EQ(time, MsTimeCode(h, mi, s)) << x;
  const TDateTime expected = TruncDateTimeToSecond(MsDateTimeToDateTime(date, time));
  ASSERT_EQ(reader.Read(date, time), expected) << x;
}

// The fast writer and reader of bar dates against the helpers they stand for.
TEST(MsCodes, BarDatesAgreeWithTheDateHelpersEverywhere) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> anyDate(1.0, 80000.0);
  BarDateWriter writer;
  BarDateReader reader;
  for (int i = 0; i < 300000; ++i) {
    double x = anyDate(rng);
    if (i % 3 == 0) x = std::floor(x) + (i % 86400) / 86400.0 + (i % 7 - 3) * 1e-6;  // near whole seconds
    if (i % 1000 == 0) x = std::floor(x) + 1 - 0.3 / 86400;  // carries into the next day
    std::uint32_t date, time;
    ASSERT_NO_FATAL_FAILURE(ExpectBarDateAsTheHelpers(writer, reader, x, date, time));
    ASSERT_EQ(MsDateTimeToDateTime(date, time), TruncDateTimeToSecond(MsDateTimeToDateTime(date, time)));
  }
}

// Bars in order, as a history holds them: the writer and the reader carry a
// day of the month forward between bars, across month, year and leap days,
// and backwards when the order breaks.
TEST(MsCodes, BarDatesInOrderAgreeWithTheDateHelpers) {
  const double steps[] = {1, 3, 0.5, 1.0 / 1440, 11, 29, -2};
  BarDateWriter writer;
  BarDateReader reader;
  double x = EncodeDate(1899, 12, 31);
  for (int i = 0; i < 200000; ++i) {
    x += steps[i % 7 == 6 ? 6 : (i / 7) % 6];
    std::uint32_t date, time;
    ASSERT_NO_FATAL_FAILURE(ExpectBarDateAsTheHelpers(writer, reader, x, date, time));
  }
  EXPECT_GT(x, EncodeDate(2100, 1, 1));  // the walk crossed 2000's leap day and 2100's non-leap year
}

// The columns of a series by value: its members are packed, never bound by
// reference.
std::array<float*, 6> ColumnsOf(const TBarSeries& s) {
  return {s.Open, s.High, s.Low, s.Close, s.Volume, s.OpenInt};
}

std::array<int, 6> FieldsOf(const LayoutShape& shape) {
  return {shape.open, shape.high, shape.low, shape.close, shape.volume, shape.openInt};
}

// Whole records of every layout, field by field against the single-value
// conversions: values that take the rare ways (zeros, denormals, infinities,
// NaN, the ends of the range) in every position of a group of bars, counts
// and offsets that leave bars over, and records of arbitrary words read back.
TEST(MsCodes, RecordsOfEveryLayoutHoldEachFieldAsItsOwnConversion) {
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {0.0f,
                            -0.0f,
                            FLT_MIN / 4,
                            -FLT_MIN / 4,
                            FLT_MIN,
                            inf,
                            -inf,
                            FLT_MAX,
                            -FLT_MAX,
                            std::ldexp(1.0f, 126),
                            std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> price(-1e6f, 1e6f);
  std::uniform_int_distribution<std::uint32_t> word;
  const std::int32_t n = 4 * 9 + 3, from = 2;
  BarSeriesPtr s(NewBarSeries(from + n));
  const auto in = ColumnsOf(*s);
  for (std::int32_t i = 0; i < s->Count; ++i) {
    s->Date[i] = EncodeDateTime(2010, 1, 1, 9, 30, 0) + i * 1.5;
    for (std::size_t c = 0; c < in.size(); ++c)
      in[c][i] =
          i % 3 == 0 ? specials[(static_cast<std::size_t>(i) * 7 + c) % std::size(specials)] : price(rng);
  }
  for (const LayoutShape* shape : {&kDaily5, &kDaily6, &kDaily7, &kIntraday6, &kIntraday7, &kIntraday8}) {
    SCOPED_TRACE(shape->fields * 10 + (shape->time >= 0));
    const auto r = static_cast<std::size_t>(shape->recordBytes());
    const auto fields = FieldsOf(*shape);
    std::vector<std::uint8_t> records(n * r);
    EncodeBars(*s, from, n, *shape, records.data());
    BarDateWriter dates;
    for (std::int32_t k = 0; k < n; ++k) {
      const std::uint8_t* rec = records.data() + static_cast<std::size_t>(k) * r;
      std::uint32_t date, time;
      dates.Codes(s->Date[from + k], date, time);
      ASSERT_EQ(GetU32(rec), date) << k;
      if (shape->time >= 0) {
        ASSERT_EQ(GetU32(rec + 4 * shape->time), time) << k;
      }
      for (std::size_t c = 0; c < fields.size(); ++c) {
        if (fields[c] < 0) continue;
        ASSERT_EQ(GetU32(rec + 4 * fields[c]), FloatToMbf(in[c][from + k])) << k << " " << c;
      }
    }
    // Back: any words, exponent bytes 0 to 2 among them, into bars [to, to + n).
    for (std::uint8_t& b : records) b = static_cast<std::uint8_t>(word(rng));
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); k += 5)
      records[k * r + 4 * static_cast<std::size_t>(shape->close) + 3] = static_cast<std::uint8_t>(k % 3);
    const std::int32_t to = 3;
    BarSeriesPtr out(NewBarSeries(to + n));
    const auto back = ColumnsOf(*out);
    for (float* column : back) std::fill_n(column, out->Count, 7.0f);
    DecodeBars(records.data(), n, *shape, *out, to);
    for (std::int32_t k = 0; k < n; ++k) {
      const std::uint8_t* rec = records.data() + static_cast<std::size_t>(k) * r;
      for (std::size_t c = 0; c < fields.size(); ++c) {
        const float expected = fields[c] >= 0 ? MbfToFloat(GetU32(rec + 4 * fields[c])) : 0.0f;
        ASSERT_EQ(BitsOf(back[c][to + k]), BitsOf(expected)) << k << " " << c;
      }
    }
  }
}

}  // namespace
