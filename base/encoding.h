// Text that enters from outside in CP1251 is converted to UTF-8 where it enters.
#ifndef MIRABAR_BASE_ENCODING_H
#define MIRABAR_BASE_ENCODING_H

#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view s) noexcept;
std::string Cp1251ToUtf8(std::string_view s);
// Characters CP1251 has no byte for become '?'.
std::string Utf8ToCp1251(std::string_view s);
// s as it stands when it is valid UTF-8, else read as CP1251.
std::string ToUtf8(std::string_view s);
// Case-insensitive equality of two UTF-8 texts (Latin and Cyrillic letters),
// for comparing names by the user's rules without Qt.
bool SameTextCi(std::string_view a, std::string_view b);

#endif
