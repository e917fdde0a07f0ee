#include "plugins/format/textstore/core/text_read.h"

#include <algorithm>
#include <string>

#include "plugin_api/date_helpers.h"
#include "plugin_api/text_fields.h"
#include "plugins/format/textstore/core/text_numbers.h"

namespace textstore {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The token rule: runs of the separator count as one and leading ones are
// skipped; a separator of 0 makes the whole line one field.
class Tokens {
 public:
  Tokens(std::string_view s, char sep) : s_(s), sep_(sep) {}
  // The next field, or an empty one when they have run out.
  std::string_view Next() noexcept {
    const std::size_t n = s_.size();
    while (i_ < n && s_[i_] == sep_) ++i_;
    const std::size_t start = i_;
    while (i_ < n && s_[i_] != sep_) ++i_;  // fields are short: no call per field
    return s_.substr(start, i_ - start);
  }

 private:
  std::string_view s_;
  char sep_;
  std::size_t i_ = 0;
};

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

struct Cut {
  std::size_t at, length;
};

std::string_view CutAt(std::string_view text, Cut c) {
  return c.at >= text.size() ? std::string_view() : text.substr(c.at, c.length);
}

// The parts of a date or time text: split by the separator, or cut at fixed
// places when it is 0. Reads up to max of them into parts; `numbers` tells
// whether those are all whole numbers. The count is capped at max.
struct Parts {
  int count = 0;
  bool numbers = true;
  int value[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};  // as written: a year of four digits is never windowed
};

// Digits and separators alone split the same by the delimited rule as at
// each separator, and each part is a number exactly when it is not empty:
// read them in one pass. False, with p untouched, for any other text.
bool ReadPlainParts(std::string_view text, char sep, int max, Parts& p) {
  if (text.empty() || static_cast<unsigned char>(sep) <= 32 || sep == '"' || IsDigitChar(sep)) return false;
  Parts r;
  long value = 0;
  int length = 0;
  auto close = [&] {
    if (r.count < max) {
      r.digits[r.count] = length;
      r.value[r.count++] = static_cast<int>(value);
      if (length == 0 || value > 2147483647L) r.numbers = false;
    }
    value = 0;
    length = 0;
  };
  for (char c : text) {
    if (c == sep) {
      close();
    } else if (IsDigitChar(c)) {
      if (value <= 2147483647L) value = value * 10 + (c - '0');
      ++length;
    } else {
      return false;
    }
  }
  close();
  p = r;
  return true;
}

Parts ReadParts(std::string_view text, char sep, const Cut* cuts, int cutCount, int max) {
  Parts p;
  auto take = [&p](std::string_view part) {
    if (!ReadWholeNumber(part, p.value[p.count])) p.numbers = false;
    p.digits[p.count] = DigitCount(part);
    ++p.count;
  };
  if (sep == 0) {
    for (int k = 0; k < std::min(cutCount, max); ++k) take(CutAt(text, cuts[k]));
    return p;
  }
  if (ReadPlainParts(text, sep, max, p)) return p;
  ForEachField(text, sep, [&](std::string_view part) {
    take(part);
    return p.count < max;
  });
  return p;
}

constexpr Cut kDateCuts[3][3] = {{{0, 2}, {2, 2}, {4, 2}},   // codes 0-2
                                 {{0, 2}, {2, 2}, {4, 4}},   // codes 3-4
                                 {{0, 4}, {4, 2}, {6, 2}}};  // code 5
constexpr Cut kTimeCuts[3] = {{0, 2}, {2, 2}, {4, 2}};

// Two-digit years below 70 are the 2000s, 70 to 99 the 1900s.
int YearWindow(const Parts& p, int k) { return YearAsWritten(p.value[k], p.digits[k], 70); }

bool ValidParts(const DateParts& d, const TimeParts& t) {
  return IsValidDate(d.year, d.month, d.day) && IsValidTime(t.hour, t.minute, t.second);
}

TDateTime DayAndTime(const DateParts& d, const TimeParts& t) {
  return EncodeDate(d.year, d.month, d.day) + (3600 * t.hour + 60 * t.minute + t.second) / 86400.0;
}

float Price(std::string_view field, char decimal) {
  std::size_t at = decimal && decimal != '.' ? field.find(decimal) : kNone;
  return static_cast<float>(ReadDecimalPrefix(field, at));
}

// The volume text gets a point vol_trunc characters before its end (the LF of
// a last field counted), then reads as a price without decimal mapping.
float Volume(std::string_view field, std::uint16_t volTrunc) {
  if (volTrunc == 0) return static_cast<float>(ReadDecimalPrefix(field));
  const long p = static_cast<long>(field.size()) - volTrunc;  // 1-based position
  const std::size_t at = p < 1 ? 0 : static_cast<std::size_t>(p - 1);
  std::string text;
  text.reserve(field.size() + 1);
  text.append(field.substr(0, at)).append(1, '.').append(field.substr(at));
  return static_cast<float>(ReadDecimalPrefix(text));
}

}  // namespace

TDateTime BarDateTime(const DateParts& d, const TimeParts& t) {
  // For days after 1899-12-30 the truncation gives back exactly the date and
  // time it was built from, so it is built directly: a decode and an encode
  // less for every bar read.
  if (EncodeDate(d.year, d.month, d.day) >= 1)
    return EncodeDateTime(d.year, d.month, d.day, t.hour, t.minute, t.second);
  return TruncDateTimeToSecond(DayAndTime(d, t));
}

bool DateFromText(std::string_view text, const TextLayout& layout, DateParts& out) {
  out = DateParts{};
  const int form = layout.format_date;
  const Cut* cuts = kDateCuts[form < 3 ? 0 : form < 5 ? 1 : 2];
  Parts p = ReadParts(text, layout.del_date, cuts, form <= 5 ? 3 : 0, 3);
  if (p.count < 3 || form > 5 || !p.numbers) return false;
  const int* v = p.value;
  switch (form % 3) {
    case 0:
      out = {YearWindow(p, 2), v[1], v[0]};
      break;
    case 1:
      out = {YearWindow(p, 2), v[0], v[1]};
      break;
    default:
      out = {YearWindow(p, 0), v[1], v[2]};
      break;
  }
  return true;
}

TimeRead TimeFromText(std::string_view text, const TextLayout& layout, TimeParts& out) {
  out = TimeParts{};
  const int form = layout.format_time;
  const int wanted = form == 1 ? 3 : 2;
  Parts p = ReadParts(text, layout.del_time, kTimeCuts, form == 0 ? 2 : form == 1 ? 3 : 0, wanted);
  if (p.count < 2) return TimeRead::kFewParts;
  if (form > 1) return TimeRead::kNoForm;
  if (p.count < wanted) return TimeRead::kTwoOfThree;
  if (!p.numbers) return TimeRead::kNotNumber;
  out = {p.value[0], p.value[1], form == 1 ? p.value[2] : 0};
  return TimeRead::kOk;
}

TDateTime LineDateTime(std::string_view line, const TextLayout& layout) {
  const std::string_view used = UsedColumns(layout);
  const std::size_t datePos = used.rfind('D'), timePos = used.rfind('T');
  if (datePos == kNone) return 0;
  std::string dateText, timeText;
  std::size_t count = 0;
  ForEachField(line, layout.del_column, [&](std::string_view f) {
    if (count == datePos) dateText.assign(f);
    if (count == timePos) timeText.assign(f);
    return ++count < layout.columns_n;
  });
  if (count < layout.columns_n) return 0;
  DateParts d;
  TimeParts t;
  if (!DateFromText(dateText, layout, d)) return 0;
  if (timePos != kNone) {
    TimeRead r = TimeFromText(timeText, layout, t);
    if (r == TimeRead::kTwoOfThree || r == TimeRead::kNotNumber) return 0;
  }
  return ValidParts(d, t) ? DayAndTime(d, t) : 0;
}

void BarFromLine(std::string_view line, const TextLayout& layout, TBarSeries& bars, std::int32_t i) {
  double date = 0;
  float open = 0, high = 0, low = 0, close = 0, volume = 0, openInt = 0;
  if (line.size() >= 3) {
    DateParts d;
    TimeParts t;
    Tokens tokens(line, layout.del_column);
    for (char letter : UsedColumns(layout)) {
      std::string_view f = tokens.Next();
      switch (letter) {
        case 'D':
          (void)DateFromText(f, layout, d);  // unreadable: all parts 0, the bar undated
          break;
        case 'T':
          TimeFromText(f, layout, t);
          break;
        case 'O':
          open = Price(f, layout.del_decimal);
          break;
        case 'H':
          high = Price(f, layout.del_decimal);
          break;
        case 'L':
          low = Price(f, layout.del_decimal);
          break;
        case 'C':
          close = Price(f, layout.del_decimal);
          break;
        case 'I':
          openInt = Price(f, layout.del_decimal);
          break;
        case 'V':
          volume = Volume(f, layout.vol_trunc);
          break;
        default:
          break;
      }
    }
    if (ValidParts(d, t)) date = BarDateTime(d, t);
  }
  bars.Date[i] = date;
  bars.Open[i] = open;
  bars.High[i] = high;
  bars.Low[i] = low;
  bars.Close[i] = close;
  bars.Volume[i] = volume;
  bars.OpenInt[i] = openInt;
}

float LineClose(std::string_view line, const TextLayout& layout) {
  float close = 0;
  if (line.size() < 3) return close;
  Tokens tokens(line, layout.del_column);
  for (char letter : UsedColumns(layout)) {
    std::string_view f = tokens.Next();
    if (letter == 'C') close = Price(f, layout.del_decimal);
  }
  return close;
}

}  // namespace textstore
