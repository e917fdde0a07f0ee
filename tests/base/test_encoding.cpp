/*
 * Checks the UTF-8 validator against strict and malformed byte forms. It checks the CP1251 decoder
 * byte by byte against the system iconv table and against a list of named characters, and checks
 * that every byte stays distinct. It then checks that ToUtf8 keeps UTF-8 and converts anything
 * else, and that the case-insensitive equality and ordering functions fold letters of many
 * scripts.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <set>

#include "base/encoding.h"

namespace {

// Strict means overlong encodings, UTF-16 surrogates and code points above U+10FFFF are rejected,
// as are truncated sequences and stray continuation bytes. A NUL built with an explicit length
// still counts as valid.
TEST(IsValidUtf8, StrictForms) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"Привет, Ёж №1 €", true},
      {"\xF0\x9F\x98\x80", true},  // U+1F600, four bytes
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last one
      {"\xEF\xBF\xBD", true},      // U+FFFD
      {std::string("a\0b", 3), true},
      {"\xC0\x80", false},          // overlong NUL
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\x80", false},      // overlong, three bytes
      {"\xE0\x9F\xBF", false},      // overlong U+07FF
      {"\xF0\x80\x80\x80", false},  // overlong, four bytes
      {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xED\xBF\xBF", false},      // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\x80", false},  // lone continuation
      {"\xD0", false},  // cut short
      {"\xE2\x82", false},
      {"\xD0\x41", false},                  // continuation missing
      {"\xCF\xF0\xE8\xE2\xE5\xF2", false},  // "Привет" in CP1251
  };
  // PrintToString prints the bytes escaped, so a failing case shows which byte sequence broke.
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

// Converts one byte from CP1251 to UTF-8 with the system iconv. Marker strings stand in when no
// converter opens or the byte has no mapping, so such a byte fails the comparison instead of
// aborting the test. iconv advances op past what it wrote, so out..op is exactly the converted
// text.
std::string IconvCp1251(unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* ip = in;
  char* op = out;
  std::size_t il = 1;
  std::size_t ol = sizeof out;
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return "<unmapped>";
  return std::string(out, op);
}

// Only the upper half is compared; the named-character test covers ASCII. 0x98 is skipped here
// because the system table maps nothing, and the next test fixes it as U+0098.
TEST(Cp1251, EveryByteAgreesWithTheSystemTable) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (b == 0x98) continue;  // unassigned in CP1251
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Cp1251ToUtf8(one), IconvCp1251(static_cast<unsigned char>(b))) << std::hex << b;
  }
}

TEST(Cp1251, NamedCharacters) {
  const struct {
    unsigned char byte;
    const char* utf8;
  } cases[] = {
      {0xA8, "Ё"}, {0xB8, "ё"}, {0xB9, "№"}, {0x88, "€"},      {0xAB, "«"},      {0xBB, "»"},
      {0x97, "—"}, {0x96, "–"}, {0x85, "…"}, {0xC0, "А"},      {0xDF, "Я"},      {0xE0, "а"},
      {0xFF, "я"}, {0xA5, "Ґ"}, {0xB4, "ґ"}, {0xA0, "\u00A0"}, {0x98, "\u0098"}, {'A', "A"},
  };
  for (const auto& c : cases) {
    const std::string one(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1251ToUtf8(one), c.utf8) << std::hex << int(c.byte);
  }
  // A whole string converts letter by letter, and the ASCII comma, space and '!' pass through
  // unchanged.
  EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6!"), "Привет, Ёж!");
}

// Each of the 256 bytes, 0x00 and 0x98 included, must give valid UTF-8 that no other byte gives. A
// CP1251 string therefore converts without losing or merging bytes.
TEST(Cp1251, EveryByteIsACharacterOfItsOwn) {
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    const std::string utf8 = Cp1251ToUtf8(std::string(1, static_cast<char>(b)));
    EXPECT_TRUE(IsValidUtf8(utf8)) << b;
    EXPECT_TRUE(seen.insert(utf8).second) << b;
  }
}

// Valid UTF-8 is returned as is; anything else is read as CP1251. Pure ASCII is the same in both.
TEST(ToUtf8, KeepsUtf8ConvertsTheRest) {
  EXPECT_EQ(ToUtf8("Привет"), "Привет");
  EXPECT_EQ(ToUtf8("ascii"), "ascii");
  EXPECT_EQ(ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
}

// Folding covers Cyrillic (Ё and Ґ included), Latin-1, Latin Extended-A, Greek and Armenian. Signs
// are not folded, and invalid bytes are compared only to identical bytes.
TEST(SameTextCi, LettersOfEveryScript) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"abc", "ABC", true},       {"GAZP", "gazp", true},   {"Ёлка", "ёЛКА", true},
      {"привет", "ПРИВЕТ", true}, {"Ґанок", "ґАНОК", true}, {"Ўсё", "ўСЁ", true},
      {"Éte", "éTE", true},       {"ÀÞ", "àþ", true},       {"ΑΘΉΝΑ", "αθήνα", true},  // Greek
      {"ΟΔΟΣ", "οδος", true},   // final sigma folds with sigma
      {"Ձոր", "ձՈՐ", true},     // Armenian
      {"Łódź", "łÓDŹ", true},   // Latin Extended-A
      {"×", "÷", false},        // signs, not letters
      {"ёлка", "елка", false},  // Ё is its own letter
      {"abc", "abcd", false},     {"", "", true},           {"a", "", false},
      {"\xFF", "\xFF", true},                               // invalid bytes compare as themselves
      {"\xFF", "я", false},       {"\xCF", "\xEF", false},  // CP1251 П and п are not UTF-8 letters
  };
  for (const auto& c : cases) EXPECT_EQ(SameTextCi(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(CompareTextCi, OrderAfterFolding) {
  EXPECT_LT(CompareTextCi("a", "B"), 0);
  EXPECT_GT(CompareTextCi("b", "A"), 0);
  EXPECT_LT(CompareTextCi("", "a"), 0);
  EXPECT_GT(CompareTextCi("ab", "A"), 0);
  EXPECT_LT(CompareTextCi("абв", "АБГ"), 0);
  EXPECT_EQ(CompareTextCi("Мир", "мИР"), 0);
  // After folding, the order is by code point, so Latin 'Z' (U+005A) sorts before Cyrillic 'а'
  // (U+0430).
  EXPECT_LT(CompareTextCi("Z", "а"), 0);  // code point order, Latin first
}

}  // namespace
