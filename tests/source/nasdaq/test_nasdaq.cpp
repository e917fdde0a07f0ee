// The NASDAQ source: the period code by the age of the start, the rows of
// the asked range from a newest-first tab answer, redirects, file names.
#include <gtest/gtest.h>

#include "plugin_api/date_helpers.h"
#include "plugins/source/nasdaq/core/nasdaq_source.h"
#include "tests/source/webframe/vendor_rig.h"

namespace {

using nasdaq::NasdaqSource;

TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }
// The fixed today of every case; the parsers and loads below get it, sometimes plus a fraction of
// a day, as the moment of the request.
const TDateTime kToday = Day(2010, 1, 20);

// The start is kToday minus age and the end comes later that same day (kToday + 0.7), so only the
// age picks the code. Up to 5 days gives 75, 6 to 30 gives 51, and 31 gives 53. An age of 30.5 is
// already past 30, so it also gives 53. A start two days ahead takes the same code as age 4. 3200
// still has a code, and 3201 has none.
TEST(NasdaqPeriod, CodeByTheAgeOfTheStart) {
  const struct {
    double age;
    std::optional<int> code;
  } cases[] = {{4, 75},     {-2, 75},    {5, 75},     {6, 51},      {30, 51},     {31, 53},
               {91, 512},   {361, 518},  {551, 524},  {701, 536},   {1001, 548},  {1401, 560},
               {1801, 572}, {2101, 584}, {2501, 596}, {2901, 5108}, {3200, 5108}, {3201, std::nullopt},
               {30.5, 53}};
  for (const auto& c : cases) EXPECT_EQ(nasdaq::PeriodCode(kToday - c.age, kToday + 0.7), c.code) << c.age;
}

// The header row the answer starts with; Parse prepends it so that each case lists only data rows.
const char* kHeader = "Date\tOpen\tHigh\tLow\tClose\tVolume\n";

// Header and rows are parsed as one answer, with kToday + 0.6 as now, so a short date field falls
// on kToday. The cases show that a to of 0 leaves the range open at the end.
webframe::ParsedBars Parse(const std::string& rows, TDateTime from, TDateTime to = 0) {
  return nasdaq::ParseNasdaqAnswer(webframe::SplitAnswerText(kHeader + rows), from, to, kToday + 0.6);
}

// Dereferences the result unchecked, so the parse must have succeeded.
std::vector<TDateTime> Dates(const webframe::ParsedBars& bars) {
  std::vector<TDateTime> out;
  for (const sourcecommon::Bar& b : *bars) out.push_back(b.date);
  return out;
}

// The answer lists 6, 5 and 4 January newest first, and the bars come out oldest first. A from of
// the 5th plus half a day drops the 5th, so a row dated before from is left out. A from past the
// newest row gives an empty series, not a failure.
TEST(NasdaqAnswer, RowsOfTheRangeInAscendingOrder) {
  const std::string rows =
      "01/06/2010\t1\t2\t3\t4\t5\n01/05/2010\t1\t2\t3\t4\t5\n01/04/2010\t1\t2\t3\t4\t5\n";
  EXPECT_EQ(Dates(Parse(rows, Day(2010, 1, 5))), (std::vector<TDateTime>{Day(2010, 1, 5), Day(2010, 1, 6)}));
  EXPECT_EQ(Dates(Parse(rows, Day(2010, 1, 5) + 0.5)), std::vector<TDateTime>{Day(2010, 1, 6)});
  EXPECT_EQ(Dates(Parse(rows, Day(2010, 1, 4), Day(2010, 1, 5))),
            (std::vector<TDateTime>{Day(2010, 1, 4), Day(2010, 1, 5)}));
  EXPECT_EQ(Parse(rows, Day(2010, 1, 7))->size(), 0u);
  // A short date field is today's row.
  EXPECT_EQ(Dates(Parse("16:00\t1\t2\t3\t4\t5\n" + rows, Day(2010, 1, 6))),
            (std::vector<TDateTime>{Day(2010, 1, 6), kToday}));
}

TEST(NasdaqAnswer, RowsWhoseValuesDoNotReadGiveNoBar) {
  // Each odd row comes before one valid row of 5 January, which stays the only bar. An N/A price
  // or a volume that is not a number drops its row, not the whole answer.
  const std::string rows = "01/05/2010\t1\t2\t3\t4\t5\n";
  // A header repeated inside the answer: its short first field would be
  // today, and its words zeros.
  for (const char* odd :
       {"Date\tOpen\tHigh\tLow\tClose\tVolume\n", "16:00\t1\t2\tN/A\t4\t5\n", "01/06/2010\t1\t2\t3\t4\tx\n"})
    EXPECT_EQ(Dates(Parse(odd + rows, Day(2010, 1, 5))), std::vector<TDateTime>{Day(2010, 1, 5)}) << odd;
}

// Commas read as thousands separators in prices and volume alike: 1,234,567 gives 1234567. Every
// expected value is exact in a float, so the exact comparison holds.
TEST(NasdaqAnswer, ThousandsSeparatorsInPricesAndVolume) {
  webframe::ParsedBars bars =
      Parse("01/04/2010\t1,000.25\t1,234.75\t999.5\t1,234.50\t1,234,567\n", Day(2010, 1, 4));
  ASSERT_TRUE(bars);
  const sourcecommon::Bar& b = bars->front();
  EXPECT_EQ((std::vector<float>{b.open, b.high, b.low, b.close, b.volume}),
            (std::vector<float>{1000.25f, 1234.75f, 999.5f, 1234.5f, 1234567.0f}));
}

// has_value() is false when the whole answer fails. A one-digit month and day, a blank line, 30
// February and a row one field short each fail at the start of the range. A row older than from
// ends the reading, so the rest of that row is never checked.
TEST(NasdaqAnswer, UnusableRowsFailEvenOutsideTheRange) {
  const struct {
    const char* rows;
    bool ok;
  } cases[] = {
      {"1/4/2010\t1\t2\t3\t4\t5\n", false},
      {"01/04/10\t1\t2\t3\t4\t5\n", true},  // the first century, before the start: skipped
      {"\n01/04/2010\t1\t2\t3\t4\t5\n", false},
      {"02/30/2010\t1\t2\t3\t4\t5\n", false},
      {"01/04/2010\t1\t2\t3\t4\n", false},
      {"01/04/2009\t1\n", true},  // outside the range, never read further
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.rows, Day(2010, 1, 4)).has_value(), c.ok) << c.rows;
}

class NasdaqSourceTest : public ::testing::Test {
 protected:
  // The url holds %d for the period code and %s for the ticker, at the stub server's /hq. more
  // appends further [main] keys, and kToday + 0.5 is the source's clock.
  std::unique_ptr<NasdaqSource> Load(const std::string& more = "") {
    return rig.Load<NasdaqSource>(
        "nasdaq.ini", "[main]\nurl=" + rig.srv.url("/hq?timeframe=%d&symbol=%s") + "\n" + more, kToday + 0.5);
  }
  VendorRig rig;
};

// From 4 January with today on the 20th is an age of 16 days, so code 51, whether the end is open
// or given. The end date never enters the URL. A start 3201 days back has no code and sends no
// request, which is why only two targets are logged.
TEST_F(NasdaqSourceTest, TheUrlNamesThePeriodCodeNotTheDates) {
  rig.srv.serve("/hq", std::string(kHeader) + "01/05/2010\t1\t2\t3\t4\t5\n");
  auto s = Load();
  EXPECT_TRUE(rig.GetBars(*s, "IBM", Day(2010, 1, 4)));
  EXPECT_TRUE(rig.GetBars(*s, "IBM", Day(2010, 1, 4), Day(2010, 1, 6)));
  EXPECT_EQ(rig.GetBars(*s, "IBM", kToday - 3201), nullptr);
  EXPECT_EQ(rig.Targets(),
            (std::vector<std::string>{"/hq?timeframe=51&symbol=IBM", "/hq?timeframe=51&symbol=IBM"}));
  EXPECT_EQ(rig.srv.requests()[0].Header("Accept-Charset"), "windows-1251,utf-8;q=0.7,*;q=0.7");
  EXPECT_EQ(rig.TickerInfo(*s, "A/B"), "A/B");
}

TEST_F(NasdaqSourceTest, RedirectLoopsAndOtherSchemesFail) {
  // Each answer redirects to /hq again, without end.
  rig.srv.on("/hq", [this](const StubRequest&) {
    return Status(302, {{"Location", rig.srv.url("/hq?again")}});
  });
  // A redirect to a file: URL must end in failure with nothing written into the list folder.
  rig.srv.on("/file", [](const StubRequest&) { return Status(302, {{"Location", "file:///etc/passwd"}}); });
  auto s = Load();
  EXPECT_EQ(rig.GetBars(*s, "IBM", Day(2010, 1, 4)), nullptr);
  EXPECT_EQ(rig.srv.requestCount("/hq"), 16u);  // the first and fifteen redirects
  auto file = rig.Load<NasdaqSource>("nasdaq.ini", "[main]\nurl=" + rig.srv.url("/file?%d%s") + "\n", kToday);
  EXPECT_EQ(rig.GetBars(*file, "IBM", Day(2010, 1, 4)), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(rig.listDir));
}

// not_deltemp=1 keeps the work file after the fetch. The slash of the ticker becomes '-' in the
// file name, while the URL carries it encoded as %2F.
TEST_F(NasdaqSourceTest, TheWorkFileIsNamedAfterTheTickerMadeSafe) {
  rig.srv.serve("/hq", std::string(kHeader) + "01/05/2010\t1\t2\t3\t4\t5\n");
  auto s = Load("not_deltemp=1\n");
  EXPECT_TRUE(rig.GetBars(*s, "A/B", Day(2010, 1, 4)));
  EXPECT_EQ(ReadFileBytes(rig.listDir + "/A-B.tmp"), std::string(kHeader) + "01/05/2010\t1\t2\t3\t4\t5\n");
  EXPECT_EQ(rig.Targets(), std::vector<std::string>{"/hq?timeframe=51&symbol=A%2FB"});
}

}  // namespace
