/*
 * Reads a number as a user types it in a locale: an optional sign, integer digits with optional
 * group separators, a decimal point and an exponent, with nothing left over. The parts are copied
 * into a plain ASCII string for ParseFloatText. For example, with group "," and point ".",
 * "1,234.5" becomes "1234.5"; "12,34" fails because a group needs exactly three digits.
 */
#include "app/tools/editor/typed_number.h"

#include <string>

#include "base/number_text.h"

namespace {

// Any of the plain, no-break and narrow no-break spaces counts as a space separator.
bool IsSpace(QChar c) { return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F); }

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::optional<double> ReadTypedNumber(const QString& typed, const QLocale& locale) {
  const QString text = typed.trimmed();
  const QString point = locale.decimalPoint();
  QString group = locale.groupSeparator();
  // A dot always reads as a decimal point below, so a locale that groups with dots, or with its
  // own point, reads no group separators.
  if (group == u"." || group == point) group.clear();
  // With a space separator any of the three spaces is accepted, so "1 234" reads in a locale that
  // groups with a no-break space.
  const bool spaceGroup = group.size() == 1 && IsSpace(group[0]);
  auto groupAt = [&](qsizetype i) {
    if (group.isEmpty()) return qsizetype(0);
    if (spaceGroup) return i < text.size() && IsSpace(text[i]) ? qsizetype(1) : qsizetype(0);
    return text.mid(i, group.size()) == group ? group.size() : qsizetype(0);
  };
  // Consumes a minus or plus at i and returns its length; only a minus adds '-' to the output.
  auto signAt = [&](qsizetype i, std::string* out) {
    if (i >= text.size()) return qsizetype(0);
    for (const QString& minus : {QStringLiteral("-"), QString(QChar(0x2212)), locale.negativeSign()})
      if (!minus.isEmpty() && text.mid(i, minus.size()) == minus) {
        *out += '-';
        return minus.size();
      }
    for (const QString& plus : {QStringLiteral("+"), locale.positiveSign()})
      if (!plus.isEmpty() && text.mid(i, plus.size()) == plus) return plus.size();
    return qsizetype(0);
  };
  // Only ASCII digits are taken, each copied as a char; returns how many.
  auto digitsAt = [&](qsizetype i, std::string* out) {
    qsizetype n = 0;
    for (; i + n < text.size() && IsDigit(text[i + n]); ++n) *out += static_cast<char>(text[i + n].unicode());
    return n;
  };

  std::string ascii;
  qsizetype i = signAt(0, &ascii);
  // The integer digits: a first run, then groups of exactly three.
  qsizetype run = digitsAt(i, &ascii);
  i += run;
  bool digits = run > 0;
  // Groups follow only a first run of one to three digits: "1234,567" reads no group and fails at
  // the separator when it is not the decimal point.
  if (run > 0 && run <= 3) {
    for (qsizetype g; (g = groupAt(i)) > 0;) {
      std::string three;
      if (digitsAt(i + g, &three) != 3) return std::nullopt;
      ascii += three;
      i += g + 3;
    }
  }
  qsizetype p = 0;
  // A dot is a decimal point in every locale, besides the locale's own point: "1.5" and, with
  // point ",", "1,5" both read 1.5.
  if (text.mid(i, 1) == u".")
    p = 1;
  else if (!point.isEmpty() && text.mid(i, point.size()) == point)
    p = point.size();
  if (p > 0) {
    ascii += '.';
    run = digitsAt(i + p, &ascii);
    i += p + run;
    digits = digits || run > 0;
  }
  // A sign or point with no digits on either side, such as "-" or ".", is no number.
  if (!digits) return std::nullopt;
  // An exponent mark needs at least one digit after its optional sign: "2e" and "2e+" fail.
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ascii += 'e';
    qsizetype j = i + 1;
    j += signAt(j, &ascii);
    run = digitsAt(j, &ascii);
    if (run == 0) return std::nullopt;
    i = j + run;
  }
  // Anything left after the number, such as "12abc" or a second point, rejects the whole text.
  if (i != text.size()) return std::nullopt;
  double value = 0;
  if (!ParseFloatText(ascii, &value)) return std::nullopt;
  return value;
}
