// Text rules shared by the stores and the sources.
#ifndef MIRABAR_PLUGIN_API_TEXT_FIELDS_H
#define MIRABAR_PLUGIN_API_TEXT_FIELDS_H

#include <string>
#include <string_view>
#include <vector>

// The delimited rule: blanks (codes 1..32) around fields are skipped, a field
// in double quotes runs to the next undoubled quote ("" inside stands for one),
// any other field ends at the delimiter or at a blank; two delimiters above
// code 32 in a row enclose an empty field, and a delimiter that ends the text
// adds one empty field. The text ends at its first NUL.
std::vector<std::string> SplitFields(std::string_view text, char delimiter);

// The file-name form of a ticker: each of / \ : * ? « < > | becomes '-'.
std::string SanitizeFileName(std::string_view ticker);

#endif
