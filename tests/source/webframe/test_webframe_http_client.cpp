// The HTTP client against the stub server: bodies, statuses, encodings,
// proxy, time-outs and the headers a vendor sees.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "plugins/source/webframe/core/http_client.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

using namespace webframe;

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// What one download gave: the client's result and the bytes it wrote into the file.
struct Got {
  HttpResult result;
  std::string bytes;
};

// Get writes into an open FILE. The file is closed before it is read back so that buffered bytes
// are flushed. The TempDir is removed on return, after the bytes are read.
Got Download(HttpClient& client, const std::string& url) {
  TempDir dir;
  std::string path = dir.file("answer.tmp");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Got g{client.Get(url, f), {}};
  std::fclose(f);
  g.bytes = ReadFileBytes(path);
  return g;
}

// Short two-second time-outs, so that the failing cases end quickly.
HttpConfig Quick() {
  HttpConfig c;
  c.connectTimeoutSec = 2;
  c.readTimeoutSec = 2;
  return c;
}

const std::string kBody = "<DATE>,<TIME>,<OPEN>\n05/03/09,00:00:00,101.5\n";

// One row of the reply table: the stub's answer, whether cut bodies are accepted, the expected ok
// flag and the bytes the file must hold afterwards.
struct ReplyCase {
  const char* name;
  StubReply reply;
  bool acceptCut;
  bool ok;
  std::string stored;  // what the file holds afterwards
};

// Gives gtest the case name to print instead of the struct's raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

// Each row serves its reply at /a and checks the ok flag and the stored bytes separately. The cut
// rows show that the file can keep bytes even when the result is a failure.
TEST_P(ReplyTable, OnlyCompleteSuccessfulAnswersCount) {
  const ReplyCase& c = GetParam();
  StubServer srv;
  srv.on("/a", [&](const StubRequest&) { return c.reply; });
  HttpConfig cfg = Quick();
  cfg.acceptCutBody = c.acceptCut;
  HttpClient client(cfg);
  Got g = Download(client, srv.url("/a"));
  EXPECT_EQ(g.result.ok, c.ok);
  EXPECT_EQ(g.bytes, c.stored);
}

// Defaults to a short error-page body, so a failing status still carries bytes that must not reach
// the file.
StubReply Status(int status, std::string body = "error page") {
  StubReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

StubReply Encoded(StubEncoding e) {
  StubReply r;
  r.body = kBody;
  r.encoding = e;
  return r;
}

// The body claims gzip but is not gzip, so decoding fails and nothing is stored.
StubReply BrokenGzip() {
  StubReply r;
  r.headers = {{"Content-Encoding", "gzip"}};
  r.body = "this is not gzip at all";
  return r;
}

StubReply Cut() {
  StubReply r;
  r.body = kBody;
  // The stub stops after 20 bytes of the body, so the answer is shorter than it claimed.
  r.cutAfter = 20;
  return r;
}

StubReply CloseEnds() {
  StubReply r;
  r.body = kBody;
  // No length header: the end of the body is marked only by closing the connection.
  r.closeWithoutLength = true;
  return r;
}

StubReply Reset() {
  StubReply r;
  r.reset = true;
  return r;
}

StubReply Redirect() {
  // A relative Location that is never fetched, because the table's client does not follow
  // redirects.
  StubReply r = Status(302, "moved");
  r.headers = {{"Location", "/elsewhere"}};
  return r;
}

// All three compressed forms decode to the same kBody. The cut row fails but keeps its 20 bytes.
// The same cut answer succeeds when acceptCutBody is set. An answer ended by close counts as
// complete, and a reset fails even with cut bodies accepted. The final lambda names each instance
// after its row.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReplyTable,
    ::testing::Values(ReplyCase{"plain", Status(200, kBody), false, true, kBody},
                      ReplyCase{"gzip", Encoded(StubEncoding::Gzip), false, true, kBody},
                      ReplyCase{"zlib_deflate", Encoded(StubEncoding::Deflate), false, true, kBody},
                      ReplyCase{"raw_deflate", Encoded(StubEncoding::RawDeflate), false, true, kBody},
                      ReplyCase{"broken_gzip", BrokenGzip(), false, false, ""},
                      ReplyCase{"not_found", Status(404), false, false, ""},
                      ReplyCase{"server_error", Status(500), false, false, ""},
                      ReplyCase{"redirect_not_followed", Redirect(), false, false, ""},
                      ReplyCase{"cut_short", Cut(), false, false, kBody.substr(0, 20)},
                      ReplyCase{"cut_short_accepted", Cut(), true, true, kBody.substr(0, 20)},
                      ReplyCase{"ended_by_close", CloseEnds(), false, true, kBody},
                      ReplyCase{"reset", Reset(), true, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClient, SendsTheFrameHeadersAndTheCookieLineAsGiven) {
  StubServer srv;
  srv.serve("/", "x");
  HttpConfig cfg = Quick();
  cfg.referer = "http://vendor.example/analysis/export/default.asp";
  HttpClient client(cfg);
  // The line is given with its "Cookie: " prefix and trailing "; ". The request must carry exactly
  // one Cookie header, holding the text after the prefix with the trailing part kept.
  client.SetCookieLine("Cookie: ASPSESSIONID=abc; CWUserData=u1; ");
  ASSERT_TRUE(Download(client, srv.url("/q?x=1")).result.ok);
  ASSERT_EQ(srv.requests().size(), 1u);
  const StubRequest r = srv.requests()[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.target, "/q?x=1");
  // These fixed Accept headers and a non-empty User-Agent go with every request, along with the
  // configured Referer.
  EXPECT_EQ(r.Header("Accept-Encoding"), "gzip, deflate");
  EXPECT_EQ(r.Header("Accept-Charset"), "iso-8859-1,*,utf-8");
  EXPECT_EQ(r.Header("Accept-Language"), "ru,en-us,en");
  EXPECT_EQ(r.Header("Referer"), cfg.referer);
  EXPECT_FALSE(r.Header("User-Agent").empty());
  EXPECT_EQ(r.HeaderCount("Cookie"), 1);
  EXPECT_EQ(r.Header("Cookie"), "ASPSESSIONID=abc; CWUserData=u1; ");
}

TEST(HttpClient, RedirectsAreFollowedOnlyWhenAskedAndOnlyToHttp) {
  StubServer srv;
  srv.serve("/final", kBody);
  srv.on("/start", [&](const StubRequest&) {
    // An absolute Location on the same stub. Following it reaches /final exactly once.
    StubReply r = Status(302, "");
    r.headers = {{"Location", srv.url("/final")}};
    return r;
  });
  srv.on("/loop", [&](const StubRequest&) {
    StubReply r = Status(302, "");
    r.headers = {{"Location", "/loop"}};
    return r;
  });
  srv.on("/tofile", [](const StubRequest&) {
    StubReply r = Status(302, "");
    // A redirect to a file URL is refused, and nothing is written into the answer file.
    r.headers = {{"Location", "file:///etc/passwd"}};
    return r;
  });
  HttpConfig cfg = Quick();
  cfg.followRedirects = true;
  HttpClient client(cfg);
  Got g = Download(client, srv.url("/start"));
  EXPECT_TRUE(g.result.ok);
  EXPECT_EQ(g.bytes, kBody);
  EXPECT_EQ(srv.requestCount("/final"), 1u);
  EXPECT_FALSE(Download(client, srv.url("/loop")).result.ok);
  // A redirect to itself ends in failure after 16 requests: the first and 15 redirects.
  EXPECT_EQ(srv.requestCount("/loop"), 16u);  // the first and 15 redirects
  Got f = Download(client, srv.url("/tofile"));
  EXPECT_FALSE(f.result.ok);
  EXPECT_EQ(f.bytes, "");
}

TEST(HttpClient, RefusesOtherSchemes) {
  TempDir dir;
  WriteFileBytes(dir.file("secret.txt"), "local file");
  HttpClient client(Quick());
  // A file URL given directly is refused too, and none of the local file's bytes reach the answer.
  Got g = Download(client, "file://" + dir.file("secret.txt"));
  EXPECT_FALSE(g.result.ok);
  EXPECT_EQ(g.bytes, "");
}

TEST(HttpClient, ProxyChallengeIsAnsweredWithinTheRequest) {
  StubServer proxy;
  proxy.requireProxyAuth("bob", "s3cret");
  proxy.serve("/hist", kBody);
  HttpConfig cfg = Quick();
  cfg.proxy = {true, "127.0.0.1", proxy.port(), "bob", "s3cret"};
  HttpClient client(cfg);
  ScopedEnv noProxy("no_proxy", "*");  // must not bypass a configured proxy
  Got g = Download(client, "http://vendor.invalid/hist?a=1");
  EXPECT_TRUE(g.result.ok);
  EXPECT_EQ(g.bytes, kBody);
  std::vector<StubRequest> seen = proxy.requests();
  // First an unauthenticated request carrying the full URL as its target. After the proxy's
  // challenge comes a second one carrying Basic credentials, all within one Get.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "http://vendor.invalid/hist?a=1");
  EXPECT_EQ(seen[0].HeaderCount("Proxy-Authorization"), 0);
  EXPECT_EQ(seen[1].Header("Proxy-Authorization"), "Basic " + StubBase64("bob:s3cret"));
}

TEST(HttpClient, WrongProxyPasswordFails) {
  StubServer proxy;
  proxy.requireProxyAuth("bob", "s3cret");
  proxy.serve("/hist", kBody);
  HttpConfig cfg = Quick();
  // A wrong password fails the download, with nothing written.
  cfg.proxy = {true, "127.0.0.1", proxy.port(), "bob", "wrong"};
  HttpClient client(cfg);
  Got g = Download(client, "http://vendor.invalid/hist");
  EXPECT_FALSE(g.result.ok);
  EXPECT_EQ(g.bytes, "");
}

TEST(HttpClient, ProxyWithoutServerOrWithABadPortMakesNoRequest) {
  StubServer srv;
  srv.serve("/", kBody);
  // No server, port 0 and port 70000 (above 65535) are each rejected before any connection, so the
  // stub counts no request.
  for (ProxySettings p : {ProxySettings{true, "", 8080, "", ""}, ProxySettings{true, "127.0.0.1", 0, "", ""},
                          ProxySettings{true, "127.0.0.1", 70000, "", ""}}) {
    HttpConfig cfg = Quick();
    cfg.proxy = p;
    HttpClient client(cfg);
    EXPECT_FALSE(Download(client, srv.url("/")).result.ok);
  }
  EXPECT_EQ(srv.requestCount(), 0u);
}

TEST(HttpClient, EnvironmentProxyIsIgnoredWhenNoneIsConfigured) {
  StubServer srv;
  srv.serve("/", kBody);
  // All three variables point at port 1. If the client used any of them the download would fail,
  // so success proves they were ignored.
  ScopedEnv p1("http_proxy", "http://127.0.0.1:1");
  ScopedEnv p2("HTTPS_PROXY", "http://127.0.0.1:1");
  ScopedEnv p3("ALL_PROXY", "http://127.0.0.1:1");
  HttpClient client(Quick());
  EXPECT_TRUE(Download(client, srv.url("/")).result.ok);
  EXPECT_EQ(srv.requestCount(), 1u);
}

TEST(HttpClient, ConnectTimeOutIsHonoured) {
  BlackholeListener hole;
  // The listener's accept queue is full, so a connection attempt hangs. Without that the test
  // cannot run and is skipped.
  if (!hole.full()) GTEST_SKIP() << "the accept queue could not be filled here";
  HttpConfig cfg = Quick();
  cfg.connectTimeoutSec = 1;
  // The long read time-out means only the one-second connect time-out can end this attempt, within
  // 0.9 to 4 seconds.
  cfg.readTimeoutSec = 30;
  HttpClient client(cfg);
  auto t0 = SteadyClock::now();
  Got g = Download(client, hole.url("/x"));
  auto took = SteadyClock::now() - t0;
  EXPECT_FALSE(g.result.ok);
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 4s);
}

TEST(HttpClient, SilenceAfterTheHeadersEndsWithTheReadTimeOut) {
  StubServer srv;
  srv.on("/", [](const StubRequest&) {
    StubReply r;
    r.body = kBody;
    // The headers come, then 30 seconds of silence. The one-second read time-out must end it well
    // before that.
    r.stallMs = 30000;
    return r;
  });
  HttpConfig cfg = Quick();
  cfg.readTimeoutSec = 1;
  HttpClient client(cfg);
  auto t0 = SteadyClock::now();
  EXPECT_FALSE(Download(client, srv.url("/")).result.ok);
  auto took = SteadyClock::now() - t0;
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 4s);
}

TEST(HttpClient, ASlowButLivingDownloadIsNotCut) {
  // Eight bytes 400 ms apart: 3.2 s in all, never 1 s of silence.
  StubServer srv;
  srv.on("/", [](const StubRequest&) {
    StubReply r;
    r.body = "12345678";
    // Eight bytes 400 ms apart stay under the one-second silence limit.
    r.trickleMs = 400;
    return r;
  });
  HttpConfig cfg = Quick();
  cfg.readTimeoutSec = 1;
  HttpClient client(cfg);
  Got g = Download(client, srv.url("/"));
  EXPECT_TRUE(g.result.ok);
  EXPECT_EQ(g.bytes, "12345678");
}

// A vendor that keeps sending a little: the silence time-out never fires,
// so the speed over a window and the overall limit bound the transfer.
TEST(HttpClient, ATricklingAnswerIsBoundedBySpeedAndByTime) {
  StubServer srv;
  srv.on("/", [](const StubRequest&) {
    StubReply r;
    // About 33 bytes a second. That is below the first case's 100 bytes a second over a one-second
    // window and longer than the second case's one-second total limit. Either bound must stop the
    // transfer before all 200 bytes arrive.
    r.body = std::string(200, 'x');  // 6 s at 30 ms a byte
    r.trickleMs = 30;
    return r;
  });
  const struct {
    const char* label;
    int lowSpeedBytes, lowSpeedWindowSec, totalLimitSec;
  } cases[] = {{"below 100 bytes a second over 1 s", 100, 1, 0}, {"over 1 s in all", 0, 0, 1}};
  for (const auto& c : cases) {
    HttpConfig cfg = Quick();
    cfg.readTimeoutSec = 1;
    cfg.lowSpeedBytes = c.lowSpeedBytes;
    cfg.lowSpeedWindowSec = c.lowSpeedWindowSec;
    cfg.totalLimitSec = c.totalLimitSec;
    HttpClient client(cfg);
    Got g = Download(client, srv.url("/"));
    EXPECT_FALSE(g.result.ok) << c.label;
    EXPECT_LT(g.bytes.size(), 200u) << c.label;
  }
}

TEST(HttpClient, AnAnswerThatInflatesBeyondTheCapFails) {
  StubServer srv;
  srv.on("/", [](const StubRequest&) {
    StubReply r;
    // 3 << 20 is 3 MiB before compression. The cap applies to the inflated bytes, so 1 MiB fails
    // and leaves at most the cap in the file, while 4 MiB succeeds.
    r.body = std::string(3 << 20, '7');  // 3 MB that gzip makes a few KB
    r.encoding = StubEncoding::Gzip;
    return r;
  });
  HttpConfig cfg = Quick();
  cfg.maxBodyBytes = 1 << 20;
  HttpClient capped(cfg);
  Got g = Download(capped, srv.url("/"));
  EXPECT_FALSE(g.result.ok);
  EXPECT_LE(g.bytes.size(), 1u << 20);
  cfg.maxBodyBytes = 4 << 20;
  HttpClient roomy(cfg);
  EXPECT_TRUE(Download(roomy, srv.url("/")).result.ok);
}

TEST(HttpClient, PostFormEncodesTheFieldsAndReadsCookiesOfARedirect) {
  StubServer srv;
  srv.on("/home/Login/default.asp", [](const StubRequest&) {
    StubReply r;
    r.status = 302;
    // Two Set-Cookie headers on a 302, the second with an expires date that itself contains a
    // comma.
    r.headers = {{"Location", "/analysis/welcome/default.asp"},
                 {"Set-Cookie", "ASPSESSIONID=abc; path=/"},
                 {"Set-Cookie", "CWUserData=u1; expires=Fri, 01-Jan-2038 00:00:00 GMT; path=/"}};
    return r;
  });
  HttpClient client(Quick());
  HttpResult r =
      client.PostForm(srv.url("/home/Login/default.asp"), {{"ref", "/analysis/welcome/default.asp"},
                                                           {"fau_login", "ivan petrov"},
                                                           {"fau_pass", "p&ss=word"},
                                                           {"fau_Apply", "OK"}});
  // The redirect is not followed and the result is not ok, yet the status and both cookies come
  // back, in header order.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 302);
  ASSERT_EQ(r.setCookies.size(), 2u);
  EXPECT_EQ(r.setCookies[0], "ASPSESSIONID=abc; path=/");
  EXPECT_EQ(r.setCookies[1].rfind("CWUserData=u1;", 0), 0u);
  ASSERT_EQ(srv.requests().size(), 1u);
  const StubRequest req = srv.requests()[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
  // Values are percent-encoded: '/' becomes %2F, space %20, '&' %26 and '=' %3D. Fields are joined
  // with '&' in the order given.
  EXPECT_EQ(req.body,
            "ref=%2Fanalysis%2Fwelcome%2Fdefault.asp&fau_login=ivan%20petrov&"
            "fau_pass=p%26ss%3Dword&fau_Apply=OK");
}

}  // namespace
