// The Google Finance source: the [History] dictionary, the URL with month
// names, and the newest-first answer.
#include <gtest/gtest.h>

#include "plugin_api/date_helpers.h"
#include "plugins/source/google/core/google_source.h"
#include "tests/source/webframe/vendor_rig.h"

namespace {

using google::GoogleSource;
using google::ParseGoogleAnswer;

// Turns a calendar day into the host's date value, so expected dates are compared as the same
// numbers the parser produces.
TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// Puts the header line in front of the given data lines, so each case supplies only data rows;
// Parse("") therefore still carries a header and yields an empty series rather than nothing.
webframe::ParsedBars Parse(const std::string& dataLines) {
  return ParseGoogleAnswer(webframe::SplitAnswerText("Date,Open,High,Low,Close,Volume\n" + dataLines));
}

// Collects the bar dates in series order, so comparing them checks the order of the answer as well
// as its days.
std::vector<TDateTime> Dates(const webframe::ParsedBars& bars) {
  std::vector<TDateTime> out;
  for (const sourcecommon::Bar& b : *bars) out.push_back(b.date);
  return out;
}

// The answer lists 7, 6 and 3 April newest first, and the series must hold them oldest first; the
// last bar is therefore 7 April, whose values come from the answer's first line, and openInt stays
// 0 because the answer has no such column.
TEST(GoogleAnswer, NewestFirstComesOutAscending) {
  webframe::ParsedBars bars = Parse(
      "7-Apr-09,10.00,10.50,9.90,10.20,123456\n6-Apr-09,9.80,10.10,9.70,10.00,100000\n"
      "3-Apr-09,9.50,9.90,9.40,9.80,90000\n");
  ASSERT_TRUE(bars);
  EXPECT_EQ(Dates(bars), (std::vector<TDateTime>{Day(2009, 4, 3), Day(2009, 4, 6), Day(2009, 4, 7)}));
  const sourcecommon::Bar& last = bars->back();
  EXPECT_EQ((std::vector<float>{last.open, last.high, last.low, last.close, last.volume, last.openInt}),
            (std::vector<float>{10.0f, 10.5f, 9.9f, 10.2f, 123456.0f, 0.0f}));
}

// Two-digit years split by value: 49 becomes 2049 and 51 becomes 1951, while a four-digit year is
// taken as written; a bad month, an impossible day, too few fields or a missing year makes the
// whole answer fail.
TEST(GoogleAnswer, DatesYearsAndFailures) {
  const struct {
    const char* line;
    std::optional<TDateTime> date;  // nullopt: the answer fails
  } cases[] = {
      {"5-Mar-49,1,2,3,4,5", Day(2049, 3, 5)},
      {"5-Mar-51,1,2,3,4,5", Day(1951, 3, 5)},
      {"5-Mar-2009,1,2,3,4,5", Day(2009, 3, 5)},
      {"5-Mar-0001,1,2,3,4,5", Day(1, 3, 5)},         // four digits: never 2001
      {"5-Mar-09,1,2,3,4,5,extra", Day(2009, 3, 5)},  // a seventh field is not read
      {"5-mar-09,1,2,3,4,5", std::nullopt},           // month names keep their case
      {"5-Foo-09,1,2,3,4,5", std::nullopt},           // not January
      {"31-Feb-09,1,2,3,4,5", std::nullopt},
      {"5-Mar-09,1,2,3,4", std::nullopt},
      {"x-Mar-09,1,2,3,4,5", std::nullopt},
      {"5-Mar,1,2,3,4,5", std::nullopt},
  };
  // One bad line fails the whole answer, so the presence of a result must match whether the case
  // expects a date.
  for (const auto& c : cases) {
    webframe::ParsedBars bars = Parse(std::string(c.line) + "\n");
    ASSERT_EQ(bars.has_value(), c.date.has_value()) << c.line;
    if (c.date) {
      EXPECT_EQ(Dates(bars), std::vector<TDateTime>{*c.date}) << c.line;
    }
  }
  // A list with no lines at all, not even a header, gives nothing, whereas a header alone gives an
  // empty series.
  EXPECT_EQ(ParseGoogleAnswer({}), std::nullopt);
  EXPECT_EQ(Parse("")->size(), 0u);
}

// The text is the URL-encoded "Mon D, YYYY" form: spaces as '+' and the comma as %2C.
TEST(GoogleDateText, MonthNameDayAndYear) {
  EXPECT_EQ(google::GoogleDateText(Day(2009, 3, 5)), "Mar+5%2C+2009");
  EXPECT_EQ(google::GoogleDateText(Day(2010, 12, 31)), "Dec+31%2C+2010");
}

// Each load serves a one-bar answer at /g and sets today to noon on 20 April 2009, so a request
// with no end date ends on 20 April.
class GoogleSourceTest : public ::testing::Test {
 protected:
  std::unique_ptr<GoogleSource> Load(const std::string& history) {
    rig.srv.serve("/g", "Date,Open,High,Low,Close,Volume\n7-Apr-09,1,2,3,4,5\n");
    return rig.Load<GoogleSource>(
        "google.ini",
        "[main]\nurl=" + rig.srv.url("/g?cid=%d&startdate=%s&enddate=%s") + "\n[History]\n" + history,
        Day(2009, 4, 20) + 0.5);
  }
  VendorRig rig;
};

// The lower-case "xyz" still finds XYZ's id 4242, and the request for ABC, which is not in
// [History], returns null without reaching the server, so only two targets are recorded.
TEST_F(GoogleSourceTest, TheUrlCarriesTheIdAndTheDatesAsTexts) {
  auto s = Load("XYZ=4242,Xyz Corp\n");
  EXPECT_TRUE(rig.GetBars(*s, "XYZ", Day(2009, 3, 5), Day(2009, 4, 10)));
  EXPECT_TRUE(rig.GetBars(*s, "xyz", Day(2009, 3, 5)));  // up to today
  EXPECT_EQ(rig.GetBars(*s, "ABC", Day(2009, 3, 5)), nullptr);
  EXPECT_EQ(rig.Targets(),
            (std::vector<std::string>{"/g?cid=4242&startdate=Mar+5%2C+2009&enddate=Apr+10%2C+2009",
                                      "/g?cid=4242&startdate=Mar+5%2C+2009&enddate=Apr+20%2C+2009"}));
}

// The name is the second comma field, and a third field is ignored; an entry with no name, or with
// an empty one, reports the ticker itself.
TEST_F(GoogleSourceTest, TickerInfoIsTheNameAfterTheId) {
  auto s = Load("XYZ=4242,Xyz Corp,more\nABC=17\nDEF=5,\n");
  EXPECT_EQ(rig.TickerInfo(*s, "XYZ"), "Xyz Corp");
  EXPECT_EQ(rig.TickerInfo(*s, "ABC"), "ABC");
  EXPECT_EQ(rig.TickerInfo(*s, "DEF"), "DEF");
  EXPECT_EQ(rig.TickerInfo(*s, "GHI"), "ticker not found");
}

// Case is ignored for Cyrillic too, so both keys match; the first one in the file wins, which is
// why its id 77 is the one sent.
TEST_F(GoogleSourceTest, HistoryKeysMatchWithoutRegardToCaseInEveryScript) {
  auto s = Load("газп=77,Газпром\nГАЗП=78,Второй\n");
  EXPECT_EQ(rig.TickerInfo(*s, "ГАЗП"), "Газпром");  // the first key that matches
  EXPECT_TRUE(rig.GetBars(*s, "Газп", Day(2009, 3, 5), Day(2009, 4, 10)));
  EXPECT_EQ(rig.Targets(),
            std::vector<std::string>{"/g?cid=77&startdate=Mar+5%2C+2009&enddate=Apr+10%2C+2009"});
}

// The list keeps the section's file order rather than sorting it; after the file is rewritten with
// an empty section, the next call reflects the change and returns an empty list, not null.
TEST_F(GoogleSourceTest, TickerListIsTheHistorySectionInFileOrder) {
  auto s = Load("ZZZ=1,Z\nAAA=2,A\n");
  TickerListPtr list = s->ListTickers("History");
  EXPECT_EQ(TickerNames(list.get()), (std::vector<std::string>{"ZZZ", "AAA"}));
  WriteFileBytes(rig.base.file("google.ini"), "[main]\n[History]\n");
  TickerListPtr none = s->ListTickers("History");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count, 0);
}

}  // namespace
