/*
 * Reads an INI file whole, splits it into lines that are each trimmed, stripped of byte-order
 * marks and turned into UTF-8, and sorts each line into a section header, a setting or a line kept
 * verbatim. The constructor and setText build sections_, sectionIndex_ and preamble_. The Read and
 * Write methods go through find and Section::findEntry, and text() turns the whole back into lines
 * for UpdateFile. ScanValues walks the same lines without building anything. A failed read stays
 * in readError_ and stops UpdateFile from writing.
 */
#include "base/ini_file.h"

#include <cerrno>
#include <system_error>

#include "base/atomic_replace.h"
#include "base/blanks.h"
#include "base/encoding.h"
#include "base/file_io.h"
#include "base/number_text.h"

namespace {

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

// The whole file; a missing file is empty content, any other failure (a
// FIFO or anything else that is not a regular file among them) an error text.
std::string ReadWholeFile(const std::string& path, std::string* error) {
  std::string bytes;
  const FileHandle fd = OpenRegularFile(path);
  // An open that fails with EINVAL is reported as not a regular file. ENOENT or ENOTDIR count as a
  // missing file and leave *error untouched, so the caller sees empty content.
  if (!fd) {
    if (errno == EINVAL)
      *error = path + ": not a regular file";
    else if (errno != ENOENT && errno != ENOTDIR)
      *error = path + ": " + std::error_code(errno, std::generic_category()).message();
    return bytes;
  }
  const off_t size = FileSize(fd.get());
  // The size only reserves room. The loop reads until a short read, so a file whose size changes
  // meanwhile is still read to its end.
  if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ReadFileAt(fd.get(), buf, sizeof buf, at);
    // A read error discards what was read, so a caller never parses part of the file as if it were
    // all of it.
    if (n < 0) {
      *error = path + ": " + std::error_code(errno, std::generic_category()).message();
      bytes.clear();
      break;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
    at += n;
    // A read shorter than the buffer is taken as the end: a 70000-byte file takes one read of
    // 65536 bytes and one of 4464.
    if (static_cast<std::size_t>(n) < sizeof buf) break;
  }
  return bytes;
}

// A line as the file means it: trimmed, without byte-order marks (files
// joined together carry them inside), and in UTF-8 whichever encoding the
// line was written in.
std::string_view DecodedLine(std::string_view line, std::string* converted) {
  // Marks in a row are removed one by one, each followed by another trim. A line that is not valid
  // UTF-8 is converted into *converted, and the returned view points there, so it lasts only until
  // the next line reuses that buffer.
  line = TrimBlanks(line);
  while (line.starts_with(kBom)) line = TrimBlanks(line.substr(kBom.size()));
  if (IsValidUtf8(line)) return line;
  *converted = Cp1251ToUtf8(line);
  return *converted;
}

// Calls fn with every line of text that is not blank, decoded (DecodedLine).
template <typename Fn>
void ForEachDecodedLine(std::string_view text, Fn&& fn) {
  // One conversion buffer serves every line, so fn must copy any view it keeps past its own call.
  std::string converted;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    const std::string_view line = DecodedLine(text.substr(0, eol), &converted);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty()) fn(line);
  }
}

// What a decoded line is: a section's "[name]", a "key=value" (both sides
// trimmed), or anything else (a comment, a line without a key), kept verbatim.
struct LineParts {
  enum Kind { kSection, kValue, kOther } kind;
  std::string_view first, second;  // the name; the key and the value; the line
};

// line must not be empty, since front() is read. A "[...]" line of at least two characters is a
// section, so "[]" names a section with an empty name. A line that does not start with ';' and
// whose text before the first '=' trims to something is a setting: " key = a=b " gives key "key"
// and value "a=b". Anything else is kOther.
LineParts SplitLine(std::string_view line) {
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
    return {LineParts::kSection, line.substr(1, line.size() - 2), {}};
  const std::size_t eq = line.find('=');
  const std::string_view key =
      eq == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(0, eq));
  if (line.front() != ';' && !key.empty()) return {LineParts::kValue, key, TrimBlanks(line.substr(eq + 1))};
  return {LineParts::kOther, line, {}};
}

// Why bytes are not whole INI text; empty when they are (IniFile's wholeText).
std::string NotWholeText(std::string_view bytes) {
  if (bytes.empty()) return {};
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\r' && b != '\n') return "it holds bytes that are not text";
  }
  // This is checked on the raw bytes, so a file that ends in "a=1" with no line end counts as cut
  // short.
  if (bytes.back() != '\n') return "its last line has no line end: the file seems cut short";
  std::string converted;
  int number = 0;
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t eol = rest.find('\n');
    const std::string_view line = DecodedLine(rest.substr(0, eol), &converted);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    ++number;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (SplitLine(line).kind == LineParts::kOther)
      return "line " + std::to_string(number) + " is not a setting";
  }
  return {};
}

}  // namespace

// *error is overwritten even on success. A failed read leaves bytes empty, so visit is never
// called then, and settings before the first header are skipped through inSection.
bool IniFile::ScanValues(const std::string& path, const ValueVisitor& visit, std::string* error) {
  std::string readError;
  const std::string bytes = ReadWholeFile(path, &readError);
  if (error) *error = readError;
  std::string section;
  bool inSection = false;
  ForEachDecodedLine(bytes, [&](std::string_view line) {
    const LineParts parts = SplitLine(line);
    if (parts.kind == LineParts::kSection) {
      section = parts.first;  // a copy: the line may live in the conversion buffer
      inSection = true;
    } else if (parts.kind == LineParts::kValue && inSection) {
      visit(section, parts.first, parts.second);
    }
  });
  return readError.empty();
}

// setText runs only when nothing is wrong, so a rejected file leaves the object empty. readError_
// is set after setText because setText clears it.
IniFile::IniFile(std::string path, bool wholeText) : path_(std::move(path)) {
  std::string error;
  std::string bytes = ReadWholeFile(path_, &error);
  if (wholeText && error.empty()) {
    const std::string fault = NotWholeText(bytes);
    if (!fault.empty()) error = path_ + ": " + fault;
  }
  if (error.empty()) setText(bytes);
  readError_ = std::move(error);
}

// current starts null, so every line before the first header, setting or not, goes verbatim into
// preamble_.
void IniFile::setText(std::string_view text) {
  sections_.clear();
  sectionIndex_.clear();
  preamble_.clear();
  readError_.clear();
  Section* current = nullptr;
  ForEachDecodedLine(text, [&](std::string_view line) { parseLine(line, &current); });
}

// line: trimmed UTF-8, not blank (ForEachDecodedLine).
void IniFile::parseLine(std::string_view line, Section** current) {
  // A header seen a second time makes the earlier section current again, so its later lines join
  // the first one's entries.
  const LineParts parts = SplitLine(line);
  if (parts.kind == LineParts::kSection) {
    *current = find(parts.first);
    if (!*current) *current = &addSection(parts.first);
    return;
  }
  Entry entry;
  if (parts.kind == LineParts::kValue) {
    entry.key = parts.first;
    entry.value = parts.second;
  } else {
    // Any other line becomes a keyless entry whose value is the whole line, written back
    // unchanged.
    entry.value = line;
  }
  if (*current)
    (*current)->addEntry(std::move(entry));
  else
    preamble_.emplace_back(line);
}

// A section header is preceded by a blank line unless nothing has been written yet: "; c" followed
// by [a] holding x=1 gives "; c\n\n[a]\nx=1\n".
std::string IniFile::text() const {
  std::string out;
  for (const std::string& line : preamble_) out.append(line).append("\n");
  for (const Section& s : sections_) {
    if (!out.empty()) out += '\n';
    out.append("[").append(s.name).append("]\n");
    for (const Entry& e : s.entries) {
      if (e.key.empty())
        out.append(e.value);
      else
        out.append(e.key).append("=").append(e.value);
      out += '\n';
    }
  }
  return out;
}

const IniFile::Entry* IniFile::Section::findEntry(std::string_view key) const {
  // The map holds the first index of each key (try_emplace), and the scan returns the first match,
  // so both give the first line of a duplicated key.
  if (indexed) {
    const auto it = keys.find(key);
    return it == keys.end() ? nullptr : &entries[it->second];
  }
  for (const Entry& e : entries) {
    if (!e.key.empty() && SameAsciiCi(e.key, key)) return &e;
  }
  return nullptr;
}

// The 16th entry (kIndexFrom) triggers indexing of the whole section. After that, each new key is
// added on its own, and a duplicate keeps pointing at its first entry.
void IniFile::Section::addEntry(Entry entry) {
  entries.push_back(std::move(entry));
  if (indexed) {
    if (!entries.back().key.empty()) keys.try_emplace(entries.back().key, entries.size() - 1);
  } else if (entries.size() >= kIndexFrom) {
    reindex();
  }
}

void IniFile::Section::reindex() {
  keys.clear();
  // Below kIndexFrom, for example after DeleteKey leaves 15 entries, the map is dropped and
  // look-ups scan again.
  indexed = entries.size() >= kIndexFrom;
  if (!indexed) return;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].key.empty()) keys.try_emplace(entries[i].key, i);
  }
}

IniFile::Section* IniFile::find(std::string_view section) {
  const auto it = sectionIndex_.find(section);
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::find(std::string_view section) const {
  return const_cast<IniFile*>(this)->find(section);
}

const IniFile::Entry* IniFile::findEntry(std::string_view section, std::string_view key) const {
  const Section* s = find(section);
  return s ? s->findEntry(key) : nullptr;
}

IniFile::Section& IniFile::addSection(std::string_view name) {
  // try_emplace leaves a known name's position alone, so parseLine and WriteString look the name
  // up first and call this only for a new one.
  sectionIndex_.try_emplace(std::string(name), sections_.size());
  sections_.push_back(Section{std::string(name), {}, false, {}});
  return sections_.back();
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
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
  // Through ReadInteger, "2" reads as true and "yes" reads as def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  const Entry* e = findEntry(section, key);
  double value = def;
  if (e && ParseFloatText(e->value, &value)) return value;
  return def;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // The section name loses its line breaks but is not trimmed. Key and value are trimmed as well,
  // so they match what a read of the written file gives.
  const std::string name = OneLine(section);
  const std::string k(TrimBlanks(OneLine(key)));
  const std::string v(TrimBlanks(OneLine(value)));
  Section* s = find(name);
  if (!s) s = &addSection(name);
  // An existing key keeps its place and only its value changes. The cast reaches an entry found
  // through the const look-up.
  if (const Entry* e = s->findEntry(k)) {
    const_cast<Entry*>(e)->value = v;
    return;
  }
  s->addEntry(Entry{k, v});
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
  // Positions after the erased one move down: with a, b and c at 0, 1 and 2, erasing b leaves c at
  // 1.
  const auto it = sectionIndex_.find(section);
  if (it == sectionIndex_.end()) return;
  const std::size_t at = it->second;
  sectionIndex_.erase(it);
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(at));
  for (auto& [name, index] : sectionIndex_) {
    if (index > at) --index;
  }
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = find(section);
  // An absent key returns before any work. Otherwise every entry with the key, in any letter case,
  // is removed, and the index is rebuilt from the new positions.
  if (!s || !s->findEntry(key)) return;
  std::erase_if(s->entries, [key](const Entry& e) { return !e.key.empty() && SameAsciiCi(e.key, key); });
  s->reindex();
}

bool IniFile::UpdateFile(std::string* error) const {
  if (path_.empty()) {
    if (error) *error = "the settings file has no path";
    return false;
  }
  // Memory then holds only part of the settings, or none, and writing it would replace the stored
  // ones.
  if (readFailed()) {
    if (error) *error = "not written, the file could not be read: " + readError_;
    return false;
  }
  if (private_) return AtomicReplace(path_, text(), error, 0600, false);
  return AtomicReplace(path_, text(), error);
}
