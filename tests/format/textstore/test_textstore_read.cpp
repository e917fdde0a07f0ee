/*
 * Tests the text store's line readers. DateFromText and TimeFromText split one field into parts by
 * the layout's separator and form number. LineDateTime and BarFromLine walk a whole line by the
 * layout's column letters, and their splitting rules differ. BarDateTime builds the stamp, and
 * LineClose reads only the close. Each layout starts from NoFileLayout with just the fields a case
 * needs changed.
 */
#include <gtest/gtest.h>

#include <random>

#include "plugin_api/date_helpers.h"
#include "plugin_api/text_fields.h"
#include "plugins/format/textstore/core/text_numbers.h"
#include "plugins/format/textstore/core/text_read.h"
#include "tests/format/textstore/textstore_test_util.h"

namespace {

// A zero separator means parts of fixed width, as the "010209" and "103045" cases show.
TextLayout Layout(char delDate = '/', int formatDate = 0, char delTime = ':', int formatTime = 0) {
  TextLayout l = NoFileLayout();
  l.del_date = delDate;
  l.format_date = static_cast<std::uint16_t>(formatDate);
  l.del_time = delTime;
  l.format_time = static_cast<std::uint16_t>(formatTime);
  return l;
}

TEST(DateFromText, FormsWidthsAndYearWindow) {
  const struct {
    const char* text;
    char del;
    int form;
    bool ok;
    DateParts date;
  } cases[] = {
      {"01/02/09", '/', 0, true, {2009, 2, 1}},
      {"31/12/99", '/', 0, true, {1999, 12, 31}},
      {"01/02/2009", '/', 3, true, {2009, 2, 1}},
      {"02/01/09", '/', 1, true, {2009, 2, 1}},
      {"09/02/01", '/', 2, true, {2009, 2, 1}},
      {"02/01/2009", '/', 4, true, {2009, 2, 1}},
      {"2009-02-01", '-', 5, true, {2009, 2, 1}},
      {"010209", 0, 0, true, {2009, 2, 1}},
      {"20090201", 0, 5, true, {2009, 2, 1}},
      {"01022009", 0, 3, true, {2009, 2, 1}},
      {"0102", 0, 0, false, {}},  // the year part is empty
      {"01/02/70", '/', 0, true, {1970, 2, 1}},
      {"01/02/69", '/', 0, true, {2069, 2, 1}},
      {"01/02/71", '/', 0, true, {1971, 2, 1}},
      {"01/02/0100", '/', 3, true, {100, 2, 1}},
      // Four digits are the year as written, never a year of the window.
      {"01/02/0001", '/', 3, true, {1, 2, 1}},
      {"01/02/0069", '/', 0, true, {69, 2, 1}},
      {"0001-02-01", '-', 5, true, {1, 2, 1}},
      {"00010201", 0, 5, true, {1, 2, 1}},
      {"01020001", 0, 3, true, {1, 2, 1}},
      {"01/02/09/xx", '/', 0, true, {2009, 2, 1}},  // parts beyond the third are ignored
      {"01/02", '/', 0, false, {}},
      {"01/0x/09", '/', 0, false, {}},
      {"01/02/09", '/', 7, false, {}},
      {" 1/ 2/ 9", '/', 0, true, {2009, 2, 1}},
      {"\"01\"/02/09", '/', 0, true, {2009, 2, 1}},
      {"31/02/09", '/', 0, true, {2009, 2, 31}},  // read, not checked here
  };
  // d starts at 9s, so each failing case also checks that all three parts come back as zero.
  for (const auto& c : cases) {
    DateParts d{9, 9, 9};
    EXPECT_EQ(DateFromText(c.text, Layout(c.del, c.form), d), c.ok) << c.text;
    EXPECT_EQ(d.year, c.date.year) << c.text;
    EXPECT_EQ(d.month, c.date.month) << c.text;
    EXPECT_EQ(d.day, c.date.day) << c.text;
  }
}

// The one-pass reading of digit-and-separator texts against the rule as
// written: SplitFields, then a whole number per part.
TEST(DateFromText, SameAsSplittingByTheRule) {
  // Seed 9 gives the same texts on every run; only digits, both separators, blanks, quotes and '+'
  // occur.
  std::mt19937 rng(9);
  const char alphabet[] = "0123456789//--  \"+";
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (int k = 0, n = static_cast<int>(rng() % 14); k < n; ++k)
      text += alphabet[rng() % (sizeof alphabet - 1)];
    const char sep = i % 2 ? '/' : '-';
    const int form = static_cast<int>(rng() % 6);
    const std::vector<std::string> parts = SplitFields(text, sep);
    int v[3] = {0, 0, 0};
    // The rule as written: at least three parts, each a whole number, and any fourth or later part
    // ignored.
    bool ok = parts.size() >= 3;
    for (int k = 0; ok && k < 3; ++k) ok = ReadWholeNumber(parts[static_cast<std::size_t>(k)], v[k]);
    DateParts d;
    ASSERT_EQ(DateFromText(text, Layout(sep, form), d), ok) << text;
    if (!ok) continue;
    // Each row gives the part that holds the year, the month and the day; forms 0 and 3 read day,
    // month, year, forms 1 and 4 read month, day, year, and forms 2 and 5 read year, month, day.
    const int order[3][3] = {{2, 1, 0}, {2, 0, 1}, {0, 1, 2}};  // year, month, day
    const int* o = order[form % 3];
    const int y = v[o[0]];
    // Only a year of at most two digits goes through the window: 69 becomes 2069 and 70 becomes
    // 1970, while "0069" stays the year 69.
    const bool windowed = DigitCount(parts[static_cast<std::size_t>(o[0])]) <= 2;
    const int year = !windowed ? y : y < 70 ? y + 2000 : y < 100 ? y + 1900 : y;
    ASSERT_EQ(d.year, year) << text;
    ASSERT_EQ(d.month, v[o[1]]) << text;
    ASSERT_EQ(d.day, v[o[2]]) << text;
  }
}

// Form 0 reads hours and minutes, and form 1 also reads seconds; without a separator each part is
// two characters, so "1030" under form 1 has an empty third part.
TEST(TimeFromText, FormsAndFailures) {
  const struct {
    const char* text;
    char del;
    int form;
    TimeRead result;
    TimeParts time;
  } cases[] = {
      {"10:30", ':', 0, TimeRead::kOk, {10, 30, 0}},    {"10:30:45", ':', 1, TimeRead::kOk, {10, 30, 45}},
      {"10:30:45", ':', 0, TimeRead::kOk, {10, 30, 0}}, {"10:30", ':', 1, TimeRead::kTwoOfThree, {}},
      {"103045", 0, 1, TimeRead::kOk, {10, 30, 45}},    {"103045", 0, 0, TimeRead::kOk, {10, 30, 0}},
      {"1030", 0, 1, TimeRead::kNotNumber, {}},  // the third part is empty
      {"10", ':', 0, TimeRead::kFewParts, {}},          {"xx", ':', 0, TimeRead::kFewParts, {}},
      {"10:xx", ':', 0, TimeRead::kNotNumber, {}},      {"10:30", ':', 2, TimeRead::kNoForm, {}},
      {"1030", 0, 2, TimeRead::kFewParts, {}},
  };
  // t starts at 9s, so every case that does not give kOk must leave all three parts at zero.
  for (const auto& c : cases) {
    TimeParts t{9, 9, 9};
    EXPECT_EQ(TimeFromText(c.text, Layout('/', 0, c.del, c.form), t), c.result) << c.text;
    EXPECT_EQ(t.hour, c.time.hour) << c.text;
    EXPECT_EQ(t.minute, c.time.minute) << c.text;
    EXPECT_EQ(t.second, c.time.second) << c.text;
  }
}

struct LineCase {
  const char* name;
  const char* line;
  TextLayout layout;
  // A value of 0 expects no date and time; the bar's date of 0 expects BarFromLine to store 0.
  double lineDateTime;  // LineDateTime, before truncation
  SeriesBar bar;        // BarFromLine
};

// columns_n follows the letter count, so every letter given is used.
TextLayout With(TextLayout l, const char* columns) {
  l.columns = columns;
  l.columns_n = static_cast<std::uint16_t>(l.columns.size());
  return l;
}

TEST(LineReaders, TheTwoSplittingRules) {
  const TextLayout def = Layout();
  TextLayout semi = def;
  semi.del_column = ';';
  semi.del_decimal = ',';
  TextLayout trunc2 = def;
  trunc2.vol_trunc = 2;
  const double d = At(2009, 2, 1), t = At(2009, 2, 1, 10, 30);
  // The cases show the two rules apart: BarFromLine drops an empty field and shifts the later
  // values left, reads a quoted date as 0, and stores the date alone when seconds are wanted but
  // missing, where LineDateTime gives 0 in that last case; both reject 31/02 and 24:00 at the line
  // even though DateFromText accepts 31/02.
  const LineCase cases[] = {
      {"plain", "01/02/09,10:30,1,2,0.5,1.5,100\n", def, t, {t, 1, 2, 0.5f, 1.5f, 100, 0}},
      {"seconds wanted",
       "01/02/09,10:30,1,2,0.5,1.5,100\n",
       Layout('/', 0, ':', 1),
       0,
       {d, 1, 2, 0.5f, 1.5f, 100, 0}},
      {"no time letter",
       "01/02/09,1,2,0.5,1.5,100\n",
       With(Layout('/', 0, 0, 0), "DOHLCV"),
       d,
       {d, 1, 2, 0.5f, 1.5f, 100, 0}},
      {"empty field", "01/02/09,10:30,,2,0.5,1.5,100\n", def, t, {t, 2, 0.5f, 1.5f, 100, 0, 0}},
      {"decimal comma", "01/02/09;10:30;1,2345;2;0,5;1,5;7\n", semi, t, {t, 1.2345f, 2, 0.5f, 1.5f, 7, 0}},
      {"volume last", "01/02/09,10:30,1,2,0.5,1.5,123456\n", trunc2, t, {t, 1, 2, 0.5f, 1.5f, 1234.56f, 0}},
      {"volume inside",
       "01/02/09,10:30,123456,1,2,0.5,1.5\n",
       With(trunc2, "DTVOHLC"),
       t,
       {t, 1, 2, 0.5f, 1.5f, 123.456f, 0}},
      {"fewer fields", "01/02/09,10:30,1\n", def, 0, {t, 1, 0, 0, 0, 0, 0}},
      {"no date field", "x,10:30,1\n", def, 0, {0, 1, 0, 0, 0, 0, 0}},
      {"quoted date", "\"01/02/09\",10:30,1,2,0.5,1.5,100\n", def, t, {0, 1, 2, 0.5f, 1.5f, 100, 0}},
      {"invalid date", "31/02/09,10:30,1,2,0.5,1.5,100\n", def, 0, {0, 1, 2, 0.5f, 1.5f, 100, 0}},
      {"invalid time", "01/02/09,24:00,1,2,0.5,1.5,100\n", def, 0, {0, 1, 2, 0.5f, 1.5f, 100, 0}},
      {"two characters", "1\n", With(def, "C"), 0, {0, 0, 0, 0, 0, 0, 0}},
      {"three characters", "55\n", With(def, "C"), 0, {0, 0, 0, 0, 55, 0, 0}},
      {"skipped letters", "01/02/09,x,y,10:30,1\n", With(def, "DNUTC"), t, {t, 0, 0, 0, 1, 0, 0}},
      {"later letter wins", "01/02/09,10:30,1,2\n", With(def, "DTCC"), t, {t, 0, 0, 0, 2, 0, 0}},
      {"open interest", "01/02/09,10:30,3.5\n", With(def, "DTI"), t, {t, 0, 0, 0, 0, 0, 3.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LineDateTime(c.line, c.layout), c.lineDateTime);
    // Every field starts at 9, so any field BarFromLine leaves unset shows up in the checks below.
    BarSeriesPtr s = SeriesOfBars({{9, 9, 9, 9, 9, 9, 9}});
    BarFromLine(c.line, c.layout, *s, 0);
    const SeriesBar b = BarsOfSeries(s.get())[0];
    // BarFromLine stores the stamp truncated to the second.
    EXPECT_EQ(b.date, c.bar.date == 0 ? 0 : TruncDateTimeToSecond(c.bar.date));
    EXPECT_EQ(b.open, c.bar.open);
    EXPECT_EQ(b.high, c.bar.high);
    EXPECT_EQ(b.low, c.bar.low);
    EXPECT_EQ(b.close, c.bar.close);
    EXPECT_EQ(b.volume, c.bar.volume);
    EXPECT_EQ(b.openInt, c.bar.openInt);
  }
}

TEST(LineReaders, ColumnsBeyondTheLetters) {
  TextLayout l = Layout();
  // The two positions beyond the letters still have to exist as fields: with columns_n 9,
  // LineDateTime needs at least 9.
  l.columns_n = 9;  // "DTOHLCV" and two positions that read nothing
  EXPECT_EQ(LineDateTime("01/02/09,10:30,1,2,3,4,5\n", l), 0);  // fewer than 9 fields
  EXPECT_EQ(LineDateTime("01/02/09,10:30,1,2,3,4,5,,x\n", l), At(2009, 2, 1, 10, 30));
  // A separator followed by the LF adds no field: the line as written reads no date.
  EXPECT_EQ(LineDateTime("01/02/09,10:30,1,2,3,4,5,,\n", l), 0);
  l.columns = "DTOHLCVI";
  l.columns_n = 7;  // the open interest letter is not used
  BarSeriesPtr s = SeriesOfBars({{0, 0, 0, 0, 0, 0, 0}});
  BarFromLine("01/02/09,10:30,1,2,3,4,5,6\n", l, *s, 0);
  EXPECT_EQ(s->OpenInt[0], 0);
  EXPECT_EQ(s->Volume[0], 5);
}

// BarDateTime skips the truncation where it cannot change anything: every
// second of days spread over the whole calendar, against the truncation.
TEST(BarDateTime, SameAsTruncatingTheDayAndTime) {
  // Days step by 7919 across the whole range; days divisible by 3 check every second, and all
  // other days check every 37th second.
  for (int day = -693593; day <= 2958465; day += 7919) {
    int y, m, d;
    DecodeDate(day, y, m, d);
    const DateParts date{y, m, d};
    for (int s = 0; s < 86400; s += day % 3 == 0 ? 1 : 37) {
      const TimeParts time{s / 3600, s / 60 % 60, s % 60};
      // This is the slow reference: the day plus seconds over 86400, truncated to the second.
      const double plain = TruncDateTimeToSecond(EncodeDate(y, m, d) + s / 86400.0);
      ASSERT_EQ(BarDateTime(date, time), plain) << y << "-" << m << "-" << d << " " << s;
    }
  }
}

TEST(LineClose, TheClosingPriceAsText) {
  const TextLayout def = Layout();
  EXPECT_EQ(LineClose("01/02/09,10:30,1,2,0.5,1.5,100\n", def), 1.5f);
  EXPECT_EQ(LineClose("01/02/09,10:30,1\n", def), 0);  // a missing field
  // A line of under 3 characters including its LF reads no close, as with BarFromLine.
  EXPECT_EQ(LineClose("5\n", With(def, "C")), 0);      // shorter than 3 characters
  EXPECT_EQ(LineClose("01/02/09,10:30,1,2\n", With(def, "DTCC")), 2);
  // Without a C in the letters there is no close to read, so the result is 0.
  EXPECT_EQ(LineClose("01/02/09,10:30,1,2,0.5,1.5,100\n", With(def, "DTOHLV")), 0);
  TextLayout semi = def;
  semi.del_column = ';';
  semi.del_decimal = ',';
  // The layout's decimal separator applies here too: "1,25" reads as 1.25.
  EXPECT_EQ(LineClose("01/02/09;10:30;1;2;0,5;1,25;7\n", semi), 1.25f);
}

}  // namespace
