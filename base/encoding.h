// Text that enters from outside in CP1251 is converted to UTF-8 where it enters.
#ifndef MIRABAR_BASE_ENCODING_H
#define MIRABAR_BASE_ENCODING_H

#include <cstddef>
#include <string>
#include <string_view>

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s) noexcept;
// Decodes the character at s[*pos] and moves *pos past it. An invalid
// sequence yields false and moves *pos by one byte, so a caller can go on.
bool DecodeUtf8(std::string_view s, std::size_t* pos, char32_t* cp) noexcept;
void AppendUtf8(std::string* out, char32_t cp);

// Every byte has a character; 0x98, which CP1251 leaves unassigned, becomes
// U+0098 as the Windows conversion does, so the text converts back unchanged.
std::string Cp1251ToUtf8(std::string_view s);
// s as it stands when it is valid UTF-8, else read as CP1251.
std::string ToUtf8(std::string_view s);

// Case-insensitive equality of two UTF-8 texts (letters of every script),
// the one rule by which the host and the plug-ins compare names.
bool SameTextCi(std::string_view a, std::string_view b);
// A key for hashing by SameTextCi: two texts are the same without regard to
// case exactly when their keys are equal. Not meant for display.
std::string FoldedTextKey(std::string_view s);
// Order of two UTF-8 texts by code point after the same case folding
// (negative, 0, positive). Not a collation: "Ё" sorts after "я".
int CompareTextCi(std::string_view a, std::string_view b);
// The order names of lists and tickers are kept in: without regard to case,
// then exactly, so that the order never depends on where a name came from.
bool LessTextCi(std::string_view a, std::string_view b);
// The case-folded letter of cp in every script (Σ, σ and ς fold alike);
// anything that is no letter unchanged.
char32_t FoldCase(char32_t cp) noexcept;

#endif
