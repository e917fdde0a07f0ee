/*
 * Keeps a MASTER or EMASTER directory file as two raw byte strings, the header record and the
 * entry records, and reads or writes each entry field at the offsets its DirFormat gives. Parse
 * takes the entry count from the u16 at header offset 0, bounded by the whole records present.
 * Bytes writes the current count back there, so appends and erasures need no count bookkeeping.
 * Symbols are stored NUL-padded in 14-byte fields and compared on their first 13 bytes after
 * trimming, either exactly or without regard to letter case. append and remake zero an entry and
 * then let fill write the fields, which the two formats place differently.
 */
#include "plugins/format/metastock/core/ms_directory.h"

#include <algorithm>
#include <cstring>

#include "base/blanks.h"
#include "base/encoding.h"

namespace metastock {

//                                 name       bytes num count period minutes symbol first last
const DirFormat kMaster{"MASTER", 53, 0, 4, 33, 34, 36, 25, 29};
const DirFormat kEMaster{"EMASTER", 192, 2, 6, 60, 62, 11, 64, 72};

namespace {

constexpr std::size_t kMasterIssueNameAt = 7, kEMasterIssueNameAt = 32, kLongNameAt = 139;
constexpr std::size_t kIssueNameBytes = 16, kLongNameBytes = 53;

// Zeroes the whole field first and copies at most width - 1 bytes, so the text always ends in a
// NUL; a 14-byte symbol field holds at most 13 bytes, matching kSymbolCompared.
void PutText(std::uint8_t* field, std::size_t width, std::string_view text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

}  // namespace

// SymbolKey stops at 13 bytes or a NUL and trims both ends. A ticker that is longer, holds a NUL
// or is padded would therefore read back as a different key.
bool FitsSymbol(std::string_view ticker) noexcept {
  return !ticker.empty() && ticker.size() <= kSymbolCompared && ticker.find('\0') == std::string_view::npos &&
         TrimBlanks(ticker).size() == ticker.size();
}

std::string SymbolKey(const std::uint8_t* field) {
  const char* text = reinterpret_cast<const char*>(field);
  // Stops at the first NUL or after 13 bytes, whichever comes first, so the field's 14th byte
  // never enters the key.
  const std::size_t n = static_cast<std::size_t>(std::find(text, text + kSymbolCompared, '\0') - text);
  return ToUtf8(TrimBlanks(std::string_view(text, n)));
}

bool SymbolMatches(const std::uint8_t* field, std::string_view ticker) {
  return SameTextCi(SymbolKey(field), ticker);
}

Directory::Directory(const DirFormat& format) : format_(&format), header_(format.recordBytes, '\0') {}

Directory Directory::Parse(const DirFormat& format, std::string_view bytes) {
  Directory d(format);
  const std::size_t r = format.recordBytes;
  if (bytes.size() < r) return d;
  d.header_.assign(bytes.substr(0, r));
  // held counts only the whole records after the header. A trailing partial record is dropped, and
  // a header count above held is cut down to held.
  const std::size_t held = (bytes.size() - r) / r;
  const std::size_t count =
      std::min<std::size_t>(GetU16(reinterpret_cast<const std::uint8_t*>(bytes.data())), held);
  d.entries_.assign(bytes.substr(r, count * r));
  return d;
}

std::string Directory::Bytes() const {
  std::string out = header_ + entries_;
  // The entry count goes into the u16 at offset 0, replacing whatever count was parsed.
  PutU16(reinterpret_cast<std::uint8_t*>(out.data()), static_cast<std::uint16_t>(size()));
  return out;
}

std::uint16_t Directory::lastFileNumber() const {
  return GetU16(reinterpret_cast<const std::uint8_t*>(header_.data()) + 2);
}

void Directory::setLastFileNumber(std::uint16_t n) {
  PutU16(reinterpret_cast<std::uint8_t*>(header_.data()) + 2, n);
}

const std::uint8_t* Directory::entry(std::size_t i) const {
  // Requires i < size(). The pointer points into entries_, so append or erase can leave it
  // dangling.
  return reinterpret_cast<const std::uint8_t*>(entries_.data()) + i * format_->recordBytes;
}

std::uint8_t* Directory::entry(std::size_t i) {
  return reinterpret_cast<std::uint8_t*>(entries_.data()) + i * format_->recordBytes;
}

MsLayout Directory::layout(std::size_t i) const {
  const std::uint8_t* e = entry(i);
  return MsLayout{static_cast<char>(e[format_->periodAt]), e[format_->fieldCountAt], e[format_->minutesAt]};
}

NameMatch Directory::match(std::string_view ticker) const {
  NameMatch m;
  for (std::size_t i = 0; i < size(); ++i) {
    std::string s = symbol(i);
    // An exact match returns at once, even if case-insensitive rivals were already collected.
    if (s == ticker) return NameMatch{true, std::move(s), {}};
    // Rivals are kept distinct, so several entries holding "abc" count as one rival.
    if (SameTextCi(s, ticker) && std::find(m.rivals.begin(), m.rivals.end(), s) == m.rivals.end())
      m.rivals.push_back(std::move(s));
  }
  // A single distinct case-insensitive symbol counts as found. None leaves found false with no
  // rivals, and two or more make the result ambiguous.
  if (m.rivals.size() == 1) return NameMatch{true, std::move(m.rivals.front()), {}};
  return m;
}

long Directory::findSymbol(std::string_view symbol) const {
  for (std::size_t i = 0; i < size(); ++i)
    if (this->symbol(i) == symbol) return static_cast<long>(i);
  return -1;
}

bool Directory::namesFile(int number) const {
  for (std::size_t i = 0; i < size(); ++i)
    if (fileNumber(i) == number) return true;
  return false;
}

void Directory::setDates(std::size_t i, std::uint32_t first, std::uint32_t last) {
  PutU32(entry(i) + format_->firstAt, first);
  setLastDate(i, last);
}

void Directory::setLastDate(std::size_t i, std::uint32_t last) { PutU32(entry(i) + format_->lastAt, last); }

void Directory::setSymbol(std::size_t i, std::string_view ticker) {
  PutText(entry(i) + format_->symbolAt, kSymbolBytes, ticker);
}

void Directory::append(int number, const MsLayout& layout, std::string_view ticker, std::uint32_t first,
                       std::uint32_t last) {
  // Grows entries_ first and only then takes the pointer, since the append can reallocate; fill
  // relies on the new record being all zeros.
  entries_.append(format_->recordBytes, '\0');
  fill(entry(size() - 1), number, layout, ticker, first, last);
}

void Directory::remake(std::size_t i, int number, const MsLayout& layout, std::string_view ticker,
                       std::uint32_t first, std::uint32_t last) {
  // fill writes only some bytes, so the entry is zeroed first to clear whatever the previous entry
  // left there.
  std::memset(entry(i), 0, format_->recordBytes);
  fill(entry(i), number, layout, ticker, first, last);
}

// Entries after i move down by one index.
void Directory::erase(std::size_t i) { entries_.erase(i * format_->recordBytes, format_->recordBytes); }

void Directory::fill(std::uint8_t* e, int number, const MsLayout& layout, std::string_view ticker,
                     std::uint32_t first, std::uint32_t last) const {
  // The file number is stored in one byte, so only 0 to 255 survive unchanged.
  e[format_->fileNumberAt] = static_cast<std::uint8_t>(number);
  e[format_->fieldCountAt] = layout.fields;
  e[format_->periodAt] = static_cast<std::uint8_t>(layout.period);
  PutU32(e + format_->firstAt, first);
  PutU32(e + format_->lastAt, last);
  PutText(e + format_->symbolAt, kSymbolBytes, ticker);
  if (format_ == &kMaster) {
    PutU16(e + 1, 101);  // FileType
    // Byte 3 gets four bytes per field for 5 to 8 fields (7 fields give 28), and 0 otherwise.
    e[3] = layout.fields >= 5 && layout.fields <= 8 ? static_cast<std::uint8_t>(4 * layout.fields) : 0;
    PutText(e + kMasterIssueNameAt, kIssueNameBytes, ticker);
    // MASTER writes the minutes as a u16 for every period; EMASTER below writes them only for an
    // intraday period.
    PutU16(e + format_->minutesAt, layout.minutes);  // whatever the period
    e[51] = ' ';
  } else {
    e[0] = '6';
    e[1] = '6';
    const LayoutShape* shape = ShapeOf(layout);
    // EMASTER byte 7 takes the shape's field mask, or 0 when the layout has no known shape.
    e[7] = shape ? shape->fieldMask : 0;
    e[9] = ' ';
    PutText(e + kEMasterIssueNameAt, kIssueNameBytes, ticker);
    e[format_->minutesAt] = IsIntraday(layout.period) ? layout.minutes : 0;
    PutText(e + kLongNameAt, kLongNameBytes, ticker);
  }
}

}  // namespace metastock
