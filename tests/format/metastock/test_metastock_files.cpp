// The files the store writes, byte for byte: the worked example, the first
// write into an empty folder, an intraday folder, a merge and a delete.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "plugin_api/date_helpers.h"
#include "plugins/format/metastock/core/ms_codes.h"
#include "plugins/format/metastock/core/ms_directory.h"
#include "plugins/format/metastock/core/ms_folder.h"
#include "plugins/format/metastock/core/ms_store.h"
#include "tests/format/metastock/metastock_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace metastock;
using namespace mstest;

// Prints each byte as two upper-case hex digits with one space between bytes, so a failing
// EXPECT_EQ shows the bytes readably; for example, bytes 0x01 and 0xAB give "01 AB".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reads the format that Hex writes: two digits, then a separator, at steps of three. A trailing
// space is allowed, and the condition i + 1 < size stops before a lone last character. For
// example, "03 00 " gives i = 0 and i = 3, so two bytes. std::stoi throws on text that is not hex.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Two daily bars with the same prices. MASTER must be its 53-byte header plus one 53-byte entry,
// and F1.dat must be three 28-byte records: the header record and the two bars.
TEST(MsFiles, TheWorkedExample) {
  TempDir dir;
  std::vector<RefBar> bars = {{msref::SecondsOf(2009, 3, 13), 1, 2, 0.5f, 1.5f, 100, 0},
                              {msref::SecondsOf(2009, 3, 16), 1, 2, 0.5f, 1.5f, 100, 0}};
  ASSERT_TRUE(StoreWrite(dir.path(), "SBER", Series(bars).get()));
  const std::string master = ReadFileBytes(dir.file("MASTER"));
  // 106 = 53 + 53; the entry is compared from offset 53 on.
  ASSERT_EQ(master.size(), 106u);
  EXPECT_EQ(Hex(master.substr(0, 4)), "01 00 01 00");
  EXPECT_EQ(Hex(master.substr(53)),
            "01 65 00 1C 07 00 00 53 42 45 52 00 00 00 00 00 "
            "00 00 00 00 00 00 00 00 00 48 18 05 95 60 18 05 "
            "95 44 3C 00 53 42 45 52 00 00 00 00 00 00 00 00 "
            "00 00 00 20 00");
  const std::string data = ReadFileBytes(dir.file("F1.dat"));
  ASSERT_EQ(data.size(), 84u);
  // The first 28-byte record is the data file's header. Only its count at offset 2 is set, and it
  // holds bars plus one: 2 bars give 3.
  EXPECT_EQ(Hex(data.substr(0, 28)), Hex(std::string(2, '\0') + Unhex("03 00 ") + std::string(24, '\0')));
  EXPECT_EQ(Hex(data.substr(28, 28)),
            "48 18 05 95 00 00 00 81 00 00 00 82 00 00 00 80 00 00 40 81 00 00 48 87 00 00 00 00");
  // The second bar's record starts at 56 = 28 * 2, beginning with its date code.
  EXPECT_EQ(Hex(data.substr(56, 4)), "60 18 05 95");
}

// Ten daily bars into a folder with no files. Every file is created from nothing, with sizes fixed
// by one entry each.
TEST(MsFiles, FirstWriteIntoAnEmptyFolder) {
  TempDir dir;
  const auto bars = Bars(msref::SecondsOf(2020, 1, 6), 10);
  ASSERT_TRUE(StoreWrite(dir.path(), "GAZP", Series(bars).get()));
  const std::string master = ReadFileBytes(dir.file("MASTER")), emaster = ReadFileBytes(dir.file("EMASTER"));
  ASSERT_EQ(master.size(), 106u);
  // 384 = a 192-byte EMASTER header plus one 192-byte entry.
  ASSERT_EQ(emaster.size(), 384u);
  // 11 records = the header record plus 10 bars.
  EXPECT_EQ(ReadFileBytes(dir.file("F1.dat")).size(), 28u * 11);
  EXPECT_EQ(Hex(master.substr(0, 4)), "01 00 01 00");
  EXPECT_EQ(Hex(emaster.substr(0, 4)), "01 00 01 00");
  EXPECT_EQ(master.substr(4, 49), std::string(49, '\0'));
  EXPECT_EQ(emaster.substr(4, 188), std::string(188, '\0'));
  // The EMASTER entry, field by field; every other byte is 0.
  std::string e(192, '\0');
  e.replace(0, 3, "66\x01");
  e[6] = 7;
  e[7] = 0x7F;
  e[9] = ' ';
  e.replace(11, 4, "GAZP");
  e.replace(32, 4, "GAZP");
  e[60] = 'D';
  // Lays a 32-bit date code out low byte first, the order in which the entry stores it.
  const auto code = [](std::uint32_t w) {
    return std::string{char(w), char(w >> 8), char(w >> 16), char(w >> 24)};
  };
  e.replace(64, 4, code(MsDateCode(2020, 1, 6)));
  // Ten daily bars from 2020-01-06 end on 2020-01-15, so that is the last date the entry holds.
  e.replace(72, 4, code(MsDateCode(2020, 1, 15)));
  e.replace(139, 4, "GAZP");
  EXPECT_EQ(Hex(emaster.substr(192)), Hex(e));
  EXPECT_EQ(master[53 + 34], 60);  // IdaMinutes 60 in MASTER whatever the period
}

// Options of 'I' with 8 fields give 32-byte records and mask 0xFF in both directories, and the 5
// minutes reach both entries.
TEST(MsFiles, IntradayOptionsGiveTheEightFieldLayoutInBothDirectories) {
  TempDir dir;
  ASSERT_TRUE(WriteOptions(dir.path(), MsLayout{'I', 8, 5}));
  ASSERT_TRUE(StoreWrite(dir.path(), "SI", Series(Bars(msref::SecondsOf(2021, 5, 4, 10), 3, 300)).get()));
  const msref::RefFolder f = msref::ReadFolder(dir.path());
  ASSERT_TRUE(f.problems.empty()) << f.problems.front();
  ASSERT_EQ(f.master.size(), 1u);
  EXPECT_EQ(f.master[0].period, 'I');
  EXPECT_EQ(f.master[0].recordLength, 32);
  EXPECT_EQ(f.master[0].minutes, 5);
  EXPECT_EQ(f.emaster[0].fieldMask, 0xFF);
  EXPECT_EQ(f.emaster[0].minutes, 5);
  // 4 records = the header record plus 3 bars.
  EXPECT_EQ(ReadFileBytes(dir.file("F1.dat")).size(), 32u * 4);
}

TEST(MsFiles, MergeDropsTheStoredTailFromTheFirstNewBarOn) {
  TempDir dir;
  const auto stored = Bars(msref::SecondsOf(2020, 1, 1), 10);
  ASSERT_TRUE(StoreWrite(dir.path(), "X", Series(stored).get()));
  // Four new bars from the eighth stored day on, with other prices.
  auto fresh = Bars(stored[7].seconds, 4, 86400, 500);
  ASSERT_TRUE(StoreAppend(dir.path(), "X", Series(fresh).get()));
  const std::string data = ReadFileBytes(dir.file("F1.dat"));
  // The header count is 12: 10 stored bars, less the 3 from the eighth day on, plus the 4 new
  // ones, plus the header record.
  EXPECT_EQ(GetU16(reinterpret_cast<const std::uint8_t*>(data.data()) + 2), 10 - 3 + 4 + 1);
  // 12 records of 28 bytes, so the file was cut back as well as extended.
  ASSERT_EQ(data.size(), 28u * 12);
  std::vector<RefBar> expected(stored.begin(), stored.begin() + 7);
  expected.insert(expected.end(), fresh.begin(), fresh.end());
  EXPECT_EQ(*msref::ReadFolder(dir.path()).bars("X"), expected);
  // MASTER's last date follows; its first date and EMASTER stay.
  const msref::RefFolder f = msref::ReadFolder(dir.path());
  EXPECT_EQ(f.master[0].lastDate, MsDateCode(2020, 1, 11));
  EXPECT_EQ(f.master[0].firstDate, MsDateCode(2020, 1, 1));
  EXPECT_EQ(f.emaster[0].lastDate, MsDateCode(2020, 1, 10));
}

TEST(MsFiles, DeletingTheOnlyTickerKeepsTheLastFileNumber) {
  TempDir dir;
  const auto bars = Series(Bars(msref::SecondsOf(2020, 1, 1), 3));
  ASSERT_TRUE(StoreWrite(dir.path(), "A", bars.get()));
  // The lower-case "a" still finds the stored "A".
  ASSERT_TRUE(StoreDelete(dir.path(), "a"));
  // Only MASTER's 53-byte header is left. Its count is 0, but the last file number stays 1, so the
  // next ticker gets F2 and not F1 again.
  EXPECT_EQ(Hex(ReadFileBytes(dir.file("MASTER"))), Hex(Unhex("00 00 01 00 ") + std::string(49, '\0')));
  EXPECT_EQ(ReadFileBytes(dir.file("EMASTER")).size(), 192u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("F1.dat")));
  // A layout set after the delete is what the new ticker takes.
  ASSERT_TRUE(WriteOptions(dir.path(), MsLayout{'W', 5, 0}));
  ASSERT_TRUE(StoreWrite(dir.path(), "B", bars.get()));
  const msref::RefFolder f = msref::ReadFolder(dir.path());
  ASSERT_EQ(f.master.size(), 1u);
  EXPECT_EQ(f.master[0].fileNumber, 2);
  EXPECT_EQ(f.master[0].period, 'W');
  EXPECT_EQ(f.master[0].fields, 5);
  EXPECT_TRUE(std::filesystem::exists(dir.file("F2.dat")));
}

// The symbol field holds kSymbolBytes bytes. Matching and keys use at most the first 13, trimmed
// of spaces and cut at the first zero byte. Matching ignores letter case, in UTF-8 and in CP1251
// alike.
TEST(MsFiles, EntryMatchingTrimsTheFirstThirteenBytesAndIgnoresCase) {
  std::uint8_t field[kSymbolBytes] = {' ', 's', 'b', 'e', 'r', 0, 'X'};
  EXPECT_TRUE(SymbolMatches(field, "SBER"));
  // The key keeps the stored case and drops the leading space and everything after the zero.
  EXPECT_EQ(SymbolKey(field), "sber");
  std::uint8_t full[kSymbolBytes];
  std::memcpy(full, "ABCDEFGHIJKLMN", kSymbolBytes);
  // The 14th byte, 'N', is never part of the key.
  EXPECT_EQ(SymbolKey(full), "ABCDEFGHIJKLM");
  EXPECT_TRUE(SymbolMatches(full, "abcdefghijklm"));
  EXPECT_FALSE(SymbolMatches(full, "ABCDEFGHIJKLMN"));                         // 14 characters match nothing
  std::uint8_t cyrillic[kSymbolBytes] = {0xD0, 0x93, 0xD0, 0x90, 0xD0, 0x97};  // "ГАЗ"
  EXPECT_TRUE(SymbolMatches(cyrillic, "газ"));
  std::uint8_t cp1251[kSymbolBytes] = {0xC3, 0xC0, 0xC7};  // "ГАЗ" in CP1251
  EXPECT_TRUE(SymbolMatches(cp1251, "Газ"));
}

// Every layout in the table has records of 4 bytes per field, for example 5 fields and 20 bytes.
// Intraday rows with the same field count as a daily row have a different mask.
TEST(MsFiles, LayoutTable) {
  struct Row {
    char period;
    int fields, bytes, mask;
  };
  const Row rows[] = {{'D', 5, 20, 0x1F}, {'W', 6, 24, 0x3F}, {'M', 7, 28, 0x7F},
                      {'I', 6, 24, 0x9F}, {'I', 7, 28, 0xBF}, {'I', 8, 32, 0xFF}};
  for (const Row& r : rows) {
    const LayoutShape* s = ShapeOf(r.period, r.fields);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->recordBytes(), r.bytes);
    EXPECT_EQ(s->fieldMask, r.mask);
  }
  // Pairs absent from the table, including a lower-case period, give no shape.
  for (auto [p, n] : {std::pair{'D', 8}, std::pair{'I', 5}, std::pair{'Q', 7}, std::pair{'d', 7}})
    EXPECT_EQ(ShapeOf(p, n), nullptr) << p << n;
}

}  // namespace
