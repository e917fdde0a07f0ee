#include "app/engine/regional_dates.h"

#include <array>
#include <cstdint>

#include "plugin_api/date_helpers.h"

namespace {

// The text between the first run of one of `from` and the next letter of
// `to` in a Qt date or time format; quoted parts are not looked at.
QString SeparatorAfter(const QString& format, const QString& from) {
  int i = 0;
  while (i < format.size() && !from.contains(format[i])) ++i;
  while (i < format.size() && from.contains(format[i])) ++i;
  int j = i;
  while (j < format.size() && !format[j].isLetter() && format[j] != u'\'') ++j;
  return format.mid(i, j - i);
}

// Walks the text of a date-time, part by part.
class Reader {
 public:
  explicit Reader(const QString& text) : t_(text) {}

  void SkipBlanks() {
    while (i_ < t_.size() && t_[i_].isSpace()) ++i_;
  }
  // A run of 1..maxDigits ASCII digits.
  bool Number(int maxDigits, int& value, int* digits = nullptr) {
    int n = 0;
    value = 0;
    while (i_ < t_.size() && t_[i_] >= u'0' && t_[i_] <= u'9') {
      if (++n > maxDigits) return false;
      value = value * 10 + (t_[i_].unicode() - u'0');
      ++i_;
    }
    if (digits) *digits = n;
    return n > 0;
  }
  // Blanks, one of the separators, blanks.
  bool Separator(const QString& own, const QString& others) {
    SkipBlanks();
    const QString sep = own.trimmed();
    if (!sep.isEmpty() && t_.mid(i_, sep.size()) == sep) {
      i_ += sep.size();
    } else if (i_ < t_.size() && others.contains(t_[i_])) {
      ++i_;
    } else if (!own.isEmpty() && sep.isEmpty()) {
      // A separator of blanks only: the blanks were it.
    } else {
      return false;
    }
    SkipBlanks();
    return true;
  }
  bool AtEnd() const { return i_ >= t_.size(); }
  bool AtBlank() const { return i_ < t_.size() && t_[i_].isSpace(); }

 private:
  const QString& t_;
  int i_ = 0;
};

}  // namespace

RegionalDates RegionalDates::FromLocale(const QLocale& locale) {
  RegionalDates r;
  const QString date = locale.dateFormat(QLocale::ShortFormat);
  const int d = date.indexOf(u'd'), m = date.indexOf(u'M'), y = date.indexOf(u'y');
  if (d >= 0 && m >= 0 && y >= 0) {
    if (y < m && y < d)
      r.order = Order::YearMonthDay;
    else if (m < d)
      r.order = Order::MonthDayYear;
  }
  const QString first = r.order == Order::YearMonthDay ? "y" : r.order == Order::MonthDayYear ? "M" : "d";
  // A blank alone separates a month's name ("5 Mar 2009", the C locale), not
  // two numbers: those keep the default separator then.
  const QString ds = SeparatorAfter(date, first).trimmed();
  if (!ds.isEmpty()) r.dateSeparator = ds;
  const QString ts = SeparatorAfter(locale.timeFormat(QLocale::ShortFormat), "hH").trimmed();
  if (!ts.isEmpty()) r.timeSeparator = ts;
  return r;
}

namespace {
RegionalDates& UserDatesStore() {
  static RegionalDates dates = RegionalDates::FromSystem();
  return dates;
}
}  // namespace

const RegionalDates& UserDates() { return UserDatesStore(); }

void SetUserDates(const RegionalDates& dates) { UserDatesStore() = dates; }

QString DateTimeText(TDateTime t, const RegionalDates& r, DateTextForm form) {
  int y, mo, d, h, mi, s, ms;
  if (!DecodeDateTime(t, y, mo, d, h, mi, s, ms)) return QString();
  // Digits go straight into one text: QString::arg parses its pattern anew on
  // every call, and every ticker node of the tree shows two of these dates.
  QString out;
  out.reserve(24);
  const auto two = [&out](int v) {
    out += QChar(u'0' + v / 10 % 10);
    out += QChar(u'0' + v % 10);
  };
  const auto year = [&] {
    if (form.yearDigits == 2) {
      two(y % 100);
    } else if (y >= 0 && y <= 9999) {
      two(y / 100);
      two(y % 100);
    } else {
      out += QString("%1").arg(y, 4, 10, QChar('0'));
    }
  };
  const auto date = [&] {
    const QString& sep = r.dateSeparator;
    switch (r.order) {
      case RegionalDates::Order::DayMonthYear:
        two(d), out += sep, two(mo), out += sep, year();
        break;
      case RegionalDates::Order::MonthDayYear:
        two(mo), out += sep, two(d), out += sep, year();
        break;
      case RegionalDates::Order::YearMonthDay:
        year(), out += sep, two(mo), out += sep, two(d);
        break;
    }
  };
  const auto time = [&] {
    two(h);
    out += r.timeSeparator;
    two(mi);
    if (form.time == DateTextForm::Time::Seconds) out += r.timeSeparator, two(s);
  };
  if (form.time == DateTextForm::Time::None) {
    date();
  } else if (form.timeFirst) {
    time(), out += u' ', date();
  } else {
    date(), out += u' ', time();
  }
  return out;
}

namespace {

// A separator is quoted, so that no letter of it reads as a field.
QString QuotedSeparator(const QString& separator) {
  return u'\'' + QString(separator).replace(u'\'', QStringLiteral("''")) + u'\'';
}

}  // namespace

QString PickerDateTimeFormat(const RegionalDates& r) {
  const QString sep = QuotedSeparator(r.timeSeparator);
  return PickerDateFormat(r) + " HH" + sep + "mm" + sep + "ss";
}

QString PickerDateFormat(const RegionalDates& r) {
  const QString sep = QuotedSeparator(r.dateSeparator);
  switch (r.order) {
    case RegionalDates::Order::MonthDayYear:
      return "MM" + sep + "dd" + sep + "yyyy";
    case RegionalDates::Order::YearMonthDay:
      return "yyyy" + sep + "MM" + sep + "dd";
    case RegionalDates::Order::DayMonthYear:
      break;
  }
  return "dd" + sep + "MM" + sep + "yyyy";
}

std::optional<TDateTime> ParseGridDate(const QString& text, const RegionalDates& r) {
  Reader in(text);
  in.SkipBlanks();
  // The three fields of the date in the order they are written, with the
  // position of the year among them.
  const int yearAt = r.order == RegionalDates::Order::YearMonthDay ? 0 : 2;
  std::array<int, 3> f{};
  int yearDigits = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0 && !in.Separator(r.dateSeparator, "/.-")) return std::nullopt;
    if (!in.Number(k == yearAt ? 4 : 2, f[k], k == yearAt ? &yearDigits : nullptr)) return std::nullopt;
  }
  int year = f[yearAt], month = 0, day = 0;
  switch (r.order) {
    case RegionalDates::Order::DayMonthYear:
      day = f[0], month = f[1];
      break;
    case RegionalDates::Order::MonthDayYear:
      month = f[0], day = f[1];
      break;
    case RegionalDates::Order::YearMonthDay:
      month = f[1], day = f[2];
      break;
  }
  if (yearDigits <= 2) year += year < 70 ? 2000 : 1900;

  std::array<int, 3> time{};
  const bool hasTime = in.AtBlank();
  in.SkipBlanks();
  if (hasTime && !in.AtEnd()) {
    for (int k = 0; k < 3; ++k) {
      if (k > 0) {
        in.SkipBlanks();
        if (k == 2 && in.AtEnd()) break;
        if (!in.Separator(r.timeSeparator, ":")) return std::nullopt;
      }
      if (!in.Number(2, time[k])) return std::nullopt;
    }
    in.SkipBlanks();
  }
  if (!in.AtEnd()) return std::nullopt;
  if (!IsValidDate(year, month, day) || !IsValidTime(time[0], time[1], time[2])) return std::nullopt;
  // Before 30.12.1899 the time of day counts away from zero, as the grid
  // shows such a date.
  const std::int32_t days = EncodeDate(year, month, day);
  const TDateTime t = EncodeDateTime(1899, 12, 30, time[0], time[1], time[2]);
  return days < 0 ? days - t : days + t;
}
