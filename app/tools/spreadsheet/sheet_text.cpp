/*
 * Turns sheet content into what a series accepts. CleanSheetName makes a text usable as a sheet
 * name, and ReadSheetRow checks one row of seven cells. ReadSheetRow returns an empty string on
 * success, or otherwise a message that names the row, and the column where a value fails.
 */
#include "app/tools/spreadsheet/sheet_text.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "base/blanks.h"
#include "base/number_text.h"

std::string CleanSheetName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    switch (c) {
      case '[':
      case ']':
      case '*':
      case '?':
      case ':':
      case '/':
      case '\\':
        c = '-';
        break;
      default:
        break;
    }
  }
  // A leading or trailing apostrophe is replaced as well, so "'" alone becomes "-".
  if (!out.empty() && out.front() == '\'') out.front() = '-';
  if (!out.empty() && out.back() == '\'') out.back() = '-';
  return out;
}

namespace {

// The cell's number, or false when it holds none; an empty cell, or a text
// of blanks only, sets *empty.
bool CellNumber(const SheetCell& cell, double* value, bool* empty) {
  *empty = cell.kind == SheetCell::Empty || (cell.kind == SheetCell::Text && TrimBlanks(cell.text).empty());
  // Reporting empty apart from the false result lets the caller tell a missing value from an
  // unreadable one.
  if (*empty) return false;
  if (cell.kind == SheetCell::Number)
    *value = cell.number;
  else if (!ParseFloatText(cell.text, value))
    return false;
  // Infinity and NaN, whether stored or parsed, count as no number.
  return std::isfinite(*value);
}

std::string Shown(const SheetCell& cell) {
  if (cell.kind == SheetCell::Text) return "«" + cell.text + "»";
  if (cell.kind == SheetCell::Number) return "«" + FormatFloatText(cell.number) + "»";
  return "«»";
}

}  // namespace

std::string ReadSheetRow(const SheetCell (&cells)[7], int sheetRow, double& date, float (&fields)[6]) {
  const std::string row = std::to_string(sheetRow);
  double value = 0;
  bool empty = false;
  // A date of 0 counts as no date. An empty cell or a stored 0 gives "no date", while the text "0"
  // falls to the second message and is shown.
  if (!CellNumber(cells[0], &value, &empty) || value == 0) {
    if (empty || (cells[0].kind == SheetCell::Number && cells[0].number == 0))
      return "в строке " + row + " нет даты.";
    return "в строке " + row + " дата " + Shown(cells[0]) + " не читается.";
  }
  const double when = value;
  float got[6] = {};
  for (int c = 0; c < 6; ++c) {
    value = 0;
    const bool read = CellNumber(cells[c + 1], &value, &empty);
    // An empty value cell leaves its field at 0.
    if (empty) continue;
    // Values beyond the float range, such as 1e39, are refused.
    if (!read || std::fabs(value) > FLT_MAX)
      return "в строке " + row + ", столбце " + std::string(1, static_cast<char>('B' + c)) + " значение " +
             Shown(cells[c + 1]) + " не читается как число.";
    got[c] = static_cast<float>(value);
  }
  // date and fields are written only once the whole row has passed, so on failure they stay
  // untouched.
  date = when;
  for (int c = 0; c < 6; ++c) fields[c] = got[c];
  return std::string();
}
