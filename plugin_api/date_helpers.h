// Keeping dates to whole seconds. Every module that handles TDateTime uses
// these one implementation; all are pure and safe from any thread.
#ifndef MIRABAR_PLUGIN_API_DATE_HELPERS_H
#define MIRABAR_PLUGIN_API_DATE_HELPERS_H

#include <cstdint>
#include <string_view>

#include "plugin_api/mbapi.h"

// Nearest whole number, halves away from zero.
double RoundHalfAway(double x) noexcept;
// The time of day rounded to the nearest second; 0 when the whole-day part is
// 0; within half a second of midnight carries into the next day.
TDateTime RoundDateTimeToSecond(TDateTime x) noexcept;
// The milliseconds dropped (after taking the time to the nearest millisecond).
TDateTime TruncDateTimeToSecond(TDateTime x) noexcept;

// Serial day numbers of 0001-01-01 and 9999-12-31. A value that is not finite
// or lies outside them is no date: both helpers above give 0 for it.
inline constexpr std::int32_t kFirstDay = -693593;
inline constexpr std::int32_t kLastDay = 2958465;

// A year read from text. Written with one or two digits it is a year of the
// century window: below pivot the 2000s, from pivot on the 1900s. Written
// with more digits it is the year as written: "0001" is the year 1, never
// 2001. digits counts the digits of the text, signs and blanks aside.
int YearAsWritten(int year, int digits, int pivot) noexcept;
// The digits of text.
int DigitCount(std::string_view text) noexcept;

bool IsValidDate(int year, int month, int day) noexcept;
bool IsValidTime(int hour, int minute, int second) noexcept;
// Day number of a valid date (0 for 1899-12-30).
std::int32_t EncodeDate(int year, int month, int day) noexcept;
// Calendar date of a day number in kFirstDay..kLastDay.
void DecodeDate(std::int32_t day, int& year, int& month, int& dayOfMonth) noexcept;
// Day number plus time of day; the time part as the date helpers build it.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) noexcept;
// Splits x into a calendar date and a time with the milliseconds; false when x is no date.
bool DecodeDateTime(TDateTime x, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec) noexcept;

#endif
