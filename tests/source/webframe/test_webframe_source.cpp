// The frame's generic commands on a minimal vendor, against the stub server:
// settings, requests that are never made, the temporary file, ticker lists.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/ini_file.h"
#include "tests/source/webframe/webframe_test_util.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

using namespace webframe;

namespace {

namespace fs = std::filesystem;
// 39877 is a TDateTime day number for the date in the comment.
constexpr TDateTime kMar5 = 39877;  // 2009-03-05

// Sorted so that comparisons do not depend on the order the directory lists its entries.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A vendor with two URL keys (the request uses the second), an alias table
// and a client that keeps cut bodies; it notes whether its parser was told
// that the transfer was cut.
class TwoKeySource final : public PlainSource {
 public:
  using PlainSource::PlainSource;
  // A function-local static, so every call returns the same list and the reference stays valid.
  const UrlKeyList& UrlKeys() const override {
    static const UrlKeyList keys{"url1", "url2"};
    return keys;
  }
  // Stays empty until ParseAnswer runs, so a test can tell "never parsed" from "parsed, not cut".
  std::optional<bool> sawCut;

 protected:
  bool HasAliases() const override { return true; }
  void TuneClient(HttpConfig& c) override { c.acceptCutBody = true; }
  std::optional<std::string> BuildUrl(const Request& r) override {
    // Url(1) is the second key, url2. The ticker is encoded before it is filled into the template.
    return FillTemplate(r.frame->Url(1), {EncodeUrlArg(r.code)});
  }
  Bars ParseAnswer(const Fetched& answer, const Request& r) override {
    // Records the cut flag, then leaves the parsing to PlainSource.
    sawCut = answer.cut;
    return PlainSource::ParseAnswer(answer, r);
  }
};

class WebSourceTest : public ::testing::Test {
 protected:
  // The list folder must exist before any request; several tests expect it to stay empty
  // afterwards.
  WebSourceTest() { fs::create_directory(listDir_); }

  // Writes plain.ini with the given [main] lines and loads a fresh source.
  std::unique_ptr<PlainSource> Load(const std::string& mainLines) {
    // The clock is 40 days after kMar5. Load must report 1 every time, and a second call replaces
    // the settings file's text.
    WriteFileBytes(base_.file("plain.ini"), "[main]\n" + mainLines);
    auto s = std::make_unique<PlainSource>(base_.path(), std::make_shared<FixedClock>(kMar5 + 40));
    EXPECT_EQ(s->Load(), 1);
    return s;
  }
  std::string UrlLine(const std::string& path = "/hist?s=%s") { return "url=" + srv_.url(path) + "\n"; }

  TempDir base_;
  // Declared after base_ because it is built from base_.file, and before list_, which is built
  // from it.
  std::string listDir_ = base_.file("list");
  TestList list_{listDir_};
  StubServer srv_;
};

TEST_F(WebSourceTest, MissingSettingsFileGivesTheDefaults) {
  // With no plain.ini at all, Load still returns 1 and the defaults apply. With no URL template,
  // GetBars gives nullptr.
  PlainSource s(base_.path(), std::make_shared<FixedClock>(kMar5));
  EXPECT_EQ(s.Load(), 1);
  auto f = s.Frame();
  EXPECT_EQ(f->Url(), "");
  EXPECT_EQ(f->connectTimeout, 30);
  EXPECT_FALSE(f->proxy.enabled);
  EXPECT_FALSE(f->notDelTemp);
  EXPECT_EQ(s.Client()->config().connectTimeoutSec, 30);
  auto r = list_.Request("IBM", kMar5);
  EXPECT_EQ(s.GetBars(r->req), nullptr);
}

TEST_F(WebSourceTest, TimeOutAndProxyReachTheClientAsTheSettingsSay) {
  auto s = Load(
      "connect_timeout=5\nproxy_enable=0\nproxy_server=10.0.0.1\nproxy_port=3128\n"
      "proxy_user=bob\nproxy_password=plain\n");
  // One connect_timeout value sets both the client's connect and read time-outs.
  EXPECT_EQ(s->Client()->config().connectTimeoutSec, 5);
  EXPECT_EQ(s->Client()->config().readTimeoutSec, 5);
  EXPECT_FALSE(s->Client()->config().proxy.enabled);
  // With the proxy off, the client gets no server even though the settings in memory keep it.
  EXPECT_EQ(s->Client()->config().proxy.server, "");
  EXPECT_EQ(s->Frame()->proxy.server, "10.0.0.1");  // loaded and shown, but not used
  EXPECT_EQ(s->Frame()->proxy.password, "plain");
  auto on = Load("proxy_enable=1\nproxy_server=10.0.0.1\nproxy_port=3128\n");
  EXPECT_TRUE(on->Client()->config().proxy.enabled);
  EXPECT_EQ(on->Client()->config().proxy.port, 3128);
}

TEST_F(WebSourceTest, TransferBoundsHaveDefaultsAndCanBeSet) {
  auto d = Load("");
  EXPECT_EQ(d->Client()->config().lowSpeedBytes, 64);
  EXPECT_EQ(d->Client()->config().lowSpeedWindowSec, 60);
  EXPECT_EQ(d->Client()->config().totalLimitSec, 1800);
  EXPECT_EQ(d->Client()->config().maxBodyBytes, 512u << 20);
  // max_answer_mb is in MiB, so 2 becomes 2 << 20 bytes. transfer_timeout=0 is passed on as 0.
  auto s = Load("low_speed_limit=10\nlow_speed_time=5\ntransfer_timeout=0\nmax_answer_mb=2\n");
  EXPECT_EQ(s->Client()->config().lowSpeedBytes, 10);
  EXPECT_EQ(s->Client()->config().lowSpeedWindowSec, 5);
  EXPECT_EQ(s->Client()->config().totalLimitSec, 0);
  EXPECT_EQ(s->Client()->config().maxBodyBytes, 2u << 20);
}

TEST_F(WebSourceTest, AnAnswerBeyondTheCapIsAFailedTryThatLeavesNoFile) {
  srv_.on("/hist", [](const StubRequest&) {
    StubReply r;
    // Over 2 MiB once inflated, against a 1 MiB cap. The try fails and the partial work file is
    // removed.
    r.body = "Close\n" + std::string(2 << 20, '1') + "\n";
    r.encoding = StubEncoding::Gzip;
    return r;
  });
  auto s = Load(UrlLine() + "max_answer_mb=1\n");
  auto r = list_.Request("IBM", kMar5);
  EXPECT_EQ(s->GetBars(r->req), nullptr);
  EXPECT_TRUE(FilesIn(listDir_).empty());
}

// A small answer of many short lines costs far more than its bytes: the
// lines are held to the cap, each with what it costs besides its bytes.
TEST_F(WebSourceTest, TheLinesOfAnAnswerCountAgainstTheCap) {
  srv_.on("/hist", [](const StubRequest& q) {
    StubReply r;
    // 600000 newlines is about 600 KB, under the 1 MiB cap in bytes, yet the lines' cost pushes it
    // over. 6000 lines fit, and not_deltemp keeps that answer's file for the check below.
    const std::size_t lines = q.target.find("many") != std::string::npos ? 600000 : 6000;
    r.body = "Close\n" + std::string(lines, '\n');  // 600 KB, under the cap of 1 MB
    r.encoding = StubEncoding::Gzip;
    return r;
  });
  auto s = Load(UrlLine() + "max_answer_mb=1\nnot_deltemp=1\n");
  auto many = list_.Request("many", kMar5);
  EXPECT_EQ(s->GetBars(many->req), nullptr);
  auto few = list_.Request("few", kMar5);
  BarSeriesPtr bars(s->GetBars(few->req));
  ASSERT_TRUE(HasBars(bars.get()));
  EXPECT_EQ(bars->Count, 6000);
  // The kept file is the answer as it came, whatever the lines cost.
  EXPECT_EQ(ReadFileBytes(listDir_ + "/few.tmp"), "Close\n" + std::string(6000, '\n'));
}

TEST_F(WebSourceTest, ReplacedSettingsDoNotRebuildTheClient) {
  auto s = Load("connect_timeout=5\n");
  FrameSettings f = *s->Frame();
  f.connectTimeout = 60;
  f.proxy.enabled = true;
  // ReplaceFrame changes only the settings in memory. The client keeps the configuration it was
  // built with at Load.
  s->ReplaceFrame(f);
  EXPECT_EQ(s->Frame()->connectTimeout, 60);
  EXPECT_EQ(s->Client()->config().connectTimeoutSec, 5);
  EXPECT_FALSE(s->Client()->config().proxy.enabled);
}

TEST_F(WebSourceTest, NoRequestWithoutUrlStartOrFolder) {
  srv_.serve("/", "h\n1\n");
  auto noUrl = Load("");
  auto r = list_.Request("IBM", kMar5);
  EXPECT_EQ(noUrl->GetBars(r->req), nullptr);
  auto s = Load(UrlLine());
  // A start date of 0 is refused.
  auto zero = list_.Request("IBM", 0);
  EXPECT_EQ(s->GetBars(zero->req), nullptr);
  // A missing list folder is refused, and so is a path that is a plain file.
  TestList missing(base_.file("no-such-folder"));
  auto m = missing.Request("IBM", kMar5);
  EXPECT_EQ(s->GetBars(m->req), nullptr);
  WriteFileBytes(base_.file("a-file"), "");
  TestList notAFolder(base_.file("a-file"));
  auto f = notAFolder.Request("IBM", kMar5);
  EXPECT_EQ(s->GetBars(f->req), nullptr);
  // A template with %n instead of %s is refused.
  auto bad = Load("url=" + srv_.url("/hist?s=%n") + "\n");
  EXPECT_EQ(bad->GetBars(r->req), nullptr);
  // Not one of the refused cases reached the server or left a file.
  EXPECT_EQ(srv_.requestCount(), 0u);
  EXPECT_TRUE(FilesIn(listDir_).empty());
}

TEST_F(WebSourceTest, AnswersBecomeBarsAndTheHeaderAloneAnEmptySeries) {
  srv_.serve("/hist", "Close\n1.5\n2.5\n");
  srv_.serve("/head", "Close\n");
  srv_.serve("/empty", "");
  auto s = Load(UrlLine());
  auto r = list_.Request("IBM", kMar5);
  BarSeriesPtr bars(s->GetBars(r->req));
  ASSERT_TRUE(HasBars(bars.get()));
  // Both data lines become bars. The ticker fills %s in the query.
  ASSERT_EQ(bars->Count, 2);
  EXPECT_EQ(bars->Close[1], 2.5f);
  EXPECT_EQ(srv_.requests()[0].target, "/hist?s=IBM");
  auto head = Load(UrlLine("/head?s=%s"));
  BarSeriesPtr none(head->GetBars(r->req));
  // A header with no data gives a series, not nullptr, with a count of 0 and no date array.
  ASSERT_NE(none, nullptr);
  const double* date = none->Date;  // packed fields are read by value
  EXPECT_EQ(none->Count, 0);
  EXPECT_EQ(date, nullptr);
  auto empty = Load(UrlLine("/empty?s=%s"));
  // An empty body gives nullptr, not an empty series.
  EXPECT_EQ(empty->GetBars(r->req), nullptr);
  EXPECT_TRUE(FilesIn(listDir_).empty());
}

TEST_F(WebSourceTest, FailedDownloadLeavesNoFileUnlessKeptThenThePartialOne) {
  srv_.on("/hist", [](const StubRequest&) {
    StubReply r;
    r.body = "Close\n1.5\n2.5\n";
    // Eight bytes are "Close\n1.", which is exactly what the kept file must hold.
    r.cutAfter = 8;
    return r;
  });
  auto r = list_.Request("EUR/USD", kMar5);
  auto s = Load(UrlLine());
  EXPECT_EQ(s->GetBars(r->req), nullptr);
  EXPECT_TRUE(FilesIn(listDir_).empty());
  auto keep = Load(UrlLine() + "not_deltemp=1\n");
  EXPECT_EQ(keep->GetBars(r->req), nullptr);
  // The '/' in the ticker becomes '-' in the file name.
  EXPECT_EQ(FilesIn(listDir_), std::vector<std::string>{"EUR-USD.tmp"});
  EXPECT_EQ(ReadFileBytes(listDir_ + "/EUR-USD.tmp"), "Close\n1.");
}

TEST_F(WebSourceTest, TemporaryFileStaysInTheListFolderWhateverTheTicker) {
  srv_.serve("/hist", "Close\n7\n");
  auto s = Load(UrlLine() + "not_deltemp=1\n");
  // Each of ':', '*', '?' and '/' in a ticker becomes '-' in the file name. So "../x" yields
  // "..-x.tmp" inside the list folder, and nothing appears next to plain.ini. In the query, the
  // same characters are percent-encoded instead.
  for (std::string ticker : {"../x", "EUR/USD", "a:b*c?"}) {
    auto r = list_.Request(ticker, kMar5);
    BarSeriesPtr bars(s->GetBars(r->req));
    EXPECT_TRUE(HasBars(bars.get())) << ticker;
  }
  EXPECT_EQ(FilesIn(listDir_), (std::vector<std::string>{"..-x.tmp", "EUR-USD.tmp", "a-b-c-.tmp"}));
  EXPECT_EQ(FilesIn(base_.path()), (std::vector<std::string>{"list", "plain.ini"}));
  std::vector<StubRequest> seen = srv_.requests();
  EXPECT_EQ(seen[1].target, "/hist?s=EUR%2FUSD");
  EXPECT_EQ(seen[2].target, "/hist?s=a%3Ab%2Ac%3F");
}

TEST_F(WebSourceTest, ATickerInAPathStaysOneSegment) {
  srv_.serve("/p1/", "Close\n7\n");
  auto s = Load(UrlLine("/p1/%s/end"));
  // In a path segment '/', '?' and '#' are percent-encoded. A ticker that is only "." or ".." has
  // its dots encoded as %2E, so it cannot climb or collapse the path.
  for (std::string ticker : {"../../ok", "..", ".", "a/b", "x?y#z"}) {
    auto r = list_.Request(ticker, kMar5);
    BarSeriesPtr bars(s->GetBars(r->req));
    EXPECT_TRUE(HasBars(bars.get())) << ticker;
  }
  // The handler served at "/p1/" answered all five requests.
  EXPECT_EQ(srv_.requestCount("/p1/"), 5u);
  std::vector<std::string> targets;
  for (const StubRequest& r : srv_.requests()) targets.push_back(r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/p1/..%2F..%2Fok/end", "/p1/%2E%2E/end", "/p1/%2E/end",
                                               "/p1/a%2Fb/end", "/p1/x%3Fy%23z/end"}));
}

TEST_F(WebSourceTest, ASourceChoosesTheKeysOfItsUrlTemplates) {
  srv_.serve("/two", "Close\n1\n");
  // The plain "url" key is not one of this source's keys and is ignored. urls holds url1 then url2
  // in key order, whatever their order in the file.
  WriteFileBytes(base_.file("plain.ini"), "[main]\nurl=" + srv_.url("/plain?s=%s") +
                                              "\nurl2=" + srv_.url("/two?s=%s") + "\nurl1=/one\n");
  TwoKeySource s(base_.path(), std::make_shared<FixedClock>(kMar5));
  ASSERT_EQ(s.Load(), 1);
  EXPECT_EQ(s.Frame()->urls, (std::vector<std::string>{"/one", srv_.url("/two?s=%s")}));
  auto r = list_.Request("IBM", kMar5);
  BarSeriesPtr bars(s.GetBars(r->req));
  EXPECT_TRUE(HasBars(bars.get()));
  EXPECT_EQ(srv_.requestCount("/two"), 1u);
  EXPECT_EQ(srv_.requestCount("/plain"), 0u);
  // Written back under the same keys, after the frame's others.
  IniFile ini(base_.file("out.ini"));
  ASSERT_TRUE(WriteFrameSettings(ini, *s.Frame(), false, nullptr, s.UrlKeys()));
  std::vector<std::string> keys = ini.ReadSection("main");
  // The template keys come last, in the source's key order, and "url" is not written.
  EXPECT_EQ(std::vector<std::string>(keys.end() - 2, keys.end()), (std::vector<std::string>{"url1", "url2"}));
  EXPECT_FALSE(ini.ValueExists("main", "url"));
}

TEST_F(WebSourceTest, TheParserIsToldWhetherTheTransferWasCut) {
  srv_.on("/cut", [](const StubRequest&) {
    StubReply r;
    r.body = "Close\n1.5\n2.5\n";
    // Cut at 12 bytes, inside the last data line. TwoKeySource accepts cut bodies, so bars still
    // come back and only the flag tells the cases apart.
    r.cutAfter = 12;
    return r;
  });
  srv_.serve("/whole", "Close\n1.5\n2.5\n");
  for (auto [path, cut] : {std::pair{"/cut", true}, std::pair{"/whole", false}}) {
    WriteFileBytes(base_.file("plain.ini"), "[main]\nurl2=" + srv_.url(std::string(path) + "?s=%s") + "\n");
    TwoKeySource s(base_.path(), std::make_shared<FixedClock>(kMar5));
    ASSERT_EQ(s.Load(), 1);
    auto r = list_.Request("IBM", kMar5);
    BarSeriesPtr bars(s.GetBars(r->req));
    EXPECT_TRUE(HasBars(bars.get())) << path;
    EXPECT_EQ(s.sawCut, std::optional<bool>(cut)) << path;
  }
}

TEST_F(WebSourceTest, AliasTableIsASnapshotThatAReplacementSwaps) {
  srv_.serve("/a", "Close\n1\n");
  WriteFileBytes(base_.file("plain.ini"),
                 "[main]\nurl2=" + srv_.url("/a?s=%s") + "\n[alt_tickers]\nabc=ABC.X\n");
  TwoKeySource s(base_.path(), std::make_shared<FixedClock>(kMar5));
  ASSERT_EQ(s.Load(), 1);
  // The pointer taken before the swap keeps the old table after ReplaceAliases.
  std::shared_ptr<const AliasTable> before = s.Aliases();
  s.ReplaceAliases({{"IBM", "IBM.N"}});
  EXPECT_EQ(*before, (AliasTable{{"abc", "ABC.X"}}));  // a reader keeps what it took
  EXPECT_EQ(*s.Aliases(), (AliasTable{{"IBM", "IBM.N"}}));
  // "ABC" is not in the new table and goes out unchanged. "ibm" matches "IBM" in the table, so the
  // lookup ignores case and sends IBM.N.
  for (const char* ticker : {"ABC", "ibm"}) {
    auto r = list_.Request(ticker, kMar5);
    BarSeriesPtr bars(s.GetBars(r->req));
  }
  std::vector<StubRequest> seen = srv_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/a?s=ABC");
  EXPECT_EQ(seen[1].target, "/a?s=IBM.N");
}

TEST_F(WebSourceTest, ListTickersGivesSectionKeysInFileOrder) {
  auto s = Load("");
  // The file is rewritten after Load, and ListTickers gives the new sections. The list follows the
  // keys' order in the file, not sorted order.
  WriteFileBytes(base_.file("plain.ini"), "[History]\nZZZ=1\nAAA=2\nMMM=3\n[Empty]\n");
  TickerListPtr l(s->ListTickers("History"));
  EXPECT_EQ(TickerNames(l.get()), (std::vector<std::string>{"ZZZ", "AAA", "MMM"}));
  for (const char* p : {"Empty", "Missing"}) {
    TickerListPtr none(s->ListTickers(p));
    // An empty or missing section gives an empty list, not nullptr.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Count, 0);
  }
}

}  // namespace

namespace {

// The download runs in a child made before any thread of this process, so
// that it can be killed in the middle of the answer like a program under
// cron; the list folder must hold nothing afterwards.
TEST(WebSourceKilled, ADownloadKilledInTheMiddleLeavesNoWorkFile) {
  TempDir base;
  const std::string listDir = base.file("list");
  fs::create_directory(listDir);
  // The server is made only after fork, so the child has to wait on the pipe for its port.
  int portPipe[2];
  ASSERT_EQ(pipe(portPipe), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int port = 0;
    // If the port does not arrive, the child ends with status 1 rather than using port 0.
    if (read(portPipe[0], &port, sizeof port) != sizeof port) _exit(1);
    WriteFileBytes(base.file("plain.ini"),
                   "[main]\nurl=http://127.0.0.1:" + std::to_string(port) + "/hist?s=%s\n");
    PlainSource s(base.path(), std::make_shared<FixedClock>(kMar5));
    s.Load();
    TestList list(listDir);
    auto r = list.Request("IBM", kMar5);
    s.GetBars(r->req);
    // _exit skips destructors, so the child's copy of the TempDir does not remove the folder the
    // parent still checks.
    _exit(0);
  }
  StubServer srv;
  srv.on("/hist", [](const StubRequest&) {
    StubReply r;
    r.body = "Close\n" + std::string(1000, '1');
    r.trickleMs = 20;  // still sending when the child is killed
    return r;
  });
  const int port = srv.port();
  ASSERT_EQ(write(portPipe[1], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  // The answer takes about 20 seconds at 20 ms a byte. The parent waits, up to the same 20
  // seconds, only until the request arrives, then kills the child while bytes are still coming.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (srv.requestCount("/hist") == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(srv.requestCount("/hist"), 1u);
  // SIGKILL cannot be caught, so no handler in the child runs. The folder must be empty all the
  // same.
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(FilesIn(listDir).empty());
}

// Where a folder holds no unnamed files, a named work file (a kept answer,
// the Finam script) is held while it is in use; those a killed run left of
// the same stem go with the next one made, never one another run still holds.
TEST(WebWorkFile, NamedWorkFilesOfKilledRunsAreRemoved) {
  TempDir dir;
  // A leftover unique work file for the same stem, one for another stem, and a plain EUR-USD.tmp
  // that does not follow the unique form.
  for (const char* name : {"EUR-USD.Ab12Cd.tmp", "GBP-USD.Ab12Cd.tmp", "EUR-USD.tmp"})
    WriteFileBytes(dir.file(name), "x");
  const HeldTempFile held = CreateUniqueTempFile(dir.path(), "EUR-USD");
  ASSERT_FALSE(held.path.empty());
  // Making the second file removes the leftover EUR-USD.Ab12Cd.tmp but keeps the first one, which
  // is still held.
  const HeldTempFile next = CreateUniqueTempFile(dir.path(), "EUR-USD");
  ASSERT_FALSE(next.path.empty());
  // What remains is the plain EUR-USD.tmp, the other stem's leftover and the two held files.
  std::vector<std::string> expected = {"EUR-USD.tmp", "GBP-USD.Ab12Cd.tmp",
                                       fs::path(held.path).filename().string(),
                                       fs::path(next.path).filename().string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(dir.path()), expected);
}

}  // namespace
