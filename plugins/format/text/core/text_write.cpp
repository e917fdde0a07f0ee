/*
 * Turns bars into text lines under a layout, writing dates, times, prices, volumes and header
 * words. A LineFormatter is built once per layout and ticker. It works out the used column
 * letters, the column separator, the tail of separators for unused columns, and whether line feeds
 * need converting. AppendBar and AppendHeader then write fields in column order through
 * AppendFields. Date and time come from one StampOf per bar. File form ends lines with CR LF, and
 * the one-off Format functions use LF.
 */
#include "text_write.h"

#include "date_helpers.h"
#include "text_numbers.h"

namespace {

struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Decodes at whole seconds, and the milliseconds are dropped.
Stamp StampOf(TDateTime x) {
  Stamp s;
  int msec;
  DecodeDateTime(RoundDateTimeToSecond(x), s.year, s.month, s.day, s.hour, s.minute, s.second,
                 msec);
  return s;
}

void AppendSep(std::string& out, char sep) {
  if (sep) out += sep;
}

// form % 3 picks the order: 0 is day-month-year, 1 is month-day-year, 2 is year-month-day. Forms 3
// to 5 write a four-digit year. Forms 0 to 2 write the year minus 1900 or 2000, so 1985 gives 85
// and 2007 gives 07. Forms above 5 write nothing.
void AppendDate(const Stamp& s, const TTextLayout& l, std::string& out) {
  const int form = l.format_date;
  if (form > 5) return;
  const int year = form >= 3 ? s.year : s.year < 2000 ? s.year - 1900 : s.year - 2000;
  const int yearWidth = form >= 3 ? 4 : 2;
  int a, b, c, widthA = 2, widthC = 2;
  switch (form % 3) {
    case 0: a = s.day, b = s.month, c = year, widthC = yearWidth; break;
    case 1: a = s.month, b = s.day, c = year, widthC = yearWidth; break;
    default: a = year, b = s.month, c = s.day, widthA = yearWidth; break;
  }
  AppendPadded(out, a, widthA);
  AppendSep(out, l.del_date);
  AppendPadded(out, b, 2);
  AppendSep(out, l.del_date);
  AppendPadded(out, c, widthC);
}

void AppendTime(const Stamp& s, const TTextLayout& l, std::string& out) {
  // Form 0 writes hours and minutes, form 1 adds seconds, and higher forms write nothing.
  if (l.format_time > 1) return;
  AppendPadded(out, s.hour, 2);
  AppendSep(out, l.del_time);
  AppendPadded(out, s.minute, 2);
  if (l.format_time == 1) {
    AppendSep(out, l.del_time);
    AppendPadded(out, s.second, 2);
  }
}

void AppendPrice(float v, const TTextLayout& l, std::string& out) {
  double d = v;
  if (d == 0) d = 0;  // -0 would print as "-0.000"
  AppendFixed(out, d, l.dec_n, l.del_decimal);
}

void AppendVolume(float v, std::string& out) {
  double d = RoundHalfAway(v);
  // A volume that rounds to -0 is also written as 0.
  if (d == 0) d = 0;
  AppendWhole(out, d);
}

// An unknown letter has no word, but its column still gets its separator.
const char* HeaderWord(char letter) {
  switch (letter) {
    case 'D': return "DATE";
    case 'T': return "TIME";
    case 'O': return "OPEN";
    case 'H': return "HIGH";
    case 'L': return "LOW";
    case 'C': return "CLOSE";
    case 'V': return "VOLUME";
    case 'I': return "OINT";
    case 'N': return "TIKER";
    case 'U': return "CUSTOM";
    default: return "";
  }
}

bool HasLf(std::string_view s) { return s.find('\n') != std::string_view::npos; }

}  // namespace

std::string FormatDate(TDateTime x, const TTextLayout& layout) {
  std::string out;
  AppendDate(StampOf(x), layout, out);
  return out;
}

std::string FormatTime(TDateTime x, const TTextLayout& layout) {
  std::string out;
  AppendTime(StampOf(x), layout, out);
  return out;
}

std::string FormatBarLine(const TBarSeries& bars, std::int32_t i, const TTextLayout& layout,
                          std::string_view ticker) {
  std::string out;
  LineFormatter(layout, ticker, false).AppendBar(bars, i, out);
  return out;
}

std::string FormatHeaderLine(const TTextLayout& layout) {
  std::string out;
  LineFormatter(layout, "", false).AppendHeader(out);
  return out;
}

LineFormatter::LineFormatter(const TTextLayout& layout, std::string_view ticker, bool fileForm)
    : layout_(layout), used_(UsedColumns(layout)), ticker_(ticker), fileForm_(fileForm) {
  // spaces_n wins over del_column. With neither, the columns run together.
  if (layout.spaces_n > 0) {
    separator_.assign(layout.spaces_n, ' ');
  } else if (layout.del_column) {
    separator_.assign(1, layout.del_column);
  }
  // Pads each line out to columns_n columns. With columns_n 5, three letters and ',', the tail is
  // ",,".
  for (std::size_t j = used_.size(); j < layout.columns_n; ++j)
    if (j > 0) tail_ += separator_;
  const char seps[] = {layout.del_date, layout.del_time, layout.del_decimal, 0};
  // Conversion is needed only in file form, and only when some written piece can contain an LF.
  convert_ = fileForm && (HasLf(separator_) || HasLf(std::string_view(seps, 3)) || HasLf(ticker_) ||
                          HasLf(layout.custom_col));
}

void LineFormatter::AppendBar(const TBarSeries& bars, std::int32_t i, std::string& out) const {
  // The common path appends straight to out, with no scratch copy.
  if (!convert_) {
    AppendFields(&bars, i, out);
    out += fileForm_ ? "\r\n" : "\n";
    return;
  }
  // scratch_ is a member, so it is shared by every call on one formatter.
  scratch_.clear();
  AppendFields(&bars, i, scratch_);
  Finish(scratch_, out);
}

void LineFormatter::AppendHeader(std::string& out) const {
  scratch_.clear();
  AppendFields(nullptr, 0, scratch_);
  Finish(scratch_, out);
}

// Text mode: the line's LF, and any LF inside it, go out as CR LF in file form.
void LineFormatter::Finish(std::string& line, std::string& out) const {
  // In file form, "a\nb" goes out as "a\r\nb\r\n".
  line += '\n';
  for (char c : line) {
    if (c == '\n' && fileForm_) out += '\r';
    out += c;
  }
}

// The fields of bar i, or the header words when bars is null.
void LineFormatter::AppendFields(const TBarSeries* bars, std::int32_t i, std::string& out) const {
  Stamp stamp;
  // D and T columns share one decode per bar.
  bool stamped = false;
  for (std::size_t j = 0; j < used_.size(); ++j) {
    if (j > 0) out += separator_;
    const char letter = used_[j];
    if (!bars) {
      out += HeaderWord(letter);
      continue;
    }
    switch (letter) {
      case 'D':
      case 'T':
        if (!stamped) stamp = StampOf(bars->Date[i]);
        stamped = true;
        if (letter == 'D') {
          AppendDate(stamp, layout_, out);
        } else {
          AppendTime(stamp, layout_, out);
        }
        break;
      case 'O': AppendPrice(bars->Open[i], layout_, out); break;
      case 'H': AppendPrice(bars->High[i], layout_, out); break;
      case 'L': AppendPrice(bars->Low[i], layout_, out); break;
      case 'C': AppendPrice(bars->Close[i], layout_, out); break;
      // Open interest is written with the price decimals.
      case 'I': AppendPrice(bars->OpenInt[i], layout_, out); break;
      case 'V': AppendVolume(bars->Volume[i], out); break;
      case 'N': out += ticker_; break;
      case 'U': out += layout_.custom_col; break;
      default: break;
    }
  }
  // The tail follows header words as well, so the header has the same column count as the bars.
  out += tail_;
}
