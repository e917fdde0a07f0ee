#include "ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "atomic_replace.h"
#include "blanks.h"
#include "encoding.h"
#include "number_text.h"

namespace {

bool SameAsciiCi(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A line break inside a name or value would start a line of its own on the
// next read.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// The whole file; a missing file is empty content, any other failure is an
// error text.
std::string ReadWholeFile(const std::string& path, std::string* error) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      *error = path + ": " + std::error_code(errno, std::generic_category()).message();
    return bytes;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      *error = path + ": " + std::error_code(errno, std::generic_category()).message();
      bytes.clear();
      break;
    }
  }
  close(fd);
  return bytes;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  std::string error;
  std::string bytes = ReadWholeFile(path_, &error);
  setText(bytes);
  readError_ = std::move(error);
}

void IniFile::setText(std::string_view text) {
  sections_.clear();
  preamble_.clear();
  readError_.clear();
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  std::string converted;
  if (!IsValidUtf8(text)) {
    converted = Cp1251ToUtf8(text);
    text = converted;
  }
  Section* current = nullptr;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    parseLine(text.substr(0, eol), &current);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
  }
}

void IniFile::parseLine(std::string_view line, Section** current) {
  // A byte-order mark inside the file (files joined together) is noise, and
  // one left at a line start would be taken for the file's own after a save.
  line = TrimBlanks(line);
  while (line.starts_with(kBom)) line = TrimBlanks(line.substr(kBom.size()));
  if (line.empty()) return;
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    const std::string_view name = line.substr(1, line.size() - 2);
    *current = find(name);
    if (!*current) *current = &addSection(name);
    return;
  }
  Entry entry;
  const std::size_t eq = line.find('=');
  const std::string_view key =
      eq == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(0, eq));
  if (line.front() != ';' && !key.empty()) {
    entry.key = key;
    entry.value = TrimBlanks(line.substr(eq + 1));
  } else {
    entry.raw = line;
  }
  if (*current)
    (*current)->entries.push_back(std::move(entry));
  else
    preamble_.emplace_back(line);
}

std::string IniFile::text() const {
  std::string out;
  for (const std::string& line : preamble_) out.append(line).append("\n");
  for (const Section& s : sections_) {
    if (!out.empty()) out += '\n';
    out.append("[").append(s.name).append("]\n");
    for (const Entry& e : s.entries) {
      if (e.key.empty())
        out.append(e.raw);
      else
        out.append(e.key).append("=").append(e.value);
      out += '\n';
    }
  }
  return out;
}

IniFile::Section* IniFile::find(std::string_view section) {
  for (Section& s : sections_) {
    if (SameAsciiCi(s.name, section)) return &s;
  }
  return nullptr;
}

const IniFile::Section* IniFile::find(std::string_view section) const {
  return const_cast<IniFile*>(this)->find(section);
}

const IniFile::Entry* IniFile::findEntry(std::string_view section, std::string_view key) const {
  const Section* s = find(section);
  if (!s) return nullptr;
  for (const Entry& e : s->entries) {
    if (!e.key.empty() && SameAsciiCi(e.key, key)) return &e;
  }
  return nullptr;
}

IniFile::Section& IniFile::addSection(std::string_view name) {
  sections_.push_back(Section{std::string(name), {}});
  return sections_.back();
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const Entry* e = findEntry(section, key);
  return std::string(e ? std::string_view(e->value) : def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  const Entry* e = findEntry(section, key);
  int value = def;
  if (e && ParseIntText(e->value, &value)) return value;
  return def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  const Entry* e = findEntry(section, key);
  double value = def;
  if (e && ParseFloatText(e->value, &value)) return value;
  return def;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string name = OneLine(section);
  const std::string k(TrimBlanks(OneLine(key)));
  const std::string v(TrimBlanks(OneLine(value)));
  Section* s = find(name);
  if (!s) s = &addSection(name);
  for (Entry& e : s->entries) {
    if (!e.key.empty() && SameAsciiCi(e.key, k)) {
      e.value = v;
      return;
    }
  }
  s->entries.push_back(Entry{k, v, {}});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FormatFloatText(value));
}

bool IniFile::SectionExists(std::string_view section) const { return find(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return findEntry(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = find(section)) {
    for (const Entry& e : s->entries) {
      if (!e.key.empty()) keys.push_back(e.key);
    }
  }
  return keys;
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> lines;
  if (const Section* s = find(section)) {
    for (const Entry& e : s->entries) {
      if (!e.key.empty()) lines.push_back(e.key + "=" + e.value);
    }
  }
  return lines;
}

void IniFile::EraseSection(std::string_view section) {
  std::erase_if(sections_, [section](const Section& s) { return SameAsciiCi(s.name, section); });
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (Section* s = find(section)) {
    std::erase_if(s->entries,
                  [key](const Entry& e) { return !e.key.empty() && SameAsciiCi(e.key, key); });
  }
}

bool IniFile::UpdateFile(std::string* error) const {
  if (path_.empty()) {
    if (error) *error = "the settings file has no path";
    return false;
  }
  if (readFailed()) {
    if (error) *error = "not written, the file could not be read: " + readError_;
    return false;
  }
  return AtomicReplace(path_, text(), error, newFileMode_);
}
