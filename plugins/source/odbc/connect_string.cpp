/*
 * Parses, builds and edits ODBC connection strings as key/value attribute lists, and guards their
 * passwords. ParseConnectString splits the text on ';' and '=' and reads braced values.
 * ComposeConnectString writes a list back, bracing the values that need it. The password helpers
 * parse the text, change each PWD or PASSWORD value and compose the whole list again. As a result,
 * a string with a password comes back in composed form, while one without is returned untouched.
 */
#include "connect_string.h"

#include <algorithm>
#include <cstdio>

#include "encoding.h"
#include "secret.h"

namespace odbc {

namespace {

constexpr std::string_view kMask = "********";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Such values would not survive a round trip unbraced: a ';' would end them, a brace would open a
// braced value, and blanks at the edges would be trimmed on parsing.
bool NeedsBraces(std::string_view v) {
  return v.find_first_of(";{}") != std::string_view::npos ||
         (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back())));
}

bool HasPassword(const Attributes& attrs) {
  return std::any_of(attrs.begin(), attrs.end(),
                     [](const Attribute& a) { return IsPasswordKey(a.key); });
}

// The string with each password value replaced by what change() makes of it;
// a string without a password comes back exactly as it was.
template <typename Change>
std::string WithPasswords(std::string_view text, Change change) {
  Attributes attrs = ParseConnectString(text);
  if (!HasPassword(attrs)) return std::string(text);
  for (Attribute& a : attrs)
    if (IsPasswordKey(a.key)) a.value = change(a.value);
  return ComposeConnectString(attrs);
}

}  // namespace

Attributes ParseConnectString(std::string_view text) {
  Attributes out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t stop = text.find_first_of("=;", i);
    // A piece without '=' keeps its trimmed text as a key with an empty value; a blank piece, such
    // as the one after a trailing ';', adds nothing.
    if (stop == std::string_view::npos || text[stop] == ';') {
      const std::size_t end = stop == std::string_view::npos ? text.size() : stop;
      std::string key = Trim(text.substr(i, end - i));
      if (!key.empty()) out.push_back({std::move(key), ""});
      i = end + 1;
      continue;
    }
    Attribute a{Trim(text.substr(i, stop - i)), ""};
    i = stop + 1;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && text[i] == '{') {
      // A braced value runs to the first '}' that is not doubled.
      for (++i; i < text.size(); ++i) {
        if (text[i] == '}') {
          // Inside braces, '}}' stands for one '}', so "{a}}b}" reads as a}b. An unclosed brace
          // takes the rest of the text.
          if (i + 1 < text.size() && text[i + 1] == '}') {
            a.value += '}';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        a.value += text[i];
      }
      // Whatever follows the closing brace up to the next ';' is dropped.
      const std::size_t end = text.find(';', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      const std::size_t end = text.find(';', i);
      const std::size_t stopAt = end == std::string_view::npos ? text.size() : end;
      a.value = Trim(text.substr(i, stopAt - i));
      i = stopAt + 1;
    }
    // A piece that is only '=' and blanks gives neither a key nor a value and is dropped.
    if (!a.key.empty() || !a.value.empty()) out.push_back(std::move(a));
  }
  return out;
}

std::string ComposeConnectString(const Attributes& attrs) {
  std::string out;
  for (const Attribute& a : attrs) {
    out += a.key;
    out += '=';
    if (NeedsBraces(a.value)) {
      out += '{';
      for (char c : a.value) {
        out += c;
        // Each '}' is doubled so that ParseConnectString reads the value back unchanged.
        if (c == '}') out += '}';
      }
      out += '}';
    } else {
      out += a.value;
    }
    out += ';';
  }
  return out;
}

std::string AttributeValue(const Attributes& attrs, std::string_view key) {
  for (const Attribute& a : attrs)
    if (SameTextCi(a.key, key)) return a.value;
  return {};
}

void SetAttribute(Attributes& attrs, std::string_view key, std::string_view value) {
  if (value.empty()) {
    // An empty value removes every attribute with the key. Otherwise the first match takes the new
    // value, or a new attribute is appended at the end when there is none.
    std::erase_if(attrs, [key](const Attribute& a) { return SameTextCi(a.key, key); });
    return;
  }
  for (Attribute& a : attrs)
    if (SameTextCi(a.key, key)) {
      a.value = std::string(value);
      return;
    }
  attrs.push_back({std::string(key), std::string(value)});
}

bool IsPasswordKey(std::string_view key) {
  return SameTextCi(key, "PWD") || SameTextCi(key, "PASSWORD");
}

bool SealConnectString(std::string_view plain, std::string* stored, std::string* error) {
  bool ok = true;
  std::string result = WithPasswords(plain, [&](const std::string& password) {
    std::string sealed;
    // After the first failure, no later password is passed to ProtectSecret, and *stored is left
    // as it was.
    if (ok && !ProtectSecret(password, &sealed, error)) ok = false;
    return sealed;
  });
  if (ok) *stored = std::move(result);
  return ok;
}

std::string UnsealConnectString(std::string_view stored) {
  return WithPasswords(stored, [](const std::string& value) {
    std::string problem;
    std::string plain = UnprotectSecret(value, &problem);
    // A value that cannot be unprotected is reported on stderr and is still replaced by whatever
    // UnprotectSecret returned.
    if (!problem.empty()) std::fprintf(stderr, "mb: ODBC connection string: %s\n", problem.c_str());
    return plain;
  });
}

std::string MaskConnectString(std::string_view plain) {
  return WithPasswords(plain, [](const std::string& password) {
    // An empty password stays empty, so a masked string still shows that none was given.
    return password.empty() ? std::string() : std::string(kMask);
  });
}

std::string HidePasswords(std::string text, std::string_view connectString) {
  for (const Attribute& a : ParseConnectString(connectString)) {
    if (!IsPasswordKey(a.key) || a.value.empty()) continue;
    // The search resumes past the inserted mask, so the mask is never scanned again. For example,
    // hiding "ab" in "xabyab" gives "x********y********".
    for (std::size_t at = text.find(a.value); at != std::string::npos;
         at = text.find(a.value, at + kMask.size()))
      text.replace(at, a.value.size(), kMask);
  }
  return text;
}

}  // namespace odbc
