// Numbers as the user types them into a cell or a field: the decimal point
// of the user's locale or '.', and digits grouped by the locale's group
// separator. Numbers in files never come this way; they are read with '.'
// only (number_text.h), whatever the locale.
#ifndef MIRABAR_APP_TOOLS_EDITOR_TYPED_NUMBER_H
#define MIRABAR_APP_TOOLS_EDITOR_TYPED_NUMBER_H

#include <QLocale>
#include <QString>
#include <optional>

// The whole text, blanks around it aside, as one decimal number:
//   [sign] digits [point digits] [(e|E) [sign] digits]
// where the point is '.' or the locale's decimal point, and the integer
// digits may be grouped in threes by the locale's group separator ("1 000,5"
// in Russian, "1,000.5" in English). '.' is always a point, since the program
// itself shows numbers with it: a locale whose group separator is '.' groups
// with nothing. A group separator that is a space may be typed as any space.
// nullopt for anything else ("12a", "1,5" in English, "1 00"), or for a
// value beyond a double.
std::optional<double> ReadTypedNumber(const QString& text, const QLocale& locale);

#endif
