// ODBC connection strings: "KEY=value;KEY={value; with specials};..."
//
// The password of a stored string is sealed on its own ("PWD=sbx1:..."), so
// that the rest of the string stays readable in "odbc.ini" and a copied file
// loses only the password.
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_CORE_CONNECT_STRING_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_CORE_CONNECT_STRING_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace odbc {

struct Attribute {
  std::string key;
  std::string value;
};
using Attributes = std::vector<Attribute>;

// Splits at ';' outside braces; a value in braces keeps its ';' and '=', and
// "}}" inside it stands for '}'. A value is taken as written, blanks
// included (drivers take " pw" as a password of three characters); keys lose
// the blanks around them. Blank pieces are dropped; a piece without '='
// becomes a key with an empty value.
Attributes ParseConnectString(std::string_view text);
// The attributes joined with ';' (and a final ';'); a value is put in braces
// only when it needs them (';', a brace, or blanks at an end): drivers read
// their own attributes, and some know no braces at all.
std::string ComposeConnectString(const Attributes& attrs);

// Keys compare without regard to case. "" when the key is not there.
std::string AttributeValue(const Attributes& attrs, std::string_view key);
// Sets the first attribute of that key (appending it when missing), or, with
// an empty value, removes every attribute of that key.
void SetAttribute(Attributes& attrs, std::string_view key, std::string_view value);

// PWD and PASSWORD, the keys that hold a password.
bool IsPasswordKey(std::string_view key);

// The three below change only the password values: the rest of the string
// stays byte for byte as written.
//
// The string with every password value sealed (ProtectSecret), to be written
// to a file. False, with *error, when a password cannot be sealed: the caller
// must then store nothing.
[[nodiscard]] bool SealConnectString(std::string_view plain, std::string* stored,
                                     std::string* error = nullptr);
// The string the driver gets: sealed passwords opened, plain ones unchanged.
std::string UnsealConnectString(std::string_view stored);
// The string for the eye: every password value shown as "********".
std::string MaskConnectString(std::string_view plain);
// text with every password value of connectString blotted out, for a driver
// message that might echo it.
std::string HidePasswords(std::string text, std::string_view connectString);

}  // namespace odbc

#endif
