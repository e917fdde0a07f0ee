// Every web vendor through the failures they share, written once: error
// statuses, a time-out, a reset, a cut body, an HTML page with status 200,
// compressed bodies and a redirect. Each vendor brings its settings, one
// request and one good answer.
#include <gtest/gtest.h>

#include <functional>

#include "tests/source/webframe/web_vendor_cases.h"

using namespace webframe;

namespace {

// Every web vendor of the build, with what it brings (its test folder's
// web_vendor_cases.cpp).
using Vendor = vendor_cases::VendorAnswers;

// Keeps only the part each built vendor brings for these shared-failure tests, in the build's
// order.
std::vector<Vendor> Vendors() {
  std::vector<Vendor> all;
  for (const vendor_cases::WebVendor& v : vendor_cases::BuiltWebVendors()) all.push_back(v.cases.answers);
  return all;
}

class WebVendors : public ::testing::TestWithParam<Vendor> {
 protected:
  // The source with its template on /v, and what its request gives.
  BarSeriesPtr Fetch(const std::string& extraMain = "") {
    const Vendor& v = GetParam();
    // Only the Finam vendor gets a finam.dat written into the rig folder before its source is
    // loaded.
    if (v.label == std::string("Finam"))
      WriteFileBytes(rig.base.file("finam.dat"), "[Forex]\r\nEURUSD=83,Euro\r\n");
    // The template points at /v on the stub, followed by the vendor's query. extraMain lands after
    // the site line and before moreSettings, so it must end in a newline, as "connect_timeout=1\n"
    // does.
    source = v.load(rig, "[main]\n" + v.urlKey + "=" + rig.srv.url("/v" + v.query) +
                             "\nsite=" + rig.srv.url("") + "\n" + extraMain + v.moreSettings);
    TestList list(rig.listDir, v.platform, v.platformIndex, v.timeFrame);
    auto req = list.Request(v.ticker, v.from, v.to);
    return BarSeriesPtr(source->GetBars(req->req));
  }
  // The good answer, changed by how.
  void Answer(std::function<void(StubReply&)> how) {
    // The good body is captured once, and how is applied to a fresh reply on each request. A later
    // Answer call replaces the /v handler, so each loop pass tests only its own change.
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
  // One fetch per encoding, so the stub sees exactly four requests on /v. Every encoding must
  // decode to the same bar count with strictly rising dates.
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
  // Each failure must give null, whether it comes from the status, a dropped connection, an HTML
  // page sent with status 200, or a body that claims gzip and isn't.
  for (const auto& [name, how] : cases) {
    Answer(how);
    EXPECT_EQ(Fetch(), nullptr) << name;
  }
  // No failed fetch may leave any file behind in the list folder.
  EXPECT_TRUE(std::filesystem::is_empty(rig.listDir));
}

TEST_P(WebVendors, AStalledAnswerTimesOut) {
  // The reply stalls for 5000 ms while connect_timeout=1 is set in [main]; the fetch must give up
  // with null rather than deliver the late answer.
  Answer([](StubReply& r) { r.stallMs = 5000; });
  EXPECT_EQ(Fetch("connect_timeout=1\n"), nullptr);
}

TEST_P(WebVendors, ACutBodyGivesNothingOrItsCompleteLines) {
  const std::string& body = GetParam().answer;
  // The good answer ends in a newline and has a last line longer than two characters, so cutting
  // at size minus three ends the body inside that last line, leaving it unended.
  const std::size_t inLastLine = body.size() - 3;
  Answer([inLastLine](StubReply& r) { r.cutAfter = inLastLine; });
  BarSeriesPtr bars = Fetch();
  if (!GetParam().keepsCutLines) {
    EXPECT_EQ(bars, nullptr);
    return;
  }
  ASSERT_TRUE(HasBars(bars.get()));
  // A vendor that keeps cut lines drops only the unended last line, hence one bar fewer than the
  // good answer.
  EXPECT_EQ(bars->Count, GetParam().bars - 1);
}

TEST_P(WebVendors, ARedirectIsFollowedOnlyWhereTheVendorRedirects) {
  rig.srv.on("/v", [this](const StubRequest& r) {
    StubReply reply;
    reply.status = 302;
    // The request path begins with "/v", so substr(2) keeps only the vendor's query, and the
    // redirect target is /final with that same query.
    reply.headers = {{"Location", rig.srv.url("/final" + r.path.substr(2))}};
    return reply;
  });
  rig.srv.serve("/final", GetParam().answer);
  BarSeriesPtr bars = Fetch();
  EXPECT_EQ(HasBars(bars.get()), GetParam().followsRedirects);
  // The /final path is requested once by a vendor that follows redirects and never by one that
  // doesn't.
  EXPECT_EQ(rig.srv.requestCount("/final"), GetParam().followsRedirects ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Vendors, WebVendors, ::testing::ValuesIn(Vendors()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
