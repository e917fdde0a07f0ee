// The comma text of name lists in "mb.ini" ([main] lists, the tikers of a list).
#ifndef MIRABAR_BASE_COMMA_TEXT_H
#define MIRABAR_BASE_COMMA_TEXT_H

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> CommaTextSplit(std::string_view text);
std::string CommaTextJoin(const std::vector<std::string>& names);

#endif
