/*
 * Turns bars into text lines in a folder's layout, writing straight into caller-given buffers.
 * LineFormatter settles once the field letters, the separator, the trailing empty fields and a
 * bound on one line's bytes. PutFields writes each field through the small Put helpers. PutLineEnd
 * then ends the line with an LF, or in file form with CR LF after turning each inner LF into CR
 * LF. The Format functions and the Append methods wrap this for strings, growing the string by
 * MaxLine() and trimming it back.
 */
#include "plugins/format/textstore/core/text_write.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin_api/date_helpers.h"
#include "plugins/format/textstore/core/text_numbers.h"

namespace textstore {

namespace {

// Room for three numbers padded to four digits and two one-byte separators, enough for any date or
// time PutDate and PutTime write.
constexpr std::size_t kDateTimeMax = 3 * PaddedTextMax(4) + 2;

struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The calendar date and time of RoundDateTimeToSecond(x). For days after
// 1899-12-30 the rounded seconds give them straight, without the encoding
// and decoding in between, which cannot change them.
Stamp StampOf(TDateTime x) {
  Stamp s;
  // Example: x = 2.999999999 gives day 2 and secs rounding to 86400, which rolls over to day 3 at
  // 00:00:00. Days outside [1, kLastDay) go through DecodeDateTime instead.
  if (x >= 1 && x < kLastDay) {
    auto day = static_cast<std::int32_t>(std::trunc(x));
    auto secs = static_cast<std::int32_t>(RoundHalfAway((x - day) * 86400.0));
    if (secs >= 86400) {
      ++day;
      secs = 0;
    }
    DecodeDate(day, s.year, s.month, s.day);
    s.hour = secs / 3600;
    s.minute = secs / 60 % 60;
    s.second = secs % 60;
    return s;
  }
  int msec;
  DecodeDateTime(RoundDateTimeToSecond(x), s.year, s.month, s.day, s.hour, s.minute, s.second, msec);
  return s;
}

char* PutSep(char* p, char sep) {
  if (sep) *p++ = sep;
  return p;
}

char* PutText(char* p, std::string_view text) {
  if (text.size() == 1) {  // a separator: no call for one byte
    *p = text[0];
    return p + 1;
  }
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

char* PutDate(char* p, const Stamp& s, const TextLayout& l) {
  const int form = l.format_date;
  // Forms 0 to 2 write a two-digit year and forms 3 to 5 write four digits. form % 3 picks
  // day-month-year, month-day-year or year-month-day, so form 4 writes month, day and a four-digit
  // year. A larger form writes nothing.
  if (form > 5) return p;
  // Two digits are the year's last two, before 1900 and after 2099 as well
  // (the year less 1900 or 2000 gave "-1" and "105").
  const int year = form >= 3 ? s.year : s.year % 100;
  const int yearWidth = form >= 3 ? 4 : 2;
  int a, b, c, widthA = 2, widthC = 2;
  switch (form % 3) {
    case 0:
      a = s.day, b = s.month, c = year, widthC = yearWidth;
      break;
    case 1:
      a = s.month, b = s.day, c = year, widthC = yearWidth;
      break;
    default:
      a = year, b = s.month, c = s.day, widthA = yearWidth;
      break;
  }
  p = PutSep(WritePadded(p, a, widthA), l.del_date);
  p = PutSep(WritePadded(p, b, 2), l.del_date);
  return WritePadded(p, c, widthC);
}

char* PutTime(char* p, const Stamp& s, const TextLayout& l) {
  // Form 0 writes hours and minutes, form 1 adds seconds, and a larger form writes nothing.
  if (l.format_time > 1) return p;
  p = PutSep(WritePadded(p, s.hour, 2), l.del_time);
  p = WritePadded(p, s.minute, 2);
  if (l.format_time == 1) p = WritePadded(PutSep(p, l.del_time), s.second, 2);
  return p;
}

char* PutPrice(char* p, float v, const TextLayout& l) {
  double d = v;
  if (d == 0) d = 0;  // -0 would print as "-0.000"
  return WriteFixed(p, d, l.dec_n, l.del_decimal);
}

char* PutVolume(char* p, float v) {
  // Rounding half away from zero turns -0.4 into -0, which the next line makes 0.
  double d = RoundHalfAway(v);
  if (d == 0) d = 0;
  return WriteWhole(p, d);
}

const char* HeaderWord(char letter) {
  switch (letter) {
    case 'D':
      return "DATE";
    case 'T':
      return "TIME";
    case 'O':
      return "OPEN";
    case 'H':
      return "HIGH";
    case 'L':
      return "LOW";
    case 'C':
      return "CLOSE";
    case 'V':
      return "VOLUME";
    case 'I':
      return "OINT";
    case 'N':
      return "TIKER";
    case 'U':
      return "CUSTOM";
    default:
      return "";
  }
}

// The most a field takes, its header word included.
std::size_t FieldMax(char letter, const TextLayout& l, std::size_t ticker) {
  // Six is the longest header word, so no field is bounded below that; ticker and custom text
  // count at their own length when longer.
  constexpr std::size_t kWord = 6;
  switch (letter) {
    case 'D':
    case 'T':
      return kDateTimeMax;
    case 'O':
    case 'H':
    case 'L':
    case 'C':
    case 'I':
      return FixedTextMax(l.dec_n);
    case 'V':
      return kWholeTextMax;
    case 'N':
      return std::max(ticker, kWord);
    case 'U':
      return std::max(l.custom_col.size(), kWord);
    default:
      return kWord;
  }
}

bool HasLf(std::string_view s) { return s.find('\n') != std::string_view::npos; }

}  // namespace

std::string FormatDate(TDateTime x, const TextLayout& layout) {
  char buf[kDateTimeMax];
  return std::string(buf, PutDate(buf, StampOf(x), layout));
}

std::string FormatTime(TDateTime x, const TextLayout& layout) {
  char buf[kDateTimeMax];
  return std::string(buf, PutTime(buf, StampOf(x), layout));
}

std::string FormatBarLine(const TBarSeries& bars, std::int32_t i, const TextLayout& layout,
                          std::string_view ticker) {
  std::string out;
  LineFormatter(layout, ticker, false).AppendBar(bars, i, out);
  return out;
}

std::string FormatHeaderLine(const TextLayout& layout) {
  std::string out;
  LineFormatter(layout, "", false).AppendHeader(out);
  return out;
}

LineFormatter::LineFormatter(const TextLayout& layout, std::string_view ticker, bool fileForm)
    : layout_(layout), used_(UsedColumns(layout)), ticker_(ticker), fileForm_(fileForm) {
  // Spaces win over a column delimiter; a delimiter of 0 leaves the separator empty.
  if (layout.spaces_n > 0) {
    separator_.assign(layout.spaces_n, ' ');
  } else if (layout.del_column) {
    separator_.assign(1, layout.del_column);
  }
  // Columns the layout counts beyond its letters are written as empty fields: three letters in
  // five columns with separator "," give a tail of ",,".
  for (std::size_t j = used_.size(); j < layout.columns_n; ++j)
    if (j > 0) tail_ += separator_;
  const char seps[] = {layout.del_date, layout.del_time, layout.del_decimal};
  convert_ = fileForm && (HasLf(separator_) || HasLf(std::string_view(seps, 3)) || HasLf(ticker_) ||
                          HasLf(layout.custom_col));
  // The 2 is the CR LF that ends a line in file form.
  maxLine_ = tail_.size() + 2;
  for (std::size_t j = 0; j < used_.size(); ++j)
    maxLine_ += FieldMax(used_[j], layout, ticker_.size()) + (j > 0 ? separator_.size() : 0);
  if (convert_) maxLine_ *= 2;  // each LF may become CR LF
}

char* LineFormatter::PutBar(const TBarSeries& bars, std::int32_t i, char* p) const {
  return PutLineEnd(p, PutFields(&bars, i, p));
}

char* LineFormatter::PutHeader(char* p) const { return PutLineEnd(p, PutFields(nullptr, 0, p)); }

void LineFormatter::AppendBar(const TBarSeries& bars, std::int32_t i, std::string& out) const {
  const std::size_t at = out.size();
  // The string first grows by the line bound so PutBar can write in place, then shrinks to the
  // bytes actually written.
  out.resize(at + maxLine_);
  out.resize(static_cast<std::size_t>(PutBar(bars, i, out.data() + at) - out.data()));
}

void LineFormatter::AppendHeader(std::string& out) const {
  const std::size_t at = out.size();
  out.resize(at + maxLine_);
  out.resize(static_cast<std::size_t>(PutHeader(out.data() + at) - out.data()));
}

// The LF that ends the line; in file form each LF of the line goes out as CR LF.
char* LineFormatter::PutLineEnd(char* begin, char* end) const {
  if (!fileForm_) {
    *end++ = '\n';
    return end;
  }
  if (convert_) {
    // The line is widened in place from the back, with a CR put before each LF, so "a", LF, "b"
    // becomes "a", CR, LF, "b"; the doubled maxLine_ gives the room.
    const long lfs = std::count(begin, end, '\n');
    char* to = end + lfs;
    for (char* from = end; from != begin;) {
      *--to = *--from;
      if (*from == '\n') *--to = '\r';
    }
    end += lfs;
  }
  *end++ = '\r';
  *end++ = '\n';
  return end;
}

// The fields of bar i, or the header words when bars is null.
char* LineFormatter::PutFields(const TBarSeries* bars, std::int32_t i, char* p) const {
  Stamp stamp;
  bool stamped = false;
  for (std::size_t j = 0; j < used_.size(); ++j) {
    // The separator goes before every field after the first, even one whose letter writes nothing.
    if (j > 0) p = PutText(p, separator_);
    const char letter = used_[j];
    if (!bars) {
      p = PutText(p, HeaderWord(letter));
      continue;
    }
    switch (letter) {
      case 'D':
      case 'T':
        // D and T share one stamp, decoded only for the first of them in the line.
        if (!stamped) stamp = StampOf(bars->Date[i]);
        stamped = true;
        p = letter == 'D' ? PutDate(p, stamp, layout_) : PutTime(p, stamp, layout_);
        break;
      case 'O':
        p = PutPrice(p, bars->Open[i], layout_);
        break;
      case 'H':
        p = PutPrice(p, bars->High[i], layout_);
        break;
      case 'L':
        p = PutPrice(p, bars->Low[i], layout_);
        break;
      case 'C':
        p = PutPrice(p, bars->Close[i], layout_);
        break;
      case 'I':
        p = PutPrice(p, bars->OpenInt[i], layout_);
        break;
      case 'V':
        p = PutVolume(p, bars->Volume[i]);
        break;
      case 'N':
        p = PutText(p, ticker_);
        break;
      case 'U':
        p = PutText(p, layout_.custom_col);
        break;
      default:
        break;
    }
  }
  return PutText(p, tail_);
}

}  // namespace textstore
