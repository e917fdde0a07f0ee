// The comma text of name lists in "mb.ini" ([main] lists, the tikers of a list).
//
// Written: entries joined with ','; an entry holding a byte up to the blank, a
// comma or a double quote is put in double quotes, with each double quote
// inside doubled; a list of one empty entry is written as "".
// Read: blanks around entries are skipped; a quoted entry runs to its closing
// quote ("" inside stands for one); any other entry ends at a comma or a
// blank, so an unquoted blank separates two entries; a comma that ends the
// text adds an empty entry. The text ends at its first NUL.
#ifndef MIRABAR_BASE_COMMA_TEXT_H
#define MIRABAR_BASE_COMMA_TEXT_H

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> CommaTextSplit(std::string_view text);
std::string CommaTextJoin(const std::vector<std::string>& names);

#endif
