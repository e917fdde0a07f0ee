// The directory files MASTER and EMASTER: a header record, then one entry per
// ticker. Both are kept as their raw records, so that fields the store does
// not know survive every change; fields are read and written at their byte
// offsets, little-endian, never through a packed struct.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_DIRECTORY_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_DIRECTORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/format/metastock/core/ms_bytes.h"
#include "plugins/format/metastock/core/ms_layout.h"

namespace metastock {

// Where the fields of one kind of directory file lie.
struct DirFormat {
  const char* fileName;
  std::size_t recordBytes;
  std::size_t fileNumberAt, fieldCountAt, periodAt, minutesAt, symbolAt, firstAt, lastAt;
};
extern const DirFormat kMaster;   // "MASTER", 53-byte records
extern const DirFormat kEMaster;  // "EMASTER", 192-byte records

inline constexpr std::size_t kSymbolBytes = 14;
inline constexpr std::size_t kSymbolCompared = 13;
inline constexpr int kMaxFileNumber = 255;

// A ticker the symbol fields hold and find again: 1 to 13 bytes, no NUL, no
// blank or control byte at either end.
bool FitsSymbol(std::string_view ticker) noexcept;
// The lookup key of a symbol field: its first 13 bytes up to a NUL, trimmed
// of blanks and control bytes, as UTF-8 (a symbol in CP1251 is converted).
std::string SymbolKey(const std::uint8_t* field);
bool SymbolMatches(const std::uint8_t* field, std::string_view ticker);

// What a ticker names among the entries of a directory. An entry whose symbol
// is the ticker itself wins; failing one, the entries whose symbol matches it
// without regard to letter case, when they all hold one symbol. Symbols that
// differ only in letter case ("ABC", "abc") are two tickers to every other
// reader: a ticker that is neither of them names no one of the two, and the
// command refuses rather than act on either or on both.
struct NameMatch {
  bool found = false;
  std::string symbol;               // found: the symbol of the entries named
  std::vector<std::string> rivals;  // not found: the symbols the ticker could mean
  bool ambiguous() const { return rivals.size() > 1; }
};

class Directory {
 public:
  explicit Directory(const DirFormat& format);
  // The header and as many whole entries as EntryCount says and the bytes
  // hold; bytes shorter than a header read as a zero header.
  static Directory Parse(const DirFormat& format, std::string_view bytes);
  // The file: the header with EntryCount set to the entries held, then them.
  std::string Bytes() const;

  const DirFormat& format() const { return *format_; }
  std::size_t size() const { return entries_.size() / format_->recordBytes; }
  std::uint16_t lastFileNumber() const;
  void setLastFileNumber(std::uint16_t n);

  const std::uint8_t* entry(std::size_t i) const;
  std::uint8_t* entry(std::size_t i);
  std::uint8_t fileNumber(std::size_t i) const { return entry(i)[format_->fileNumberAt]; }
  MsLayout layout(std::size_t i) const;
  std::string symbol(std::size_t i) const { return SymbolKey(entry(i) + format_->symbolAt); }
  NameMatch match(std::string_view ticker) const;
  // The first entry whose symbol is this one exactly, or -1.
  long findSymbol(std::string_view symbol) const;
  bool namesFile(int number) const;

  void setDates(std::size_t i, std::uint32_t first, std::uint32_t last);
  void setLastDate(std::size_t i, std::uint32_t last);
  // Writes the symbol and zeroes the rest of its field.
  void setSymbol(std::size_t i, std::string_view ticker);
  // A new entry in the layout and dates given, the ticker in every name field.
  void append(int number, const MsLayout& layout, std::string_view ticker, std::uint32_t first,
              std::uint32_t last);
  // The entry i made anew, as append makes one.
  void remake(std::size_t i, int number, const MsLayout& layout, std::string_view ticker, std::uint32_t first,
              std::uint32_t last);
  void erase(std::size_t i);

 private:
  void fill(std::uint8_t* e, int number, const MsLayout& layout, std::string_view ticker, std::uint32_t first,
            std::uint32_t last) const;

  const DirFormat* format_;
  std::string header_;
  std::string entries_;
};

}  // namespace metastock

#endif
