// The Finam source end to end against the stub server: the request it makes,
// aliases, the site login and its cookie line, the guard's log, the trim.
#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>

#include "base/secret.h"
#include "plugin_api/date_helpers.h"
#include "plugins/source/finam/core/finam_source.h"
#include "tests/source/webframe/webframe_test_util.h"
#include "tests/support/fifo_probe.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

using namespace finam;

namespace {

namespace fs = std::filesystem;

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDateTime(y, mo, d, h, mi, s);
}

// Eleven placeholders: market, id, period, start day, month and year, end day, month and year,
// code, and the data format.
const char* kQuery = "/export?market=%d&em=%d&p=%d&df=%d&mf=%d&yf=%d&dt=%d&mt=%d&yt=%d&code=%s&datf=%d";
const char* kBars =
    "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>\r\n"
    "05/03/09,00:00:00,101.5,103.2,100.1,102.7,12345\r\n"
    "06/03/09,00:00:00,102.7,104.0,101.9,103.5,98765\r\n";
// XYZ and XYZ2 have names that differ only in case, so a lookup by name finds two entries.
const char* kDictionary =
    "[Forex]\r\nEURUSD=83,Euro\r\nGAZP=16842,Газпром\r\n"
    "[ММВБ Акции]\r\nABCD=3,Альфа\r\nXYZ=4,Двойник\r\nXYZ2=5,двойник\r\n";

class FinamTest : public ::testing::Test {
 protected:
  // Each test starts with an empty list folder, the dictionary above, and the export path
  // answering with kBars.
  FinamTest() {
    fs::create_directory(listDir_);
    WriteFileBytes(base_.file("finam.dat"), kDictionary);
    srv_.serve("/export", kBars);
  }

  // finam.ini with the stub's template, the site and extra [main] lines.
  std::unique_ptr<FinamSource> Load(const std::string& mainLines = "", const std::string& rest = "") {
    WriteFileBytes(base_.file("finam.ini"),
                   "[main]\nurl=" + srv_.url(kQuery) + "\nsite=" + srv_.url("/") + "\n" + mainLines + rest);
    auto s = std::make_unique<FinamSource>(base_.path(), std::make_shared<FixedClock>(now_));
    EXPECT_EQ(s->Load(), 1);
    return s;
  }
  BarSeriesPtr Get(FinamSource& s, const std::string& ticker, TDateTime from, TDateTime to = 0) {
    auto r = forex_.Request(ticker, from, to);
    return BarSeriesPtr(s.GetBars(r->req));
  }
  // A missing result is turned into "(null)" so it can be compared as a string.
  std::string Info(FinamSource& s, TestList& list, const std::string& ticker) {
    auto r = list.Request(ticker, 0);
    CStringPtr text(s.TickerInfo(r->req));
    return text ? text.get() : "(null)";
  }
  std::vector<StubRequest> Gets() const {
    std::vector<StubRequest> out;
    for (const StubRequest& r : srv_.requests())
      if (r.method == "GET") out.push_back(r);
    return out;
  }

  TempDir base_;
  TempDir config_;
  ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.path()};
  std::string listDir_ = base_.file("list");
  TestList forex_{listDir_, "Forex", 8, tfDay};
  TestList shares_{listDir_, "ММВБ Акции", 1, tfDay};
  TDateTime now_ = At(2009, 4, 20, 12);
  StubServer srv_;
};

TEST_F(FinamTest, RequestCarriesTheElevenArgumentsAndTheReferer) {
  auto s = Load();
  BarSeriesPtr bars = Get(*s, "EURUSD", At(2009, 3, 5), At(2009, 4, 10));
  ASSERT_TRUE(HasBars(bars.get()));
  EXPECT_EQ(bars->Count, 2);
  EXPECT_EQ(bars->Date[0], At(2009, 3, 5));
  EXPECT_EQ(bars->Close[1], 103.5f);
  ASSERT_EQ(srv_.requestCount(), 1u);
  const StubRequest r = srv_.requests()[0];
  // market=5 comes from the Forex platform and em=83 from the dictionary value of EURUSD. Months
  // go out zero-based: the third month becomes mf=2 and the fourth mt=3.
  EXPECT_EQ(r.target, "/export?market=5&em=83&p=8&df=5&mf=2&yf=2009&dt=10&mt=3&yt=2009&code=EURUSD&datf=5");
  // The referer is the site with /analysis/export/default.asp appended. With no login, no Cookie
  // header is sent.
  EXPECT_EQ(r.Header("Referer"), srv_.url("/analysis/export/default.asp"));
  EXPECT_EQ(r.HeaderCount("Cookie"), 0);
  // Without not_deltemp the downloaded file does not stay in the list folder.
  EXPECT_TRUE(fs::is_empty(listDir_));
}

TEST_F(FinamTest, SiteHasADefault) {
  WriteFileBytes(base_.file("finam.ini"), "[main]\n");
  FinamSource s(base_.path(), std::make_shared<FixedClock>(now_));
  s.Load();
  EXPECT_EQ(s.Client()->config().referer, "http://www.finam.ru/analysis/export/default.asp");
}

// An unknown code, a platform that does not resolve, an unsupported time frame and a missing
// dictionary each give no bars. The request count stays zero across all four.
TEST_F(FinamTest, NoRequestForUnknownCodesPlatformsOrTimeFrames) {
  auto s = Load();
  EXPECT_EQ(Get(*s, "NOSUCH", At(2009, 3, 5)), nullptr);
  TestList lost(listDir_, "Forex", 255, tfDay);  // a platform name that no longer resolves
  auto r1 = lost.Request("EURUSD", At(2009, 3, 5));
  EXPECT_EQ(s->GetBars(r1->req), nullptr);
  TestList fourHours(listDir_, "Forex", 8, tfHour4);
  auto r2 = fourHours.Request("EURUSD", At(2009, 3, 5));
  EXPECT_EQ(s->GetBars(r2->req), nullptr);
  fs::remove(base_.file("finam.dat"));
  EXPECT_EQ(Get(*s, "EURUSD", At(2009, 3, 5)), nullptr);
  EXPECT_EQ(srv_.requestCount(), 0u);
  EXPECT_EQ(Info(*s, forex_, "EURUSD"), "ticker not found");
}

TEST_F(FinamTest, AliasGoesIntoTheUrlAndTheTickerNamesTheFile) {
  // not_deltemp=1 keeps the downloaded file, so its name can be checked.
  auto s = Load("not_deltemp=1\n", "[alt_tickers]\nGAZ=GAZP\ngaz=EURUSD\n");
  BarSeriesPtr bars = Get(*s, "GAZ", At(2009, 3, 5), At(2009, 4, 10));
  ASSERT_TRUE(HasBars(bars.get()));
  // The alias GAZ is sent as GAZP with GAZP's dictionary id, but the kept file is named after the
  // ticker that was asked for and holds the raw answer.
  EXPECT_NE(srv_.requests()[0].target.find("em=16842&"), std::string::npos);
  EXPECT_NE(srv_.requests()[0].target.find("code=GAZP&"), std::string::npos);
  EXPECT_EQ(std::vector<std::string>{"GAZ.tmp"}, [&] {
    std::vector<std::string> n;
    for (auto& e : fs::directory_iterator(listDir_)) n.push_back(e.path().filename());
    return n;
  }());
  EXPECT_EQ(ReadFileBytes(listDir_ + "/GAZ.tmp"), kBars);
  // The alias lookup ignores case, so "gaz" matches both rows and the later gaz=EURUSD decides.
  EXPECT_EQ(Info(*s, forex_, "gaz"), "Euro");  // info takes the last matching alias
}

TEST_F(FinamTest, TickerInfoByKeyOrByName) {
  auto s = Load();
  EXPECT_EQ(Info(*s, shares_, "ABCD"), "Альфа");
  EXPECT_EQ(Info(*s, shares_, "альфа"), "Альфа");
  // Both XYZ and XYZ2 match "двойник" without case; TickerInfo answers with the later entry's
  // name.
  EXPECT_EQ(Info(*s, shares_, "двойник"), "двойник");  // the last of two names
  EXPECT_EQ(Info(*s, shares_, "EURUSD"), "ticker not found");
  TickerListPtr list(s->ListTickers("ММВБ Акции"));
  // The list gives the dictionary keys in file order.
  EXPECT_EQ(TickerNames(list.get()), (std::vector<std::string>{"ABCD", "XYZ", "XYZ2"}));
}

TEST_F(FinamTest, DictionaryKeysAndMarketsMatchWithoutRegardToCaseInEveryScript) {
  WriteFileBytes(base_.file("finam.dat"), "[ММВБ Акции]\r\nГАЗП=16842,Газпром\r\n");
  auto s = Load();
  EXPECT_EQ(Info(*s, shares_, "газп"), "Газпром");
  // The platform name in lowercase Cyrillic still finds the "ММВБ Акции" section.
  TestList lower(listDir_, "ммвб акции", 1, tfDay);
  EXPECT_EQ(Info(*s, lower, "Газп"), "Газпром");
  auto r = shares_.Request("газп", At(2009, 3, 5), At(2009, 4, 10));
  BarSeriesPtr bars(s->GetBars(r->req));
  ASSERT_TRUE(HasBars(bars.get()));
  EXPECT_NE(Gets().at(0).target.find("em=16842&"), std::string::npos);
}

// The dictionary is parsed once and kept while the file stays as it is; a
// replaced, rewritten or removed file is read again at the next command.
TEST_F(FinamTest, DictionaryIsKeptUntilTheFileChanges) {
  auto s = Load();
  const std::string dat = base_.file("finam.dat");
  const auto first = s->Dictionary();
  EXPECT_EQ(Info(*s, forex_, "EURUSD"), "Euro");
  EXPECT_EQ(s->Dictionary(), first);

  WriteFileBytes(base_.file("finam.new"), "[Forex]\r\nEURUSD=83,Euro by rename\r\n");
  // A rename gives the path a new file, and the next command must see it.
  fs::rename(base_.file("finam.new"), dat);  // as the refresh replaces it
  EXPECT_EQ(Info(*s, forex_, "EURUSD"), "Euro by rename");
  EXPECT_NE(s->Dictionary(), first);
  // Rewriting the same path in place must be noticed too, both by TickerInfo and by ListTickers.
  WriteFileBytes(dat, "[Forex]\r\nEURUSD=83,Euro in place\r\n");  // an editor's save
  EXPECT_EQ(Info(*s, forex_, "EURUSD"), "Euro in place");
  TickerListPtr list(s->ListTickers("Forex"));
  EXPECT_EQ(TickerNames(list.get()), std::vector<std::string>{"EURUSD"});
  fs::remove(dat);
  EXPECT_EQ(Info(*s, forex_, "EURUSD"), "ticker not found");
  EXPECT_EQ(Get(*s, "EURUSD", At(2009, 3, 5)), nullptr);
  EXPECT_TRUE(Gets().empty());
  std::string info;  // a FIFO in its place is no dictionary and no hang
  // A FIFO at the dictionary's path must not block the read; ReturnsBesideFifo checks that the
  // call comes back.
  EXPECT_TRUE(ReturnsBesideFifo(dat, [&] { info = Info(*s, forex_, "EURUSD"); }));
  EXPECT_EQ(info, "ticker not found");
}

TEST_F(FinamTest, FoundByNameTheRequestUsesTheFirstEntrysKeyAndId) {
  auto s = Load();
  // The name matches both XYZ and XYZ2. Unlike TickerInfo, the request takes the first one, so
  // em=4 and code=XYZ.
  auto r = shares_.Request("ДВОЙНИК", At(2009, 3, 5), At(2009, 4, 10));
  BarSeriesPtr bars(s->GetBars(r->req));
  ASSERT_TRUE(HasBars(bars.get()));
  EXPECT_NE(srv_.requests()[0].target.find("market=1&em=4&"), std::string::npos);
  EXPECT_NE(srv_.requests()[0].target.find("code=XYZ&"), std::string::npos);
}

// The login reply always sets the session cookie. Only an accepted login adds the CWUserData
// cookie, whose presence the source treats as success.
void ServeLogin(StubServer& srv, bool accepted) {
  srv.on("/home/Login/default.asp", [accepted](const StubRequest&) {
    StubReply r;
    r.status = 302;
    r.headers = {{"Location", "/analysis/welcome/default.asp"}, {"Set-Cookie", "ASPSESSIONID=abc; path=/"}};
    if (accepted)
      r.headers.push_back({"Set-Cookie", "CWUserData=u1; expires=Fri, 01-Jan-2038 00:00:00 GMT; path=/"});
    return r;
  });
}

std::string ProtectedPassword(const std::string& plain) {
  std::string stored;
  EXPECT_TRUE(ProtectSecret(plain, &stored));
  return stored;
}

TEST_F(FinamTest, LoginPostsOnceAndItsCookiesGoWithEveryRequest) {
  ServeLogin(srv_, true);
  // The password is stored protected; the POST must carry it decoded and URL-encoded, so "p&ss w"
  // goes out as p%26ss%20w.
  auto s = Load("auth_enable=1\nauth_name=ivan\nauth_password=" + ProtectedPassword("p&ss w") + "\n");
  EXPECT_TRUE(Get(*s, "EURUSD", At(2009, 3, 5), At(2009, 4, 10)));
  // GAZP gets the same body as EURUSD, so the guard drops it. There is still a second GET, and it
  // still carries the cookies.
  EXPECT_TRUE(Get(*s, "GAZP", At(2009, 3, 5), At(2009, 4, 10)) == nullptr);  // the guard (same body)
  std::vector<StubRequest> all = srv_.requests();
  // One POST and two GETs: after an accepted login, no further login is tried.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].method, "POST");
  EXPECT_EQ(all[0].path, "/home/Login/default.asp");
  EXPECT_EQ(all[0].body,
            "ref=%2Fanalysis%2Fwelcome%2Fdefault.asp&fau_login=ivan&fau_pass=p%26ss%20w&fau_Apply=OK");
  for (const StubRequest& get : Gets()) {
    EXPECT_EQ(get.HeaderCount("Cookie"), 1);
    // Each cookie is sent as "name=value; ", joined in the order received, in a single Cookie
    // header.
    EXPECT_EQ(get.Header("Cookie"), "ASPSESSIONID=abc; CWUserData=u1; ");
  }
}

TEST_F(FinamTest, FailedLoginIsTriedAgainAndReplacesItsCookieLine) {
  ServeLogin(srv_, false);
  // A password without the protection prefix is sent as it stands.
  auto s = Load("auth_enable=1\nauth_name=ivan\nauth_password=plain\n");
  for (int i = 0; i < 3; ++i) Get(*s, "EURUSD", At(2009, 3, 5), At(2009, 4, 10));
  // Without CWUserData the login counts as failed and is posted again before each of the three
  // requests.
  EXPECT_EQ(srv_.requestCount("/home/Login/"), 3u);
  EXPECT_NE(srv_.requests()[0].body.find("fau_pass=plain&"), std::string::npos);
  std::vector<StubRequest> gets = Gets();
  ASSERT_EQ(gets.size(), 3u);
  for (const StubRequest& get : gets) {
    EXPECT_EQ(get.HeaderCount("Cookie"), 1);
    // The new login's cookie line replaces the old one instead of being appended, so each GET
    // holds one session cookie.
    EXPECT_EQ(get.Header("Cookie"), "ASPSESSIONID=abc; ");
  }
}

TEST_F(FinamTest, RepeatedAnswerForAnotherTickerIsDroppedAndLogged) {
  auto s = Load();
  EXPECT_TRUE(Get(*s, "EURUSD", At(2009, 3, 5), At(2009, 4, 10)));
  // The same body for the same URL is accepted again and writes no log.
  EXPECT_TRUE(Get(*s, "EURUSD", At(2009, 3, 5), At(2009, 4, 10)));  // the same request: kept
  EXPECT_FALSE(fs::exists(base_.file("finam.err")));
  EXPECT_EQ(Get(*s, "GAZP", At(2009, 3, 5), At(2009, 4, 10)), nullptr);
  std::string log = ReadFileBytes(base_.file("finam.err"));
  // One line is written to finam.err for the dropped answer. It starts with "xx ks_url=" and holds
  // the URL asked for GAZP.
  EXPECT_EQ(log.rfind("xx ks_url=", 0), 0u);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_NE(log.find("code=GAZP"), std::string::npos);
}

TEST_F(FinamTest, BarsAfterTheEndDateAreCut) {
  // Bars at 23:59:00 and 23:59:55 of the end day and one on the next day; only the 23:59:00 bar is
  // kept.
  srv_.serve("/export",
             "h\n10/04/09,23:59:00,1,1,1,1,1\n10/04/09,23:59:55,1,1,1,1,1\n11/04/09,00:00:00,1,1,1,1,1\n");
  auto s = Load();
  BarSeriesPtr bars = Get(*s, "EURUSD", At(2009, 4, 1), At(2009, 4, 10));
  ASSERT_TRUE(HasBars(bars.get()));
  ASSERT_EQ(bars->Count, 1);
  EXPECT_EQ(bars->Date[0], At(2009, 4, 10, 23, 59, 0));
  // A fresh source is needed because the guard would drop the same body coming back for the second
  // request's different URL.
  auto fresh = Load();  // the guard would drop the same bars for another URL
  BarSeriesPtr open = Get(*fresh, "EURUSD", At(2009, 4, 2));  // no end: nothing cut
  ASSERT_TRUE(HasBars(open.get()));
  EXPECT_EQ(open->Count, 3);
}

TEST_F(FinamTest, VolumeDivisionForListedTickers) {
  srv_.serve("/export", "h\n05/03/09,00:00:00,1,1,1,1,12345\n");
  // vol_trunc=2 divides volumes by 10^2, so 12345 becomes 123.45. The div_tikers list matches
  // EURUSD without case.
  auto s = Load("vol_trunc=2\ndiv_tikers=GAZP,eurusd\n");
  BarSeriesPtr bars = Get(*s, "EURUSD", At(2009, 3, 5));
  ASSERT_TRUE(HasBars(bars.get()));
  EXPECT_FLOAT_EQ(bars->Volume[0], 123.45f);
}

std::size_t OpenFileDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// uordblks is the number of bytes malloc holds allocated and in use.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

// A long period download: a thousand requests, each on a connection of its
// own, leave no descriptor and no memory behind.
TEST_F(FinamTest, AThousandRequestsLeaveNothingBehind) {
  auto s = Load();
  // Ten warm-up requests settle one-time allocations and connections before the descriptor and
  // heap counts are taken.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(HasBars(Get(*s, "EURUSD", At(2009, 3, 5)).get()));
  srv_.forgetRequests();  // the server's log is no part of the client's memory
  const std::size_t fds = OpenFileDescriptors(), heap = HeapInUse();
  const int connections = srv_.connectionCount();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(HasBars(Get(*s, "EURUSD", At(2009, 3, 5)).get())) << i;
  EXPECT_EQ(srv_.requestCount("/export"), 1000u);
  // Each of the thousand requests opens a connection of its own.
  EXPECT_EQ(srv_.connectionCount() - connections, 1000);
  // The stub server closes its end of a connection on its own thread, so the
  // count before may still hold the end of a warm-up request's connection.
  EXPECT_TRUE(WaitUntil([&] { return OpenFileDescriptors() <= fds; }, std::chrono::seconds(10)))
      << OpenFileDescriptors() << " descriptors open, " << fds << " before";
  srv_.forgetRequests();
  // The sanitizers keep their own heap; the figure means something only without them.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(HeapInUse(), heap + 64 * 1024) << "heap grew from " << heap << " to " << HeapInUse();
  // The growth is recorded with the test result even when it stays under the 64 KiB limit.
  RecordProperty("heap_growth_bytes", static_cast<int>(HeapInUse() - heap));
#else
  (void)heap;
#endif
  std::size_t leftovers = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(listDir_)) ++leftovers;
  EXPECT_EQ(leftovers, 0u);  // no temporary file stays in the list's folder
}

}  // namespace
