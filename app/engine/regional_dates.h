// Dates as the user reads and writes them: the order of day, month and year
// and the two separators come from the user's regional settings
// (QLocale::system()), or from a test. Every date the program shows (the
// tree's ranges, the status bar's clock, the download log, the data editor's
// grid) is made by DateTimeText.
#ifndef MIRABAR_APP_ENGINE_REGIONAL_DATES_H
#define MIRABAR_APP_ENGINE_REGIONAL_DATES_H

#include <QLocale>
#include <QString>
#include <optional>

#include "plugin_api/mbapi.h"

struct RegionalDates {
  enum class Order { DayMonthYear, MonthDayYear, YearMonthDay };
  Order order = Order::DayMonthYear;
  QString dateSeparator = QStringLiteral("/");
  QString timeSeparator = QStringLiteral(":");

  // The order and separators of the locale's short date and time formats.
  static RegionalDates FromLocale(const QLocale& locale);
  static RegionalDates FromSystem() { return FromLocale(QLocale::system()); }
};

// The user's dates: the system locale's, taken once. Threads may read them;
// SetUserDates (start-up or tests) only while no worker runs.
const RegionalDates& UserDates();
void SetUserDates(const RegionalDates& dates);

// What a date text holds besides the date.
struct DateTextForm {
  enum class Time { None, Minutes, Seconds };
  int yearDigits = 4;  // 2 or 4
  Time time = Time::Seconds;
  bool timeFirst = false;  // the time before the date, as a clock shows it
};
inline constexpr DateTextForm kGridDateForm{4, DateTextForm::Time::Seconds, false};
inline constexpr DateTextForm kRangeDateForm{2, DateTextForm::Time::Minutes, false};
inline constexpr DateTextForm kDayDateForm{4, DateTextForm::Time::None, false};
inline constexpr DateTextForm kClockDateForm{2, DateTextForm::Time::Seconds, true};

// Two-digit day, month and time fields, in the user's order and with the
// user's separators; a blank between the date and the time. A value that is
// no date (not finite, beyond 9999) gives an empty text.
QString DateTimeText(TDateTime t, const RegionalDates& r, DateTextForm form);

// A date picker's display format (QDateTimeEdit): two-digit day and month
// and a four-digit year in the user's order, with the user's separator.
QString PickerDateFormat(const RegionalDates& r);
// The same followed by the time, "HH:mm:ss" with the user's separator.
QString PickerDateTimeFormat(const RegionalDates& r);

// The grid's form: four-digit year, then "hh:mm:ss" ("27/03/2009 16:00:15").
inline QString GridDateText(TDateTime t, const RegionalDates& r) { return DateTimeText(t, r, kGridDateForm); }

// Reads a date, optionally followed by a time of hours and minutes, or hours,
// minutes and seconds, in the user's order. Lenient: blanks around the parts,
// one- or two-digit fields, and besides the user's own separators '/', '.'
// and '-' between the date's fields and ':' between the time's. A year of one
// or two digits is 1970..2069. nullopt when the text is no valid date-time.
std::optional<TDateTime> ParseGridDate(const QString& text, const RegionalDates& r);

#endif
