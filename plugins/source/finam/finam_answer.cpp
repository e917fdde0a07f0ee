/*
 * Reads the export answer: the first line is skipped, each other line is split on commas into
 * date, time, prices and volume, and any bad line fails the whole answer. Volumes of divided
 * tickers get a decimal point placed in their text before conversion.
 */
#include "finam_answer.h"

#include <array>

#include "date_helpers.h"
#include "numbers.h"
#include "text_fields.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameAsciiCi(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Three integer parts of a date or time text; nullopt when one is missing or
// no integer.
std::optional<std::array<int, 3>> ThreeParts(std::string_view text, char delimiter) {
  std::vector<std::string> parts = SplitFields(text, delimiter);
  if (parts.size() < 3) return std::nullopt;
  std::array<int, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::optional<int> v = ParseIntStrict(parts[i]);
    if (!v) return std::nullopt;
    out[i] = *v;
  }
  return out;
}

// Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950, while larger years stay as
// they are.
int FullYear(int year) {
  if (year < 50) return year + 2000;
  if (year < 100) return year + 1900;
  return year;
}

// The bar's date and time, whole seconds; nullopt for a text that is no date
// (and for 1899-12-30 00:00:00, which the contract reads as "no date").
std::optional<TDateTime> BarDate(std::string_view date, std::string_view time) {
  // The date reads as day/month/year and the time as hour:minute:second.
  auto d = ThreeParts(date, '/');
  auto t = ThreeParts(time, ':');
  if (!d || !t) return std::nullopt;
  int year = FullYear((*d)[2]);
  if (!IsValidDate(year, (*d)[1], (*d)[0]) || !IsValidTime((*t)[0], (*t)[1], (*t)[2]))
    return std::nullopt;
  TDateTime v =
      TruncDateTimeToSecond(EncodeDateTime(year, (*d)[1], (*d)[0], (*t)[0], (*t)[1], (*t)[2]));
  if (v == 0) return std::nullopt;
  return v;
}

float Price(const std::string& field) { return NarrowToFloat(AtofC(field)); }

std::optional<Bar> ParseLine(const std::string& line, const FinamAnswerOptions& o) {
  std::vector<std::string> f = SplitFields(line, ',');
  // Tick lines are date,time,price,volume; bar lines are date,time,open,high,low,close,volume.
  // Fields after the volume are ignored.
  const std::size_t volumeField = o.ticks ? 3 : 6;
  if (f.size() <= volumeField) return std::nullopt;
  std::optional<TDateTime> date = BarDate(f[0], f[1]);
  if (!date) return std::nullopt;
  Bar b;
  b.date = *date;
  if (o.ticks) {
    b.open = b.high = b.low = b.close = Price(f[2]);
  } else {
    b.open = Price(f[2]);
    b.high = Price(f[3]);
    b.low = Price(f[4]);
    b.close = Price(f[5]);
  }
  // The volume stays text until the point is placed.
  std::string volume = f[volumeField];
  if (o.divide) volume = PlaceVolumePoint(std::move(volume), o.volTrunc);
  b.volume = NarrowToFloat(AtofC(volume));
  return b;
}

}  // namespace

// Entries are split on ',' and compared ASCII case-insensitively, so "gazp" matches "GAZP".
bool IsDivTicker(std::string_view divTickers, std::string_view ticker) {
  for (const std::string& entry : SplitFields(divTickers, ','))
    if (SameAsciiCi(entry, ticker)) return true;
  return false;
}

// Puts the point volTrunc characters from the end: "12345" with 2 gives "123.45", "5" with 3 gives
// ".5", and 0 or less puts it at the end.
std::string PlaceVolumePoint(std::string text, int volTrunc) {
  std::size_t n = volTrunc > 0 ? static_cast<std::size_t>(volTrunc) : 0;
  std::size_t at = text.size() > n ? text.size() - n : 0;
  text.insert(at, 1, '.');
  return text;
}

std::optional<std::vector<Bar>> ParseFinamAnswer(const std::vector<std::string>& lines,
                                                 const FinamAnswerOptions& options) {
  // An answer of just one line, the header, gives an empty list rather than a failure.
  if (lines.empty()) return std::nullopt;
  std::vector<Bar> bars;
  bars.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::optional<Bar> b = ParseLine(lines[i], options);
    if (!b) return std::nullopt;
    bars.push_back(*b);
  }
  return bars;
}
