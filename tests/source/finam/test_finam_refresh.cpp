// The dictionary refresh and the login test against the stub server: what
// they ask for, and that "finam.dat" changes only after a complete parse.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/ini_file.h"
#include "plugins/source/finam/core/finam_site.h"
#include "plugins/source/finam/core/finam_source.h"
#include "plugins/source/webframe/core/web_settings.h"
#include "tests/source/webframe/webframe_test_util.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

using namespace finam;

namespace {

namespace fs = std::filesystem;

// Three entries whose market numbers 1, 5 and 200 land in "ММВБ Акции", "Forex" and "ММВБ-Top".
const char* kScript =
    "var aEmitentIds = [3,83,16842];\n"
    "var aEmitentNames = ['Альфа','Euro','Top one'];\n"
    "var aEmitentCodes = ['ABCD','EURUSD','TOP1'];\n"
    "var aEmitentMarkets = [1,5,200];\n";
// The dictionary before every refresh; a failed refresh must leave these bytes untouched.
const char* kOldDat = "[Forex]\r\nOLD=1,old\r\n";

// Sorted names of everything in the folder, used to show no work file is left beside finam.dat.
std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

StubReply Reply(int status, std::string body, StubEncoding enc = StubEncoding::None) {
  StubReply r;
  r.status = status;
  r.body = std::move(body);
  r.encoding = enc;
  return r;
}

class RefreshTest : public ::testing::Test {
 protected:
  // Written in the constructor, so each test and each case of it starts from kOldDat.
  RefreshTest() { WriteFileBytes(Dat(), kOldDat); }

  // The client gets default frame settings and the stub as its site, and each step the refresh
  // reports is recorded in order.
  RefreshResult Refresh() {
    webframe::HttpClient http(FinamScriptClientConfig(webframe::FrameSettings{}, srv_.url()));
    return RefreshFinamDictionary(http, srv_.url(kFinamScriptPath), Dat(),
                                  [this](RefreshStep s) { steps_.push_back(s); });
  }
  // The same reply answers every request to the script path; a later call replaces the handler.
  void Serve(StubReply reply) {
    srv_.on(kFinamScriptPath, [reply](const StubRequest&) { return reply; });
  }
  std::string Dat() const { return dir_.file("finam.dat"); }

  TempDir dir_;
  StubServer srv_;
  std::vector<RefreshStep> steps_;
};

TEST_F(RefreshTest, ScriptReplacesTheDictionaryAndLeavesNoWorkFile) {
  Serve(Reply(200, kScript));
  RefreshResult r = Refresh();
  EXPECT_EQ(r.outcome, RefreshOutcome::Replaced);
  EXPECT_EQ(r.entries, 3);
  IniFile dat(Dat());
  // Only three entries came, yet 29 market sections are there, so sections exist even for markets
  // that got no entry.
  EXPECT_EQ(dat.ReadSections().size(), 29u);
  EXPECT_EQ(dat.ReadSections().front(), "ММВБ-Top");
  EXPECT_EQ(dat.ReadSectionValues("ММВБ-Top"), std::vector<std::string>{"TOP1=16842,Top one"});
  EXPECT_EQ(dat.ReadSectionValues("Forex"), std::vector<std::string>{"EURUSD=83,Euro"});
  // OLD is gone, so the old dictionary is replaced whole, not merged.
  EXPECT_FALSE(dat.ValueExists("Forex", "OLD"));
  EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"finam.dat"});
  // Downloading is reported before Parsing, and no other step on success.
  EXPECT_EQ(steps_, (std::vector<RefreshStep>{RefreshStep::Downloading, RefreshStep::Parsing}));

  ASSERT_EQ(srv_.requests().size(), 1u);
  const StubRequest req = srv_.requests()[0];
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.path, "/cache/icharts/icharts.js");
  EXPECT_EQ(req.Header("Accept"), "application/json, text/javascript, */*");
  EXPECT_EQ(req.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(req.Header("Pragma"), "no-cache");
  EXPECT_EQ(req.Header("Accept-Encoding"), "gzip,deflate");
  EXPECT_EQ(req.Header("Accept-Charset"), "iso-8859-1,*,utf-8");
  EXPECT_EQ(req.Header("Accept-Language"), "ru,en-us,en");
  // The Referer is the site's root.
  EXPECT_EQ(req.Header("Referer"), srv_.url("/"));
}

TEST_F(RefreshTest, CompressedAndCp1251ScriptsAreDecoded) {
  const struct {
    StubEncoding encoding;
    std::string body;
  } cases[] = {
      {StubEncoding::Gzip, kScript},
      {StubEncoding::Deflate, kScript},
      // "Альфа" in CP1251
      {StubEncoding::None,
       "var a = [3];\nvar b = ['\xC0\xEB\xFC\xF4\xE0'];\nvar c = ['ABCD'];\nvar d = [1];\n"},
  };
  for (const auto& c : cases) {
    // Restored for each case, so each must replace kOldDat on its own.
    WriteFileBytes(Dat(), kOldDat);
    Serve(Reply(200, c.body, c.encoding));
    EXPECT_EQ(Refresh().outcome, RefreshOutcome::Replaced);
    // All three encodings must end as the same UTF-8 text under "ММВБ Акции".
    EXPECT_EQ(IniFile(Dat()).ReadString("ММВБ Акции", "ABCD", ""), "3,Альфа");
  }
}

TEST_F(RefreshTest, FailuresLeaveTheDictionaryAndNoWorkFile) {
  const struct {
    const char* what;
    StubReply reply;
    RefreshOutcome outcome;
  } cases[] = {
      {"404", Reply(404, kScript), RefreshOutcome::DownloadFailed},
      {"500", Reply(500, "oops"), RefreshOutcome::DownloadFailed},
      {"broken gzip",
       [] {
         StubReply r = Reply(200, "");
         // The header announces gzip but the body is not, so decompression fails during the
         // download.
         r.headers = {{"Content-Encoding", "gzip"}};
         r.body = "not gzip at all";
         return r;
       }(),
       RefreshOutcome::DownloadFailed},
      {"cut short",
       [] {
         StubReply r = Reply(200, kScript);
         // The reply ends after 40 bytes, which must count as a failed download rather than a
         // partial parse.
         r.cutAfter = 40;
         return r;
       }(),
       RefreshOutcome::DownloadFailed},
      {"missing \"];\"",
       Reply(200, "var a = [3,83;\nvar b = ['a','b'];\nvar c = ['A','B'];\nvar d = [1,5];\n"),
       RefreshOutcome::ConversionError},
      {"market no number", Reply(200, "var a = [3];\nvar b = ['a'];\nvar c = ['A'];\nvar d = [x];\n"),
       RefreshOutcome::ConversionError},
      {"an empty answer", Reply(200, ""), RefreshOutcome::NoEntry},
      {"unknown markets only", Reply(200, "var a = [3];\nvar b = ['a'];\nvar c = ['A'];\nvar d = [999];\n"),
       RefreshOutcome::NoEntry},
  };
  for (const auto& c : cases) {
    Serve(c.reply);
    EXPECT_EQ(Refresh().outcome, c.outcome) << c.what;
    EXPECT_EQ(ReadFileBytes(Dat()), kOldDat) << c.what;
    // Whatever fails, no work file stays next to the dictionary.
    EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"finam.dat"}) << c.what;
  }
}

TEST_F(RefreshTest, NoServerIsADownloadFailure) {
  // Port 1 on the loopback address is expected to refuse the connection.
  webframe::HttpClient http(FinamScriptClientConfig(webframe::FrameSettings{}, "http://127.0.0.1:1"));
  RefreshResult r = RefreshFinamDictionary(http, "http://127.0.0.1:1/cache/icharts/icharts.js", Dat());
  EXPECT_EQ(r.outcome, RefreshOutcome::DownloadFailed);
  EXPECT_EQ(ReadFileBytes(Dat()), kOldDat);
}

TEST_F(RefreshTest, ADictionaryThatCannotBeWrittenIsSaid) {
  fs::remove(Dat());
  // A folder under the dictionary's name makes the final write fail after a good download and
  // parse.
  fs::create_directory(Dat());  // the name taken by a folder
  Serve(Reply(200, kScript));
  RefreshResult r = Refresh();
  EXPECT_EQ(r.outcome, RefreshOutcome::WriteFailed);
  EXPECT_FALSE(r.error.empty());
  // The folder is left as it was and no work file remains.
  EXPECT_TRUE(fs::is_directory(Dat()));
  EXPECT_EQ(FolderNames(dir_.path()), std::vector<std::string>{"finam.dat"});
}

// A worker reading the dictionary while the UI thread replaces it never
// finds it missing or half-written.
TEST_F(RefreshTest, ReadersNeverSeeTheDictionaryMissing) {
  WriteFileBytes(Dat(), "[Forex]\r\nEURUSD=83,Euro\r\n");
  Serve(Reply(200, kScript));
  FinamSource source(dir_.path(), std::make_shared<FixedClock>(0));
  source.Load();
  TestList forex(dir_.path(), "Forex", 8);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> misses{0};
  std::thread reader([&] {
    // kScript also has EURUSD=83,Euro in Forex, so the answer is "Euro" before, during and after
    // every replacement; any other answer counts as a miss.
    auto req = forex.Request("EURUSD", 0);
    while (!done.load()) {
      CStringPtr info(source.TickerInfo(req->req));
      if (!info || std::string(info.get()) != "Euro") ++misses;
      ++reads;
    }
  });
  // Waits for the first read so the refreshes really overlap the reader.
  EXPECT_TRUE(WaitUntil([&] { return reads.load() > 0; }));
  webframe::HttpClient http(FinamScriptClientConfig(webframe::FrameSettings{}, srv_.url()));
  // Thirty replacements in a row widen the window in which a reader could catch the file missing.
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(RefreshFinamDictionary(http, srv_.url(kFinamScriptPath), Dat()).outcome,
              RefreshOutcome::Replaced);
  done = true;
  reader.join();
  EXPECT_EQ(misses.load(), 0);
}

class LoginTest : public ::testing::Test {
 protected:
  // Each call builds a fresh client from the login settings with the stub as the site.
  bool Test(const std::string& name, const std::string& password) {
    webframe::HttpClient http(FinamLoginClientConfig(webframe::FrameSettings{}, srv_.url()));
    return FinamLoginTest(http, srv_.url(), name, password);
  }
  void Answer(int status, StubHeaders headers) {
    srv_.on(kFinamLoginPath, [status, headers](const StubRequest&) {
      StubReply r;
      r.status = status;
      r.headers = headers;
      return r;
    });
  }
  StubServer srv_;
};

TEST_F(LoginTest, TheUserCookieUnlocks) {
  const struct {
    const char* what;
    int status;
    StubHeaders headers;
    bool unlocked;
  } cases[] = {
      {"redirect with the user cookie",
       302,
       {{"Location", "/"},
        {"Set-Cookie", "ASPSESSIONID=abc; path=/"},
        {"Set-Cookie", "CWUserData=u1; path=/"}},
       true},
      {"ok with the user cookie", 200, {{"Set-Cookie", "CWUserData=u1"}}, true},
      {"only a session cookie", 302, {{"Set-Cookie", "ASPSESSIONID=abc; path=/"}}, false},
      {"no cookie at all", 200, {}, false},
      {"not found", 404, {}, false},
  };
  for (const auto& c : cases) {
    Answer(c.status, c.headers);
    EXPECT_EQ(Test("ann", "pw"), c.unlocked) << c.what;
  }
}

TEST_F(LoginTest, PostsTheFourFieldsInOrderEvenWithAnEmptyName) {
  Answer(200, {});
  // An empty name is still posted, and the password's "&", space and "ö" are percent-encoded, the
  // last as its UTF-8 bytes.
  EXPECT_FALSE(Test("", "p&ss wörd"));
  ASSERT_EQ(srv_.requests().size(), 1u);
  const StubRequest req = srv_.requests()[0];
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.path, "/home/Login/default.asp");
  EXPECT_EQ(req.body,
            "ref=%2Fanalysis%2Fwelcome%2Fdefault.asp&fau_login=&fau_pass=p%26ss%20w%C3%B6rd"
            "&fau_Apply=OK");
  EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.Header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(req.Header("Keep-Alive"), "30");
  EXPECT_EQ(req.Header("Referer"), srv_.url("/"));
  // The login request carries no cookies of its own.
  EXPECT_EQ(req.HeaderCount("Cookie"), 0);
}

TEST_F(LoginTest, NoServerIsDenied) {
  webframe::HttpClient http(FinamLoginClientConfig(webframe::FrameSettings{}, "http://127.0.0.1:1"));
  // An unreachable server is denied rather than reported as an error.
  EXPECT_FALSE(FinamLoginTest(http, "http://127.0.0.1:1", "ann", "pw"));
}

}  // namespace
