/*
 * Reads a MetaStock folder into a RefFolder, and writes one from entries and bars, working on
 * whole files held in strings. ReadFolder parses MASTER and EMASTER on their own and then reads
 * the data file of each MASTER entry. It records each departure from the expected layout as a line
 * in problems instead of stopping, and OutOfStep then compares the two directories. Integers are
 * little-endian and prices MBF singles; dates are coded as (year - 1900) * 10000 + month * 100 +
 * day and times as hhmmss, both turned into seconds since kEpoch. WriteFolder uses the same
 * offsets and codes the readers expect.
 */
#include "tests/format/metastock/ref_folder.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

namespace msref {

namespace {

using namespace std::chrono;

// Day zero of RefBar seconds: SecondsOf(1899, 12, 31) is 86400.
constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};

// The whole file as bytes. found is false, and the result empty, when the file cannot be opened.
std::string Slurp(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  return found ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

unsigned Byte(const std::string& b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
// Little-endian: bytes 0x34 then 0x12 give 0x1234. Dword puts the first word in the low half and
// the second in the high half.
unsigned Word(const std::string& b, std::size_t at) { return Byte(b, at) + 256 * Byte(b, at + 1); }
std::uint32_t Dword(const std::string& b, std::size_t at) { return Word(b, at) + 65536u * Word(b, at + 2); }

// At most width bytes, cut at the first NUL. With no NUL, find gives npos and the whole slice is
// kept.
std::string Text(const std::string& b, std::size_t at, std::size_t width) {
  std::string s = b.substr(at, width);
  return s.substr(0, s.find('\0'));
}

// Fields of each layout in record order: d date, t time, o h l c v, i open interest.
std::string FieldsOf(char period, int fields) {
  // Intraday layouts have 6, 7 or 8 fields. Any other count gives an empty order, which the
  // callers treat as a layout outside the table.
  if (period == 'I') {
    if (fields == 6) return "dthlcv";
    if (fields == 7) return "dtohlcv";
    if (fields == 8) return "dtohlcvi";
    return "";
  }
  // Daily, weekly, monthly and yearly share the 5, 6 and 7-field layouts.
  if (period != 'D' && period != 'W' && period != 'M' && period != 'Y') return "";
  if (fields == 5) return "dhlcv";
  if (fields == 6) return "dohlcv";
  if (fields == 7) return "dohlcvi";
  return "";
}

// One bit per column present. "dhlcv" sets the low five bits (0x1F), open adds 0x20, open interest
// 0x40, and time 0x80, so "dthlcv" is 0x9F. An unknown or empty order gives 0.
int MaskOf(const std::string& order) {
  static const std::map<std::string, int> masks = {{"dhlcv", 0x1F},  {"dohlcv", 0x3F},  {"dohlcvi", 0x7F},
                                                   {"dthlcv", 0x9F}, {"dtohlcv", 0xBF}, {"dtohlcvi", 0xFF}};
  auto it = masks.find(order);
  return it == masks.end() ? 0 : it->second;
}

// For example, the code of 1240305 decodes to year 124 + 1900 = 2024, month 3, day 5. Non-positive
// values, values of 1e8 or more, NaN (every comparison fails) and impossible dates such as month
// 13 are rejected. days is set only on success.
bool DecodeDate(std::uint32_t code, std::int64_t& days) {
  const double v = FromMbf(code);
  if (!(v > 0 && v < 1e8)) return false;
  const long n = static_cast<long>(v);
  const year_month_day ymd{year{static_cast<int>(n / 10000 + 1900)},
                           month{static_cast<unsigned>(n / 100 % 100)}, day{static_cast<unsigned>(n % 100)}};
  if (!ymd.ok()) return false;
  days = (sys_days{ymd} - kEpoch).count();
  return true;
}

// A zero code stands for midnight. Otherwise 93015 gives 9 * 3600 + 30 * 60 + 15 = 34215 seconds.
// Values of 240000 or more, or with minutes or seconds above 59, are rejected.
bool DecodeTime(std::uint32_t code, std::int64_t& secs) {
  if (code == 0) {
    secs = 0;
    return true;
  }
  const double v = FromMbf(code);
  if (!(v >= 0 && v < 240000)) return false;
  const long t = static_cast<long>(v);
  const long h = t / 10000, m = t / 100 % 100, s = t % 100;
  if (m > 59 || s > 59) return false;
  secs = h * 3600 + m * 60 + s;
  return true;
}

void Put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
// Replaces min(width, size) bytes with as many from s, so the string keeps its length. A shorter
// text leaves the rest of the field as it was, which is NUL in WriteFolder's buffers.
void PutText(std::string& b, std::size_t at, std::size_t width, const std::string& s) {
  b.replace(at, std::min(width, s.size()), s.substr(0, width));
}

// Truncates any earlier file of that name.
void Save(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Record 0 is the header, with EntryCount at byte 0 and LastFileNumber at byte 2; entries follow
// in 53-byte records. A file under 53 bytes is noted and nothing more is read.
void ReadMaster(const std::string& b, RefFolder& f) {
  if (b.size() < 53 || b.size() % 53 != 0) f.problems.push_back("MASTER is not whole 53-byte records");
  if (b.size() < 53) return;
  f.entryCount = static_cast<int>(Word(b, 0));
  f.lastFileNumber = static_cast<int>(Word(b, 2));
  // For example, four entries need 5 * 53 = 265 bytes.
  if (static_cast<std::size_t>(f.entryCount) != b.size() / 53 - 1)
    f.problems.push_back("MASTER EntryCount disagrees with its length");
  // Stops at EntryCount entries or at the last whole record, whichever comes first.
  for (std::size_t at = 53; at + 53 <= b.size() && f.master.size() < static_cast<std::size_t>(f.entryCount);
       at += 53) {
    RefEntry e;
    e.fileNumber = static_cast<int>(Byte(b, at));
    e.fileType = static_cast<int>(Word(b, at + 1));
    e.recordLength = static_cast<int>(Byte(b, at + 3));
    e.fields = static_cast<int>(Byte(b, at + 4));
    e.issueName = Text(b, at + 7, 16);
    e.firstDate = Dword(b, at + 25);
    e.lastDate = Dword(b, at + 29);
    e.period = static_cast<char>(b[at + 33]);
    e.minutes = static_cast<int>(Word(b, at + 34));
    e.symbol = Text(b, at + 36, 14);
    // Each check only notes a problem; the entry is kept either way.
    if (e.fileType != 101) f.problems.push_back("MASTER FileType is not 101");
    if (e.recordLength != 4 * e.fields) f.problems.push_back("MASTER RecordLength is not 4 x fields");
    if (b[at + 51] != ' ') f.problems.push_back("MASTER Flag is not a space");
    if (e.fileNumber < 1) f.problems.push_back("MASTER entry without a file number");
    if (e.fileNumber > f.lastFileNumber) f.problems.push_back("MASTER entry above LastFileNumber");
    f.master.push_back(e);
  }
}

// Same scheme with 192-byte records. Each entry starts with the two bytes "66", and its minutes
// field is one byte here, against a word in MASTER.
void ReadEMaster(const std::string& b, RefFolder& f) {
  if (b.size() < 192 || b.size() % 192 != 0) f.problems.push_back("EMASTER is not whole 192-byte records");
  if (b.size() < 192) return;
  f.eEntryCount = static_cast<int>(Word(b, 0));
  f.eLastFileNumber = static_cast<int>(Word(b, 2));
  if (static_cast<std::size_t>(f.eEntryCount) != b.size() / 192 - 1)
    f.problems.push_back("EMASTER EntryCount disagrees with its length");
  for (std::size_t at = 192;
       at + 192 <= b.size() && f.emaster.size() < static_cast<std::size_t>(f.eEntryCount); at += 192) {
    RefEntry e;
    if (b.substr(at, 2) != "66") f.problems.push_back("EMASTER entry without its id");
    e.fileNumber = static_cast<int>(Byte(b, at + 2));
    e.fields = static_cast<int>(Byte(b, at + 6));
    e.fieldMask = static_cast<int>(Byte(b, at + 7));
    e.symbol = Text(b, at + 11, 14);
    e.issueName = Text(b, at + 32, 16);
    e.period = static_cast<char>(b[at + 60]);
    e.minutes = static_cast<int>(Byte(b, at + 62));
    e.firstDate = Dword(b, at + 64);
    e.lastDate = Dword(b, at + 72);
    e.longName = Text(b, at + 139, 53);
    if (b[at + 9] != ' ') f.problems.push_back("EMASTER Flag is not a space");
    // The mask must equal MaskOf of the entry's own layout, so an entry with an unknown layout is
    // expected to hold 0.
    if (e.fieldMask != MaskOf(FieldsOf(e.period, e.fields))) f.problems.push_back("EMASTER FieldMask wrong");
    f.emaster.push_back(e);
  }
}

// Each record is 4 bytes per field. Record 0 is a header whose word at byte 2 counts the records
// including itself, so bars start at record 1. With 7 fields, r is 28, and a count of 3 gives two
// bars, at bytes 28 and 56.
void ReadData(const std::string& dir, const RefEntry& e, RefFolder& f) {
  const std::string order = FieldsOf(e.period, e.fields);
  if (order.empty()) {
    f.problems.push_back("entry " + e.symbol + " has a layout outside the table");
    return;
  }
  bool found = false;
  const std::string b = Slurp(dir + "/F" + std::to_string(e.fileNumber) + ".dat", found);
  if (!found) {
    f.problems.push_back("no data file for " + e.symbol);
    return;
  }
  const std::size_t r = 4 * order.size();
  if (b.size() < r) {
    f.problems.push_back("data file of " + e.symbol + " without a header");
    return;
  }
  const unsigned records = Word(b, 2);
  // Bytes past the counted records are allowed (a merge may leave them), a
  // count past the end is not.
  if (records < 1 || b.size() < records * r)
    f.problems.push_back("data file of " + e.symbol + " disagrees with its count");
  // The map entry is created even when no bar follows, so the file number then maps to an empty
  // vector.
  std::vector<RefBar>& bars = f.data[e.fileNumber];
  // Reads up to the count or up to the last whole record in the file, whichever comes first.
  for (std::size_t k = 1; k < records && (k + 1) * r <= b.size(); ++k) {
    RefBar bar;
    std::int64_t days = 0, secs = 0;
    // Each 4-byte word is decoded according to its letter in the layout order.
    for (std::size_t j = 0; j < order.size(); ++j) {
      const std::uint32_t w = Dword(b, k * r + 4 * j);
      switch (order[j]) {
        case 'd':
          // A bar whose date or time fails is still kept; its days or seconds stay 0.
          if (!DecodeDate(w, days)) f.problems.push_back("a bar of " + e.symbol + " has no date");
          break;
        case 't':
          if (!DecodeTime(w, secs)) f.problems.push_back("a bar of " + e.symbol + " has no time");
          break;
        case 'o':
          bar.open = FromMbf(w);
          break;
        case 'h':
          bar.high = FromMbf(w);
          break;
        case 'l':
          bar.low = FromMbf(w);
          break;
        case 'c':
          bar.close = FromMbf(w);
          break;
        case 'v':
          bar.volume = FromMbf(w);
          break;
        case 'i':
          bar.openInt = FromMbf(w);
          break;
      }
    }
    // Equal times pass; only a bar earlier than the one before it is noted.
    bar.seconds = days * 86400 + secs;
    if (!bars.empty() && bar.seconds < bars.back().seconds)
      f.problems.push_back("bars of " + e.symbol + " do not ascend");
    bars.push_back(bar);
  }
}

}  // namespace

// The first MASTER entry with the symbol decides the answer. If its file number has no data, the
// result is null even when a later entry has the same symbol.
const std::vector<RefBar>* RefFolder::bars(const std::string& symbol) const {
  for (const RefEntry& e : master) {
    if (e.symbol != symbol) continue;
    auto it = data.find(e.fileNumber);
    return it == data.end() ? nullptr : &it->second;
  }
  return nullptr;
}

std::uint32_t ToMbf(float x) {
  if (x == 0) return 0;
  int e = 0;
  const double m = std::frexp(std::fabs(static_cast<double>(x)), &e);  // m in [0.5, 1)
  const auto mantissa = static_cast<std::uint32_t>(std::ldexp(m, 24)) & 0x7FFFFF;
  return static_cast<std::uint32_t>(e + 128) << 24 | (std::signbit(x) ? 1u << 23 : 0) | mantissa;
}

// An exponent byte of 0 means zero, whatever the mantissa. Otherwise the value is (1 + mantissa /
// 2^23) * 2^(exponent - 129): 0x84200000 gives 1.25 * 2^3 = 10.
float FromMbf(std::uint32_t w) {
  const int e = static_cast<int>(w >> 24);
  if (e == 0) return 0;
  const double m = 1.0 + static_cast<double>(w & 0x7FFFFF) / 8388608.0;
  const double v = std::ldexp(m, e - 129);
  return static_cast<float>(w & 0x800000 ? -v : v);
}

// For example, 2024-03-05 gives 124 * 10000 + 300 + 5 = 1240305. The float holds it exactly
// because it is below 2^24.
std::uint32_t DateCode(int y, int m, int d) {
  return ToMbf(static_cast<float>((y - 1900) * 10000 + m * 100 + d));
}

// For example, 1900-01-01 is day 2, so 06:00 on that day is 2 * 86400 + 21600 = 194400 seconds.
std::int64_t SecondsOf(int y, int m, int d, int hh, int mm, int ss) {
  const sys_days day{year{y} / month{static_cast<unsigned>(m)} / static_cast<unsigned>(d)};
  return (day - kEpoch).count() * 86400 + hh * 3600 + mm * 60 + ss;
}

// Only MASTER's entries lead to data files; EMASTER is parsed and checked but its entries read no
// bars. A missing MASTER or EMASTER leaves its counts at 0 and its entry list empty.
RefFolder ReadFolder(const std::string& dir) {
  RefFolder f;
  bool found = false;
  const std::string master = Slurp(dir + "/MASTER", found);
  f.hasMaster = found;
  if (found) ReadMaster(master, f);
  const std::string emaster = Slurp(dir + "/EMASTER", found);
  f.hasEMaster = found;
  if (found) ReadEMaster(emaster, f);
  std::set<int> numbers;
  for (const RefEntry& e : f.master) {
    if (!numbers.insert(e.fileNumber).second) f.problems.push_back("two entries on one file number");
    ReadData(dir, e, f);
  }
  return f;
}

// Entries are compared pairwise only up to the shorter list; extra entries show up as an
// EntryCount difference. Duplicate file numbers are looked for within each list on its own.
std::vector<std::string> OutOfStep(const RefFolder& f) {
  std::vector<std::string> out;
  if (f.hasMaster != f.hasEMaster) out.push_back("one directory file without the other");
  if (f.entryCount != f.eEntryCount)
    out.push_back("EntryCount " + std::to_string(f.entryCount) + " against " + std::to_string(f.eEntryCount));
  if (f.lastFileNumber != f.eLastFileNumber)
    out.push_back("LastFileNumber " + std::to_string(f.lastFileNumber) + " against " +
                  std::to_string(f.eLastFileNumber));
  for (std::size_t i = 0; i < std::min(f.master.size(), f.emaster.size()); ++i)
    if (f.master[i].fileNumber != f.emaster[i].fileNumber || f.master[i].symbol != f.emaster[i].symbol)
      out.push_back("entry " + std::to_string(i) + ": " + f.master[i].symbol + " on " +
                    std::to_string(f.master[i].fileNumber) + " against " + f.emaster[i].symbol + " on " +
                    std::to_string(f.emaster[i].fileNumber));
  for (const auto* entries : {&f.master, &f.emaster}) {
    std::set<int> numbers;
    for (const RefEntry& e : *entries)
      if (!numbers.insert(e.fileNumber).second)
        out.push_back("file number " + std::to_string(e.fileNumber) + " named twice");
  }
  return out;
}

// Both directories start as zero-filled buffers with one header record plus one record per entry.
// LastFileNumber is the largest file number given (0 with no entries) and is written to both
// headers. EMASTER is built either way but saved only when withEMaster is set.
void WriteFolder(const std::string& dir, const std::vector<RefEntry>& entries,
                 const std::map<int, std::vector<RefBar>>& data, bool withEMaster,
                 const std::string& masterName, const std::string& dataExt) {
  std::string master(53 * (entries.size() + 1), '\0'), emaster(192 * (entries.size() + 1), '\0');
  int last = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const RefEntry& e = entries[k];
    last = std::max(last, e.fileNumber);
    const std::size_t at = 53 * (k + 1), eat = 192 * (k + 1);
    master[at] = static_cast<char>(e.fileNumber);
    Put16(master, at + 1, 101);
    master[at + 3] = static_cast<char>(4 * e.fields);
    master[at + 4] = static_cast<char>(e.fields);
    // MASTER's 16-byte issue-name field also receives the symbol.
    PutText(master, at + 7, 16, e.symbol);
    Put32(master, at + 25, e.firstDate);
    Put32(master, at + 29, e.lastDate);
    master[at + 33] = e.period;
    Put16(master, at + 34, static_cast<unsigned>(e.minutes));
    PutText(master, at + 36, 14, e.symbol);
    master[at + 51] = ' ';
    emaster.replace(eat, 2, "66");
    emaster[eat + 2] = static_cast<char>(e.fileNumber);
    emaster[eat + 6] = static_cast<char>(e.fields);
    emaster[eat + 7] = static_cast<char>(MaskOf(FieldsOf(e.period, e.fields)));
    emaster[eat + 9] = ' ';
    PutText(emaster, eat + 11, 14, e.symbol);
    emaster[eat + 60] = e.period;
    // EMASTER keeps minutes only for intraday entries; other periods get 0 there.
    emaster[eat + 62] = static_cast<char>(e.period == 'I' ? e.minutes : 0);
    Put32(emaster, eat + 64, e.firstDate);
    Put32(emaster, eat + 72, e.lastDate);
  }
  for (std::string* b : {&master, &emaster}) {
    Put16(*b, 0, static_cast<unsigned>(entries.size()));
    Put16(*b, 2, static_cast<unsigned>(last));
  }
  Save(dir + "/" + masterName, master);
  if (withEMaster) Save(dir + "/EMASTER", emaster);
  for (const RefEntry& e : entries) {
    const std::string order = FieldsOf(e.period, e.fields);
    auto it = data.find(e.fileNumber);
    // Data files are written only for entries that have bars and a layout in the table.
    if (it == data.end() || order.empty()) continue;
    const std::size_t r = 4 * order.size();
    // One header record plus one record per bar, zero-filled. The count at byte 2 includes the
    // header, as ReadData expects.
    std::string b(r * (it->second.size() + 1), '\0');
    Put16(b, 2, static_cast<unsigned>(it->second.size() + 1));
    for (std::size_t k = 0; k < it->second.size(); ++k) {
      const RefBar& bar = it->second[k];
      // Whole days since kEpoch become the calendar date, and the remainder becomes the time of
      // day.
      const sys_days day = kEpoch + days{bar.seconds / 86400};
      const year_month_day ymd{day};
      const long secs = static_cast<long>(bar.seconds % 86400);
      for (std::size_t j = 0; j < order.size(); ++j) {
        std::uint32_t w = 0;
        switch (order[j]) {
          case 'd':
            w = DateCode(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
            break;
          case 't':
            // Time of day as hhmmss: 34215 seconds gives 9 * 10000 + 30 * 100 + 15 = 93015, the
            // inverse of DecodeTime.
            w = ToMbf(static_cast<float>(secs / 3600 * 10000 + secs / 60 % 60 * 100 + secs % 60));
            break;
          case 'o':
            w = ToMbf(bar.open);
            break;
          case 'h':
            w = ToMbf(bar.high);
            break;
          case 'l':
            w = ToMbf(bar.low);
            break;
          case 'c':
            w = ToMbf(bar.close);
            break;
          case 'v':
            w = ToMbf(bar.volume);
            break;
          case 'i':
            w = ToMbf(bar.openInt);
            break;
        }
        Put32(b, (k + 1) * r + 4 * j, w);
      }
    }
    // ReadData always looks for ".dat", so a folder written with another extension has no data
    // file that ReadFolder finds.
    Save(dir + "/F" + std::to_string(e.fileNumber) + dataExt, b);
  }
}

}  // namespace msref
