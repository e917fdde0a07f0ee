// Dates as the user writes them in the data editor's grid: the order of day,
// month and year and the two separators come from the user's regional
// settings (QLocale::system()), or from a test.
#ifndef MIRABAR_APP_ENGINE_REGIONAL_DATES_H
#define MIRABAR_APP_ENGINE_REGIONAL_DATES_H

#include <QLocale>
#include <QString>
#include <optional>

#include "mbapi.h"

struct RegionalDates {
  enum class Order { DayMonthYear, MonthDayYear, YearMonthDay };
  Order order = Order::DayMonthYear;
  QString dateSeparator = QStringLiteral("/");
  QString timeSeparator = QStringLiteral(":");

  // The order and separators of the locale's short date and time formats.
  static RegionalDates FromLocale(const QLocale& locale);
  static RegionalDates FromSystem() { return FromLocale(QLocale::system()); }
};

// Two-digit day and month, four-digit year, then "hh:mm:ss", in the user's
// order and with the user's separators ("27/03/2009 16:00:15"). A value that
// is no date (not finite, beyond 9999) gives an empty text.
QString GridDateText(TDateTime t, const RegionalDates& r);

// Reads a date, optionally followed by a time of hours and minutes, or hours,
// minutes and seconds, in the user's order. Lenient: blanks around the parts,
// one- or two-digit fields, and besides the user's own separators '/', '.'
// and '-' between the date's fields and ':' between the time's. A year of one
// or two digits is 1970..2069. nullopt when the text is no valid date-time.
std::optional<TDateTime> ParseGridDate(const QString& text, const RegionalDates& r);

#endif
