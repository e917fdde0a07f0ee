// Numbers in settings texts, independent of the C locale.
#ifndef MIRABAR_BASE_NUMBER_TEXT_H
#define MIRABAR_BASE_NUMBER_TEXT_H

#include <string>
#include <string_view>

// An integer as the class library's StrToInt reads it: blanks around it, an
// optional sign, then decimal digits or hex digits after "$", "0x" or "0X".
// A decimal value must fit an int; a hex value may use all 32 bits, so
// "$FFFFFFFF" is -1. False, and *value unchanged, for anything else.
bool ParseIntText(std::string_view text, int* value) noexcept;

// A decimal number with '.' as the point and an optional exponent, blanks
// around it allowed: [+-]digits[.digits][(e|E)[+-]digits], also ".5" and "5.".
// No "inf", "nan" or hex forms. False, and *value unchanged, for anything else
// or when the value does not fit a double.
bool ParseFloatText(std::string_view text, double* value) noexcept;

// The shortest text that reads back as the same double, '.' as the point.
std::string FormatFloatText(double value);

#endif
