// Texts between the program and a Calc sheet, kept free of UNO and Qt so that
// both the module and the tests use the same rules.
#ifndef MIRABAR_TOOLS_SPREADSHEET_SHEET_TEXT_H
#define MIRABAR_TOOLS_SPREADSHEET_SHEET_TEXT_H

#include <string>
#include <string_view>

// A sheet name Calc accepts for a ticker or file name: each of []*?:/\ becomes
// '-', and so does an apostrophe at either end; an empty name stays empty
// (the sheet then keeps Calc's own name). UTF-8 in and out.
std::string CleanSheetName(std::string_view name);

// The value of a text cell read back as a bar field: the whole text read as a
// decimal number with '.' as the point, blanks around it allowed (a number the
// user typed into a text-formatted cell); 0 for any other text.
double TextCellValue(std::string_view text);

#endif
