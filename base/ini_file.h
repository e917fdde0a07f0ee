// An INI file read whole into memory, changed there and written back at once.
//
// Sections and keys are matched without regard to ASCII letter case and keep
// their file order; values are raw text after the first '='. Writes
// are UTF-8 and replace the file atomically: a failed write leaves the old file
// as it was and reports the reason.
//
// Encoding is decided line by line: a line that is valid UTF-8 is taken as
// it stands, any other line as CP1251. One line an older installation or an
// editor added in CP1251 then reads right, and so does every UTF-8 line
// beside it; a save writes both back as UTF-8.
//
// Only a regular file is read, opened without blocking: a FIFO or a device
// under the file's name reads as a failed read, never as a hang.
//
// Sections and keys are indexed, so a look-up costs the same in a file of
// one section as in one of a hundred thousand.
//
// Reading: each line is trimmed of blanks and control characters; "[name]" starts
// a section (the name is everything between the first '[' and the last ']');
// "key=value" splits at the first '=' and both sides are trimmed, as the class
// library does. Lines starting with ';' are comments and are kept where they
// stand; blank lines are dropped. CR LF and LF line ends are both read; LF is
// written, with one blank line between sections. A key that stands twice in a
// section reads as its first value; a section that stands twice is read as one.
#ifndef MIRABAR_BASE_INI_FILE_H
#define MIRABAR_BASE_INI_FILE_H

#include <sys/types.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_ci_map.h"

// What writing a file back came to: written, or the reason it was not.
struct IniWriteResult {
  std::string path;
  bool written = false;
  std::string error;
};

class IniFile {
 public:
  IniFile() = default;
  // Reads the file; a missing or unreadable file reads as empty. With
  // wholeText, a file that is not whole INI text counts as unreadable too:
  // bytes that are not text (a NUL, other control bytes), a line that is
  // neither a section, a setting nor a comment (';' or '#'), or a last line
  // without its line end (every writer ends its lines; a file cut short
  // does not). Such a file, read as it stands, would give a part of its
  // settings, or none, as if that were all.
  explicit IniFile(std::string path, bool wholeText = false);

  const std::string& path() const { return path_; }
  // Parses text as the file's content (used by tests and by in-memory callers).
  void setText(std::string_view text);
  std::string text() const;  // the content as it would be written

  // True when the file exists but could not be read (not for a missing file).
  // UpdateFile then refuses to write, so that a passing read error never turns
  // into a file holding only the values written since.
  bool readFailed() const { return !readError_.empty(); }
  const std::string& readError() const { return readError_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // Decimal integer (also "0x" hex, as the class library reads it); def when
  // missing or not a number.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // "1"/"0" are stored; any integer reads as (value != 0); other text gives def.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // Number with '.' as decimal point; def when missing or not a number.
  double ReadFloat(std::string_view section, std::string_view key, double def) const;

  // Values are kept trimmed, as they will read back from the file; a line
  // break inside a section name, key or value becomes a blank, so that no
  // value can add lines of its own to the file.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);     // "1"/"0"
  void WriteFloat(std::string_view section, std::string_view key, double value);  // '.' point

  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // keys
  // "key=value" lines of a section, in order.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  // The same lines as fn(key, value), without a copy: the views last while
  // the file object is neither changed nor destroyed.
  template <typename Fn>
  void ForEachValue(std::string_view section, Fn&& fn) const {
    if (const Section* s = find(section)) {
      for (const Entry& e : s->entries)
        if (!e.key.empty()) fn(std::string_view(e.key), std::string_view(e.value));
    }
  }
  void EraseSection(std::string_view section);
  // Removes every line of the key, so that no second one shows through.
  void DeleteKey(std::string_view section, std::string_view key);

  // The "key=value" lines of every section of the file at path, in file
  // order, read by the rules above without keeping them: visit(section, key,
  // value), the views valid during the call. Lines before the first section
  // are passed over. False, with *error, when the file exists but cannot be
  // read; a missing file has no lines.
  using ValueVisitor =
      std::function<void(std::string_view section, std::string_view key, std::string_view value)>;
  [[nodiscard]] static bool ScanValues(const std::string& path, const ValueVisitor& visit,
                                       std::string* error = nullptr);

  // The file is the user's own: UpdateFile writes it 0600 whatever mode it
  // had, for settings that others must not read (commands, URL templates
  // that may hold a key, user names, servers). Other files are created 0644
  // less the umask and keep the mode they have.
  void setPrivate() { private_ = true; }
  // Writes the whole file back atomically. False with *error set on failure.
  [[nodiscard]] bool UpdateFile(std::string* error = nullptr) const;

 private:
  struct Entry {
    std::string key;    // empty for a line that is not "key=value"
    std::string value;  // that line, verbatim, when key is empty
  };
  // Sections of a few keys (a list's) are searched in order, which costs
  // less than a map of their own; larger ones get a map once they grow.
  static constexpr std::size_t kIndexFrom = 16;
  struct Section {
    std::string name;
    std::vector<Entry> entries;
    bool indexed = false;
    AsciiCiMap<std::size_t> keys;  // when indexed: the first entry of each key
    const Entry* findEntry(std::string_view key) const;
    void addEntry(Entry entry);
    void reindex();
  };
  Section* find(std::string_view section);
  const Section* find(std::string_view section) const;
  const Entry* findEntry(std::string_view section, std::string_view key) const;
  Section& addSection(std::string_view name);
  void parseLine(std::string_view line, Section** current);

  std::string path_;
  std::deque<Section> sections_;          // grows without moving what it holds
  AsciiCiMap<std::size_t> sectionIndex_;  // name to position in sections_
  std::vector<std::string> preamble_;     // comment lines before the first section
  std::string readError_;
  bool private_ = false;
};

#endif
