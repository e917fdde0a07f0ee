// Texts between the program and a Calc sheet, kept free of UNO and Qt so that
// both the module and the tests use the same rules.
#ifndef MIRABAR_APP_TOOLS_SPREADSHEET_SHEET_TEXT_H
#define MIRABAR_APP_TOOLS_SPREADSHEET_SHEET_TEXT_H

#include <string>
#include <string_view>

// A sheet name Calc accepts for a ticker or file name: each of []*?:/\ becomes
// '-', and so does an apostrophe at either end; an empty name stays empty
// (the sheet then keeps Calc's own name). UTF-8 in and out.
std::string CleanSheetName(std::string_view name);

// A cell of a bar's row as the sheet hands it back: a number (a date cell
// gives its day number), a text, or nothing (an empty cell, an error value).
struct SheetCell {
  enum Kind { Empty, Number, Text } kind = Empty;
  double number = 0;
  std::string text;  // UTF-8
};

// The seven cells of a row (date, open, high, low, close, volume, open
// interest) as a bar: the date must be a number other than 0 (a date cell,
// or a number typed as text); a value cell may be empty (0) or must hold a
// finite number that fits a float, as a number or as a text that reads as
// one (a number the user typed into a text-formatted cell: the whole text a
// decimal number with '.' as the point, blanks around it allowed). Empty when the row reads; otherwise what
// does not, for the user, naming the row as the sheet numbers it (sheetRow, from 1) and the column by its
// letter. date and fields are set only for a row that reads.
std::string ReadSheetRow(const SheetCell (&cells)[7], int sheetRow, double& date, float (&fields)[6]);

#endif
