/*
 * Reads text cells strictly. ParseIsoDateTime walks the text with TakeDigits and Take, each of
 * which advances a shared position only on success. It gives a date only when the whole trimmed
 * text has been used. ParseNumberCell leaves numbers to ParseFloatText, and WithoutPadding drops
 * trailing spaces.
 */
#include "plugins/source/odbc/core/cell_text.h"

#include "base/blanks.h"
#include "base/number_text.h"
#include "plugin_api/date_helpers.h"

namespace odbc {

namespace {

// Exactly `digits` decimal digits at text[*at], moving *at past them.
bool TakeDigits(std::string_view text, std::size_t* at, int digits, int* value) {
  // The caller keeps *at at most text.size(). Too few characters left, or a non-digit among them,
  // fails without moving *at.
  if (text.size() - *at < static_cast<std::size_t>(digits)) return false;
  int v = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = text[*at + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *at += digits;
  *value = v;
  return true;
}

bool Take(std::string_view text, std::size_t* at, char c) {
  if (*at >= text.size() || text[*at] != c) return false;
  ++*at;
  return true;
}

}  // namespace

std::optional<TDateTime> ParseIsoDateTime(std::string_view text) {
  text = TrimBlanks(text);
  std::size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!TakeDigits(text, &at, 4, &year) || !Take(text, &at, '-') || !TakeDigits(text, &at, 2, &month) ||
      !Take(text, &at, '-') || !TakeDigits(text, &at, 2, &day))
    return std::nullopt;
  // When nothing follows the date the result is midnight: hour, minute and second stay 0.
  if (at < text.size()) {
    if (!Take(text, &at, ' ') && !Take(text, &at, 'T')) return std::nullopt;
    if (!TakeDigits(text, &at, 2, &hour) || !Take(text, &at, ':') || !TakeDigits(text, &at, 2, &minute))
      return std::nullopt;
    if (Take(text, &at, ':')) {
      if (!TakeDigits(text, &at, 2, &second)) return std::nullopt;
      if (Take(text, &at, '.')) {
        // The fraction needs at least one digit ("12:30:05." fails), and its digits are skipped,
        // not rounded.
        const std::size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == digits) return std::nullopt;
      }
    }
    if (at != text.size()) return std::nullopt;
  }
  if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, second)) return std::nullopt;
  return EncodeDateTime(year, month, day, hour, minute, second);
}

std::optional<double> ParseNumberCell(std::string_view text) {
  double value = 0;
  if (!ParseFloatText(text, &value)) return std::nullopt;
  return value;
}

std::string_view WithoutPadding(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace odbc
