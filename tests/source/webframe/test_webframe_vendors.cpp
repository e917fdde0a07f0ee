// Every web vendor through the failures they share, written once: error
// statuses, a time-out, a reset, a cut body, an HTML page with status 200,
// compressed bodies and a redirect. Each vendor brings its settings, one
// request and one good answer.
#include <gtest/gtest.h>

#include <functional>

#include "plugin_api/date_helpers.h"
#include "plugins/source/finam/core/finam_source.h"
#include "plugins/source/google/core/google_source.h"
#include "plugins/source/nasdaq/core/nasdaq_source.h"
#include "plugins/source/rts/core/rts_source.h"
#include "plugins/source/ua/core/ua_source.h"
#include "plugins/source/yahoo/core/yahoo_source.h"
#include "tests/source/webframe/vendor_rig.h"

using namespace webframe;

using namespace finam;

namespace {

TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

struct Vendor {
  const char* label;
  std::function<std::unique_ptr<WebSource>(VendorRig&, const std::string& settings)> load;
  const char* settingsFile;
  std::string urlKey, query;  // the template: <urlKey>=<stub>/v<query>
  std::string moreSettings;   // lines after the template, other sections
  std::string platform;
  std::uint8_t platformIndex, timeFrame;
  const char* ticker;
  TDateTime from, to;
  std::string answer;          // a good answer: a header and two or more lines
  int bars;                    // of the good answer
  bool keepsCutLines = false;  // a cut body counts, less its unended last line
  bool followsRedirects = false;
};

template <class S>
std::function<std::unique_ptr<WebSource>(VendorRig&, const std::string&)> Loader(const char* file,
                                                                                 TDateTime now) {
  return [file, now](VendorRig& rig, const std::string& text) { return rig.Load<S>(file, text, now); };
}

const TDateTime kApr20 = Day(2009, 4, 20);
const TDateTime kJan20 = Day(2010, 1, 20);

const Vendor kVendors[] = {
    {"Finam", Loader<FinamSource>("finam.ini", kApr20), "finam.ini", "url",
     "?market=%d&em=%d&p=%d&df=%d&mf=%d&yf=%d&dt=%d&mt=%d&yt=%d&code=%s&datf=%d", "", "Forex", 8, tfDay,
     "EURUSD", Day(2009, 3, 5), Day(2009, 4, 10),
     "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>\r\n05/03/09,00:00:00,101.5,103.2,100.1,102.7,12345\r\n"
     "06/03/09,00:00:00,102.7,104.0,101.9,103.5,98765\r\n",
     2},
    {"Google", Loader<google::GoogleSource>("google.ini", kApr20), "google.ini", "url",
     "?cid=%d&startdate=%s&enddate=%s&output=csv", "[History]\nXYZ=4242,Xyz Corp\n", "History", 0, tfDay,
     "XYZ", Day(2009, 4, 3), Day(2009, 4, 7),
     "Date,Open,High,Low,Close,Volume\n7-Apr-09,10.00,10.50,9.90,10.20,123456\n"
     "6-Apr-09,9.80,10.10,9.70,10.00,100000\n3-Apr-09,9.50,9.90,9.40,9.80,90000\n",
     3},
    {"Yahoo", Loader<yahoo::YahooSource>("yahoo.ini", kJan20), "yahoo.ini", "url1",
     "?s=%s&a=%d&b=%d&c=%d&d=%d&e=%d&f=%d&g=d", "", "History", 0, tfDay, "ABC", Day(2010, 1, 4),
     Day(2010, 1, 6),
     "Date,Open,High,Low,Close,Volume,Adj Close\n2010-01-06,1.30,1.40,1.20,1.35,3000,1.35\n"
     "2010-01-05,1.20,1.30,1.10,1.25,2000,1.25\n2010-01-04,1.10,1.20,1.00,1.15,1000,1.15\n",
     3},
    {"Ukrainian", Loader<ua::UaSource>("ua.ini", kJan20), "ua.ini", "url",
     "?code=%s&d1=%d.%d.%d&d2=%d.%d.%d&period=%d", "", "History", 0, tfMin15, "UNAF", Day(2010, 1, 4),
     Day(2010, 1, 4),
     "TICKER;PER;DATE;TIME;OPEN;HIGH;LOW;CLOSE;VOL\nUNAF;15;04.01.2010;10:30:00;1.5;1.7;1.4;1.6;1000\n"
     "UNAF;15;04.01.2010;10:45:00;1.6;1.8;1.5;1.7;800\n",
     2, true},
    {"Nasdaq", Loader<nasdaq::NasdaqSource>("nasdaq.ini", kJan20), "nasdaq.ini", "url",
     "?timeframe=%d&symbol=%s", "", "History", 0, tfDay, "IBM", Day(2010, 1, 4), Day(2010, 1, 6),
     "Date\tOpen\tHigh\tLow\tClose\tVolume\n01/06/2010\t10.00\t10.20\t9.90\t10.10\t987,654\n"
     "01/05/2010\t9.90\t10.00\t9.80\t9.95\t876,543\n01/04/2010\t9.80\t9.95\t9.70\t9.90\t765,432\n",
     3, false, true},
    {"Rts", Loader<rts::RtsSource>("rts.ini", kJan20), "rts.ini", "url",
     "?ticker=%s&from=%d-%d-%d&to=%d-%d-%d", "", "History", 0, tfDay, "GAZP", Day(2010, 1, 15),
     Day(2010, 1, 18),
     "DATE,a,b,c,OPEN,HIGH,LOW,CLOSE,x,y,VOL,z\n15.01.2010,a,b,c,10.5,11,10,10.8,x,y,900,z\n"
     "18.01.2010,a,b,c,10.8,11.2,10.6,11.0,x,y,1000,z\n",
     2},
};

void PrintTo(const Vendor& v, std::ostream* os) { *os << v.label; }

class WebVendors : public ::testing::TestWithParam<Vendor> {
 protected:
  // The source with its template on /v, and what its request gives.
  BarSeriesPtr Fetch(const std::string& extraMain = "") {
    const Vendor& v = GetParam();
    if (v.label == std::string("Finam"))
      WriteFileBytes(rig.base.file("finam.dat"), "[Forex]\r\nEURUSD=83,Euro\r\n");
    source = v.load(rig, "[main]\n" + v.urlKey + "=" + rig.srv.url("/v" + v.query) +
                             "\nsite=" + rig.srv.url("") + "\n" + extraMain + v.moreSettings);
    TestList list(rig.listDir, v.platform, v.platformIndex, v.timeFrame);
    auto req = list.Request(v.ticker, v.from, v.to);
    return BarSeriesPtr(source->GetBars(req->req));
  }
  // The good answer, changed by how.
  void Answer(std::function<void(StubReply&)> how) {
    rig.srv.on("/v", [body = GetParam().answer, how](const StubRequest&) {
      StubReply r;
      r.body = body;
      how(r);
      return r;
    });
  }

  VendorRig rig;
  std::unique_ptr<WebSource> source;
};

TEST_P(WebVendors, AGoodAnswerGivesItsBarsPlainOrCompressed) {
  for (StubEncoding e :
       {StubEncoding::None, StubEncoding::Gzip, StubEncoding::Deflate, StubEncoding::RawDeflate}) {
    Answer([e](StubReply& r) { r.encoding = e; });
    BarSeriesPtr bars = Fetch();
    ASSERT_TRUE(HasBars(bars.get())) << static_cast<int>(e);
    EXPECT_EQ(bars->Count, GetParam().bars);
    for (std::int32_t i = 1; i < bars->Count; ++i) EXPECT_LT(bars->Date[i - 1], bars->Date[i]);
  }
  EXPECT_EQ(rig.srv.requestCount("/v"), 4u);
}

TEST_P(WebVendors, ErrorStatusesResetsAndHtmlPagesGiveNothing) {
  const std::pair<const char*, std::function<void(StubReply&)>> cases[] = {
      {"404", [](StubReply& r) { r.status = 404; }},
      {"500", [](StubReply& r) { r.status = 500; }},
      {"reset", [](StubReply& r) { r.reset = true; }},
      {"html",
       [](StubReply& r) {
         r.body =
             "<html>\n<head><title>Service unavailable</title></head>\n<body>Try later</body>\n</html>\n";
       }},
      {"broken gzip",
       [](StubReply& r) {
         r.headers.emplace_back("Content-Encoding", "gzip");
         r.body = "not gzip at all";
       }},
  };
  for (const auto& [name, how] : cases) {
    Answer(how);
    EXPECT_EQ(Fetch(), nullptr) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(rig.listDir));
}

TEST_P(WebVendors, AStalledAnswerTimesOut) {
  Answer([](StubReply& r) { r.stallMs = 5000; });
  EXPECT_EQ(Fetch("connect_timeout=1\n"), nullptr);
}

TEST_P(WebVendors, ACutBodyGivesNothingOrItsCompleteLines) {
  const std::string& body = GetParam().answer;
  const std::size_t inLastLine = body.size() - 3;
  Answer([inLastLine](StubReply& r) { r.cutAfter = inLastLine; });
  BarSeriesPtr bars = Fetch();
  if (!GetParam().keepsCutLines) {
    EXPECT_EQ(bars, nullptr);
    return;
  }
  ASSERT_TRUE(HasBars(bars.get()));
  EXPECT_EQ(bars->Count, GetParam().bars - 1);
}

TEST_P(WebVendors, ARedirectIsFollowedOnlyWhereTheVendorRedirects) {
  rig.srv.on("/v", [this](const StubRequest& r) {
    StubReply reply;
    reply.status = 302;
    reply.headers = {{"Location", rig.srv.url("/final" + r.path.substr(2))}};
    return reply;
  });
  rig.srv.serve("/final", GetParam().answer);
  BarSeriesPtr bars = Fetch();
  EXPECT_EQ(HasBars(bars.get()), GetParam().followsRedirects);
  EXPECT_EQ(rig.srv.requestCount("/final"), GetParam().followsRedirects ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Vendors, WebVendors, ::testing::ValuesIn(kVendors),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
