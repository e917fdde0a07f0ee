// The RTS source: the comma walk, the URL, and lines without a date.
#include <gtest/gtest.h>

#include "plugin_api/date_helpers.h"
#include "plugins/source/rts/core/rts_source.h"
#include "tests/source/webframe/vendor_rig.h"

namespace {

using rts::RtsSource;

TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

webframe::ParsedBars Parse(const std::string& lines) {
  return rts::ParseRtsAnswer(
      webframe::SplitAnswerText("DATE,a,b,c,OPEN,HIGH,LOW,CLOSE,x,y,VOL,z\n" + lines, rts::kRtsLineMax));
}

TEST(RtsAnswer, FieldsAreReadOnlyWhenACommaFollows) {
  const struct {
    const char* line;
    std::vector<float> values;  // open, high, low, close, volume
  } cases[] = {
      {"15.01.2010,a,b,c,10.5,11,10,10.8,x,y,900,z", {10.5f, 11, 10, 10.8f, 900}},
      {"15.01.2010,a,b,c, 10.5,11,10,10.8,x,y,900,", {10.5f, 11, 10, 10.8f, 900}},
      // A line whose values do not all read gives no bar: cut short (the
      // volume has no comma after it, or the line ends after the open), or
      // words where values stand (quotes mean nothing, so "a,b" moves them).
      {"15.01.2010,a,b,c,10.5,11,10,10.8,x,y,900", {}},
      {"15.01.2010,a,b,c,10.5", {}},
      {"15.01.2010,a,b,c,10.5,11,1", {}},
      {"15.01.2010,\"a,b\",c,d,10.5,11,10,10.8,x,y,900,z", {}},
      {"15.01.2010,a,b,c,10.5,11,,10.8,x,y,900,z", {}},
  };
  for (const auto& c : cases) {
    webframe::ParsedBars bars = Parse(std::string(c.line) + "\n");
    ASSERT_TRUE(bars) << c.line;
    if (c.values.empty()) {
      EXPECT_EQ(bars->size(), 0u) << c.line;
      continue;
    }
    ASSERT_EQ(bars->size(), 1u) << c.line;
    const sourcecommon::Bar& b = bars->front();
    EXPECT_EQ(b.date, Day(2010, 1, 15)) << c.line;
    EXPECT_EQ((std::vector<float>{b.open, b.high, b.low, b.close, b.volume}), c.values) << c.line;
  }
}

TEST(RtsAnswer, FileOrderBlankLinesAndLinesWithoutADate) {
  webframe::ParsedBars two = Parse("15.01.2010,a,b,c,1,1,1,1,x,y,1,z\n18.01.2010,a,b,c,2,2,2,2,x,y,2,z\n \n");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ(two->front().date, Day(2010, 1, 15));
  EXPECT_EQ(two->back().date, Day(2010, 1, 18));
  for (const char* bad : {"31.02.2010,a,b,c,1,1,1,1,x,y,1,z\n", "15.01,a,b,c,1,1,1,1,x,y,1,z\n",
                          "<html>\n<body>Not found</body>\n</html>\n", "15.01.2010\n"})
    EXPECT_FALSE(Parse(bad)) << bad;
  EXPECT_EQ(Parse("")->size(), 0u);
  const std::string longField(600, 'x');  // a line longer than 299 characters stays one line
  webframe::ParsedBars wide = Parse("15.01.2010,a,b,c,1,2,3,4," + longField + ",y,5,z\n");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->front().volume, 5.0f);
}

TEST(RtsSource, AnAnswerCutInsideALineKeepsOnlyItsWholeLines) {
  VendorRig rig;
  // No length given: the transfer ends with the connection, inside the third line.
  StubReply cut;
  cut.body =
      "DATE\n15.01.2010,a,b,c,1,1,1,1,x,y,1,z\n18.01.2010,a,b,c,2,2,2,2,x,y,2,z\n19.01.2010,a,b,c,3,3,3";
  cut.closeWithoutLength = true;
  rig.srv.on("/b", [cut](const StubRequest&) { return cut; });
  auto s = rig.Load<RtsSource>(
      "rts.ini", "[main]\nurl=" + rig.srv.url("/b?t=%s&f=%d-%d-%d&e=%d-%d-%d") + "\n", Day(2010, 3, 10));
  BarSeriesPtr bars = rig.GetBars(*s, "GAZP", Day(2010, 1, 15));
  ASSERT_TRUE(bars);
  ASSERT_EQ(bars->Count, 2);
  EXPECT_EQ(bars->Date[1], Day(2010, 1, 18));
}

TEST(RtsSource, TheUrlCarriesYearMonthDayAndTheTickerIsItsOwnInfo) {
  VendorRig rig;
  rig.srv.serve("/b", "DATE\n15.01.2010,a,b,c,1,1,1,1,x,y,1,z\n");
  auto s = rig.Load<RtsSource>("rts.ini",
                               "[main]\nurl=" + rig.srv.url("/b?ticker=%s&from=%d-%d-%d&to=%d-%d-%d") + "\n",
                               Day(2010, 3, 10));
  EXPECT_TRUE(rig.GetBars(*s, "GAZP", Day(2010, 1, 15), Day(2010, 3, 2)));
  EXPECT_TRUE(rig.GetBars(*s, "GAZP", Day(2010, 1, 15)));
  EXPECT_EQ(rig.Targets(), (std::vector<std::string>{"/b?ticker=GAZP&from=2010-1-15&to=2010-3-2",
                                                     "/b?ticker=GAZP&from=2010-1-15&to=2010-3-10"}));
  EXPECT_EQ(rig.TickerInfo(*s, "GAZP"), "GAZP");
  EXPECT_EQ(s->ListTickers("History"), nullptr);
}

}  // namespace
