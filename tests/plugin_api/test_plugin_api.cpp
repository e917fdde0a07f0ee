/*
 * Checks the shared plug-in helpers: the exact bits of the kNoValue sentinel, time-frame codes
 * with their text and display names, the fixed 255-byte text copy, and the paired create and free
 * helpers for bar series and ticker lists.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "plugin_api/mbapi_helpers.h"

namespace {

TEST(PluginApi, NoValueSentinelBits) {
  std::uint32_t bits;
  // The four bytes are copied into an integer so that the check compares the bit pattern rather
  // than a floating-point value.
  std::memcpy(&bits, &kNoValue, 4);
  EXPECT_EQ(bits, 0x00800000u);
}

TEST(PluginApi, TimeFrameTextIsMatchedExactly) {
  const struct {
    const char* text;
    int code;
  } cases[] = {{"TIKS", 1},   {"MIN1", 2},   {"MIN5", 3}, {"MIN10", 4}, {"MIN15", 5},
               {"MIN30", 6},  {"MIN60", 7},  {"HOUR", 8}, {"DAY", 9},   {"WEEK", 10},
               {"MONTH", 11}, {"HOUR4", 12}, {"day", 0},  {"", 0},      {"DAY ", 0}};
  for (const auto& c : cases) EXPECT_EQ(TimeFrameFromText(c.text), c.code) << c.text;
  EXPECT_STREQ(TimeFrameDisplayName(9), "Daily");
  EXPECT_STREQ(TimeFrameDisplayName(12), "4 Hour");
  EXPECT_STREQ(TimeFrameDisplayName(0), "");
  EXPECT_STREQ(TimeFrameDisplayName(13), "");
  // Every code from 1 to kTimeFrameMax must come back unchanged after a round trip through its
  // text.
  for (int c = 1; c <= kTimeFrameMax; ++c) EXPECT_EQ(TimeFrameFromText(TimeFrameText(c)), c);
}

TEST(PluginApi, CopyFixed255CutsOnACharacterBoundary) {
  char field[kFixedText];
  CopyFixed255(field, std::string(300, 'a'));
  // A 300-byte source keeps 254 bytes, and the last cell of the field holds the terminating zero.
  EXPECT_EQ(FixedText(field), std::string(254, 'a'));
  CopyFixed255(field, std::string(254, 'b'));
  EXPECT_EQ(FixedText(field), std::string(254, 'b'));
  // 253 ASCII bytes, then a two-byte letter whose second byte would be the 255th.
  std::string s = std::string(253, 'c') + "Ж";
  CopyFixed255(field, s);
  EXPECT_EQ(FixedText(field), std::string(253, 'c'));
  EXPECT_EQ(field[kFixedText - 1], 0);
  std::string cyr;
  for (int i = 0; i < 130; ++i) cyr += "Ж";  // 260 bytes
  CopyFixed255(field, cyr);
  EXPECT_EQ(FixedText(field).size(), 254u);
}

TEST(PluginApi, OwnershipHelpersPairAcrossTheBoundary) {
  BarSeriesPtr s(NewBarSeries(3));
  ASSERT_TRUE(HasBars(s.get()));
  EXPECT_EQ(s->Count, 3);
  EXPECT_EQ(s->Close[2], 0.0f);
  auto* empty = new TBarSeries{};
  EXPECT_FALSE(HasBars(empty));
  // HasBars is false both for a zero count with null columns and for a series with one column
  // removed, and FreeBarSeries accepts either.
  FreeBarSeries(empty);  // Count 0 with null columns
  auto* broken = NewBarSeries(2);
  delete[] broken->Volume;
  broken->Volume = nullptr;
  EXPECT_FALSE(HasBars(broken));
  FreeBarSeries(broken);

  TickerListPtr l(NewTickerList({"GAZP", "SBER", "ЛКОХ"}));
  ASSERT_TRUE(l);
  EXPECT_EQ(TickerNames(l.get()), (std::vector<std::string>{"GAZP", "SBER", "ЛКОХ"}));
  TickerListPtr none(NewTickerList({}));
  EXPECT_EQ(none->Count, 0);
  TTickerList bad{5, nullptr};
  // A nonzero Count paired with a null array gives an empty list of names.
  EXPECT_TRUE(TickerNames(&bad).empty());
}

}  // namespace
