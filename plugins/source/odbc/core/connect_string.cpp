/*
 * Parses, builds and edits ODBC connection strings, and keeps passwords out of sight. ParsePlaced
 * is the one parser: besides each key and value, it records where the value's text lies, and both
 * ParseConnectString and the password helpers use it. WithPasswords uses those places to splice
 * only the changed password values into the original text, leaving every other byte as written.
 * ComposeConnectString and the splices both write values through ValueText.
 */
#include "plugins/source/odbc/core/connect_string.h"

#include <algorithm>
#include <cstdio>

#include "base/encoding.h"
#include "base/secret.h"

namespace odbc {

namespace {

constexpr std::string_view kMask = "********";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool NeedsBraces(std::string_view v) {
  return v.find_first_of(";{}") != std::string_view::npos ||
         (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back())));
}

// An attribute with the place of its value in the text, braces included.
struct Placed {
  Attribute attr;
  // valueAt is the first character after '=' or the opening brace, and valueLen runs to the ';' or
  // past the closing brace. For a piece without '=', valueAt is the end of the key and valueLen is
  // 0.
  std::size_t valueAt = 0, valueLen = 0;
  bool hasValue = true;  // false for a piece without '='
};

std::vector<Placed> ParsePlaced(std::string_view text) {
  std::vector<Placed> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t stop = text.find_first_of("=;", i);
    if (stop == std::string_view::npos || text[stop] == ';') {
      const std::size_t end = stop == std::string_view::npos ? text.size() : stop;
      std::string key = Trim(text.substr(i, end - i));
      // A piece without '=' is a key alone, kept with hasValue false so that the password helpers
      // pass it by; an empty piece adds nothing.
      if (!key.empty()) out.push_back({{std::move(key), ""}, end, 0, false});
      i = end + 1;
      continue;
    }
    Placed p{{Trim(text.substr(i, stop - i)), ""}, stop + 1, 0, true};
    i = stop + 1;
    std::size_t brace = i;
    while (brace < text.size() && IsBlank(text[brace])) ++brace;
    if (brace < text.size() && text[brace] == '{') {
      // A braced value runs to the first '}' that is not doubled.
      p.valueAt = brace;
      for (i = brace + 1; i < text.size(); ++i) {
        if (text[i] == '}') {
          if (i + 1 < text.size() && text[i + 1] == '}') {
            p.attr.value += '}';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        p.attr.value += text[i];
      }
      // For "PWD= {a}}b};", valueAt is the brace, valueLen is 6 and covers "{a}}b}", and the value
      // is a}b.
      p.valueLen = i - brace;
      // Text between the closing brace and the next ';' is left out of the value but, lying
      // outside valueLen, is still copied by WithPasswords.
      const std::size_t end = text.find(';', i);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      // Blanks are part of a value: the driver gets it as written.
      const std::size_t end = text.find(';', i);
      const std::size_t stopAt = end == std::string_view::npos ? text.size() : end;
      p.attr.value = std::string(text.substr(i, stopAt - i));
      p.valueLen = stopAt - i;
      i = stopAt + 1;
    }
    // A piece is dropped when its key and value are both empty, as with a bare '='.
    if (!p.attr.key.empty() || !p.attr.value.empty()) out.push_back(std::move(p));
  }
  return out;
}

// value as it goes into a string: in braces only when it needs them.
std::string ValueText(std::string_view v) {
  // A value is braced when it holds ';', '{' or '}', or starts or ends with a blank. Each '}'
  // inside is doubled so that the parser reads it back as one.
  if (!NeedsBraces(v)) return std::string(v);
  std::string out = "{";
  for (char c : v) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// The string with each password value replaced by what change() makes of it,
// the rest of it (and a value change() keeps) byte for byte as written.
template <typename Change>
std::string WithPasswords(std::string_view text, Change change) {
  std::string out;
  std::size_t copied = 0;
  for (const Placed& p : ParsePlaced(text)) {
    if (!p.hasValue || !IsPasswordKey(p.attr.key)) continue;
    std::string changed = change(p.attr.value);
    // A value that change() leaves as it is gets no splice, so its text, braces and blanks
    // included, stays exactly as written.
    if (changed == p.attr.value) continue;
    // Copies the text from the end of the last splice up to this value, then writes the changed
    // value in its place. Masking "DSN=x;PWD=abc" copies "DSN=x;PWD=" and writes ********, and
    // whatever follows abc is appended at the end.
    out.append(text.substr(copied, p.valueAt - copied));
    out += ValueText(changed);
    copied = p.valueAt + p.valueLen;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

Attributes ParseConnectString(std::string_view text) {
  Attributes out;
  // The places are dropped; unbraced values keep their blanks.
  for (Placed& p : ParsePlaced(text)) out.push_back(std::move(p.attr));
  return out;
}

std::string ComposeConnectString(const Attributes& attrs) {
  std::string out;
  // Every attribute, the last one included, ends with ';'.
  for (const Attribute& a : attrs) out += a.key + '=' + ValueText(a.value) + ';';
  return out;
}

std::string AttributeValue(const Attributes& attrs, std::string_view key) {
  for (const Attribute& a : attrs)
    if (SameTextCi(a.key, key)) return a.value;
  return {};
}

void SetAttribute(Attributes& attrs, std::string_view key, std::string_view value) {
  // An empty value removes every attribute whose key matches by SameTextCi. Otherwise the first
  // match takes the value, or the attribute is appended when there is none.
  if (value.empty()) {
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

bool IsPasswordKey(std::string_view key) { return SameTextCi(key, "PWD") || SameTextCi(key, "PASSWORD"); }

bool SealConnectString(std::string_view plain, std::string* stored, std::string* error) {
  bool ok = true;
  std::string result = WithPasswords(plain, [&](const std::string& password) {
    std::string sealed;
    // Once ProtectSecret fails, no later password is protected, and *stored is left as it was.
    if (ok && !ProtectSecret(password, &sealed, error)) ok = false;
    return sealed;
  });
  if (ok) *stored = std::move(result);
  return ok;
}

std::string UnsealConnectString(std::string_view stored) {
  return WithPasswords(stored, [](const std::string& value) {
    std::string problem;
    // A problem reported by UnprotectSecret is noted on stderr, and what it returned replaces the
    // value all the same.
    std::string plain = UnprotectSecret(value, &problem);
    if (!problem.empty()) std::fprintf(stderr, "mb: ODBC connection string: %s\n", problem.c_str());
    return plain;
  });
}

std::string MaskConnectString(std::string_view plain) {
  return WithPasswords(plain, [](const std::string& password) {
    // An empty password stays empty and, being unchanged, is not rewritten.
    return password.empty() ? std::string() : std::string(kMask);
  });
}

std::string HidePasswords(std::string text, std::string_view connectString) {
  for (const Attribute& a : ParseConnectString(connectString)) {
    if (!IsPasswordKey(a.key) || a.value.empty()) continue;
    // Each hit becomes the mask and the search goes on after it, so the inserted mask is never
    // searched again.
    for (std::size_t at = text.find(a.value); at != std::string::npos;
         at = text.find(a.value, at + kMask.size()))
      text.replace(at, a.value.size(), kMask);
  }
  return text;
}

}  // namespace odbc
