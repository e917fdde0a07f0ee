// The Ukrainian exchange source: periods in minutes, the fixed Referer, the
// ';' answer in file order with ticks, and answers the server's close ends.
#include <gtest/gtest.h>

#include "plugin_api/date_helpers.h"
#include "plugins/source/ua/core/ua_source.h"
#include "tests/source/webframe/vendor_rig.h"

namespace {

using ua::UaSource;

// Midnight of the given day as a TDateTime; Load adds 0.5 to this to put the clock at noon.
TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// A header line and then three 15-minute UNAF bars. BarsAndTicksInFileOrder expects three bars
// from these four lines, so the header line yields no bar.
const std::string kAnswer =
    "TICKER;PER;DATE;TIME;OPEN;HIGH;LOW;CLOSE;VOL\nUNAF;15;04.01.2010;10:30:00;1.5;1.7;1.4;1.6;1000\n"
    "UNAF;15;04.01.2010;10:45:00;1.6;1.8;1.5;1.7;800\nUNAF;15;04.01.2010;11:00:00;1.7;1.9;1.6;1.8;900\n";

TEST(UaAnswer, BarsAndTicksInFileOrder) {
  // Bars come out in file order, so front() is the 10:30 line and back() is the 11:00 line.
  webframe::ParsedBars bars = ua::ParseUaAnswer(webframe::SplitAnswerText(kAnswer), false);
  ASSERT_TRUE(bars);
  ASSERT_EQ(bars->size(), 3u);
  const sourcecommon::Bar& b = bars->front();
  EXPECT_EQ(b.date, EncodeDateTime(2010, 1, 4, 10, 30, 0));
  EXPECT_EQ((std::vector<float>{b.open, b.high, b.low, b.close, b.volume}),
            (std::vector<float>{1.5f, 1.7f, 1.4f, 1.6f, 1000.0f}));
  EXPECT_EQ(bars->back().date, EncodeDateTime(2010, 1, 4, 11, 0, 0));
  // A tick line has six fields: ticker, period 0, date, time, price and volume. Its single price
  // fills open, high, low and close alike.
  webframe::ParsedBars ticks =
      ua::ParseUaAnswer(webframe::SplitAnswerText("h\nUNAF;0;04.01.2010;10:30:05;1.55;200\n"), true);
  ASSERT_TRUE(ticks);
  const sourcecommon::Bar& t = ticks->front();
  EXPECT_EQ((std::vector<float>{t.open, t.high, t.low, t.close, t.volume}),
            (std::vector<float>{1.55f, 1.55f, 1.55f, 1.55f, 200.0f}));
}

// Each case is a header and then one bad line: a 31 February date, a bar line short by a field, a
// tick line short by a field, and hour 25. One such line makes the whole answer false instead of
// being skipped.
TEST(UaAnswer, AnUnusableLineFailsTheAnswer) {
  const struct {
    const char* line;
    bool ticks;
  } cases[] = {
      {"UNAF;15;31.02.2010;10:30:00;1;2;3;4;5", false},
      {"UNAF;15;04.01.2010;10:30:00;1;2;3;4", false},  // a bar line of 8 fields
      {"UNAF;0;04.01.2010;10:30:05;1.55", true},       // a tick line of 5
      {"UNAF;15;04.01.2010;25:30:00;1;2;3;4;5", false},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(ua::ParseUaAnswer(webframe::SplitAnswerText(std::string("h\n") + c.line), c.ticks))
        << c.line;
}

// tfTiks maps to period 0. The listed time frames with no minutes give nullopt.
TEST(UaPeriod, MinutesOfTheOfferedTimeFramesOnly) {
  EXPECT_EQ(ua::PeriodMinutes(tfTiks), 0);
  EXPECT_EQ(ua::PeriodMinutes(tfMin15), 15);
  EXPECT_EQ(ua::PeriodMinutes(tfHour), 60);
  EXPECT_EQ(ua::PeriodMinutes(tfDay), 1440);
  for (std::uint8_t tf : {0, 4, 7, 10, 11, 12, 255})
    EXPECT_EQ(ua::PeriodMinutes(tf), std::nullopt) << int(tf);
}

class UaSourceTest : public ::testing::Test {
 protected:
  // The template carries the code, two day.month.year dates and the period in minutes. `more` is
  // appended to [main], and the clock stands at noon on 20 Jan 2010.
  std::unique_ptr<UaSource> Load(const std::string& more = "") {
    return rig.Load<UaSource>(
        "ua.ini", "[main]\nurl=" + rig.srv.url("/e?code=%s&d1=%d.%d.%d&d2=%d.%d.%d&period=%d") + "\n" + more,
        Day(2010, 1, 20) + 0.5);
  }
  VendorRig rig;
};

TEST_F(UaSourceTest, TheUrlCarriesDatesAndMinutesAndTheRefererGoesAlong) {
  rig.srv.serve("/e", kAnswer);
  auto s = Load();
  // With an end date of 0 the second date becomes the clock's day, 20.1.2010, as Targets shows.
  // Days and months are written without leading zeros.
  EXPECT_TRUE(rig.GetBars(*s, "UNAF", Day(2010, 1, 4), 0, tfMin15));
  EXPECT_TRUE(rig.GetBars(*s, "UNAF", Day(2010, 1, 4), Day(2010, 1, 5), tfDay));
  // tfMin10 has no minutes, so no request is sent and Targets holds only two entries.
  EXPECT_EQ(rig.GetBars(*s, "UNAF", Day(2010, 1, 4), 0, tfMin10), nullptr);
  EXPECT_EQ(rig.Targets(), (std::vector<std::string>{"/e?code=UNAF&d1=4.1.2010&d2=20.1.2010&period=15",
                                                     "/e?code=UNAF&d1=4.1.2010&d2=5.1.2010&period=1440"}));
  // The first request, from an ini without a referer key, carries kDefaultReferer; a `referer=`
  // line replaces it.
  EXPECT_EQ(rig.srv.requests()[0].Header("Referer"), ua::kDefaultReferer);
  auto own = Load("referer=http://127.0.0.1/ru/marketdata/export.aspx\n");
  rig.GetBars(*own, "UNAF", Day(2010, 1, 4));
  EXPECT_EQ(rig.srv.requests().back().Header("Referer"), "http://127.0.0.1/ru/marketdata/export.aspx");
  // TickerInfo answers with the ticker itself.
  EXPECT_EQ(rig.TickerInfo(*s, "UNAF"), "UNAF");
}

// A close without a length still yields all three bars. A cut right after a line end keeps two
// bars, and a cut two bytes before the end drops the unended third line. A reset gives no series,
// counted here as -1.
TEST_F(UaSourceTest, WhatArrivedBeforeTheCloseCountsLessACutLine) {
  // The offset of the third bar line; cutting there leaves the header and two whole bar lines.
  const std::size_t afterTwoLines = kAnswer.find("UNAF;15;04.01.2010;11:00");
  const struct {
    const char* label;
    std::function<void(StubReply&)> how;
    int bars;
  } cases[] = {
      {"close without a length", [](StubReply& r) { r.closeWithoutLength = true; }, 3},
      {"cut after a line end", [&](StubReply& r) { r.cutAfter = afterTwoLines; }, 2},
      {"cut inside the last line", [&](StubReply& r) { r.cutAfter = kAnswer.size() - 2; }, 2},
      {"reset", [](StubReply& r) { r.reset = true; }, -1},
  };
  for (const auto& c : cases) {
    rig.srv.on("/e", [&c](const StubRequest&) {
      StubReply r;
      r.body = kAnswer;
      c.how(r);
      return r;
    });
    auto s = Load();
    BarSeriesPtr bars = rig.GetBars(*s, "UNAF", Day(2010, 1, 4), 0, tfMin15);
    EXPECT_EQ(bars ? bars->Count : -1, c.bars) << c.label;
    // Volume 800 belongs to the 10:45 line, which shows that the two kept bars are the first two
    // of the file.
    if (bars && bars->Count == 2) {
      EXPECT_EQ(bars->Volume[1], 800.0f) << c.label;
    }
  }
}

}  // namespace
