// The ODBC source against a PostgreSQL server through its own ODBC driver:
// a server database with a password login, a table name that needs quoting,
// the server's own column types, rows that move, and concurrent requests.
// One server serves the whole program (run as one process by ctest).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/ini_file.h"
#include "plugin_api/date_helpers.h"
#include "tests/source/odbc/odbc_test_util.h"
#include "tests/source/odbc/pg_cluster.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace odbc_test;

PgCluster* g_server = nullptr;
std::string g_skip;

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = PgCluster::Start(&g_skip);
    g_server = server_.get();
    if (!g_server) return;
    // Mixed case and a blank: the name works only quoted as an identifier.
    g_server->Exec(
        "CREATE TABLE \"Day Quotes\"(\"Ticker\" text, stamp timestamp(3), o double precision, "
        "h double precision, l double precision, c numeric(12,4), vol bigint)");
    g_server->Exec(
        "INSERT INTO \"Day Quotes\" VALUES ('GAZP','2010-01-04 10:30:15.789',1.5,1.7,1.4,4,1000),"
        "('ГАЗП','2010-01-05',5,6,4,5,100),('NOCLOSE','2010-01-06',1,1,1,NULL,1)");
    for (int i = 0; i < 8; ++i)
      g_server->Exec("INSERT INTO \"Day Quotes\" VALUES ('T" + std::to_string(i) + "','2012-05-01'," +
                     std::to_string(i) + ",1,1," + std::to_string(i + 1) + ",1)");
    // Dates and prices as text, each row a way a text cell can fail to read.
    g_server->Exec("CREATE TABLE texts(t text, d varchar(32), o text, h text, l text, c text, v text)");
    g_server->Exec(
        "INSERT INTO texts VALUES ('GOOD','2010-01-04 10:30:00','1.5','3','1','4','1000'),"
        "('DAY','2010-01-05','2','3','1','4','1000'),('GARBAGE','garbage','1','3','1','4','1000'),"
        "('ABC','2010-01-04','abc','3','1','4','1000'),('EMPTY','2010-01-04','','3','1','4','1000'),"
        "('TRAIL','2010-01-04','12abc','3','1','4','1000'),('COMMA','2010-01-04','1,5','3','1','4','1000'),"
        "('HEX','2010-01-04','0x10','3','1','4','1000')");
    // Tickers padded to their length.
    g_server->Exec(
        "CREATE TABLE padded(t char(8), d date, o float8, h float8, l float8, c float8, v float8)");
    g_server->Exec(
        "INSERT INTO padded VALUES ('GAZP','2010-01-04',1,2,1,2,10),('SBER','2010-01-05',3,4,3,4,8)");
    // A login whose password begins with a blank.
    g_server->Exec("CREATE ROLE blank LOGIN PASSWORD ' lead'");
    g_server->Exec("GRANT SELECT ON \"Day Quotes\" TO blank");
  }
  void TearDown() override {
    g_server = nullptr;
    server_.reset();
  }

 private:
  std::unique_ptr<PgCluster> server_;
};

const ::testing::Environment* const kServer = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

const odbc::Columns kColumns = {"Ticker", "stamp", "o", "h", "l", "c", "vol"};

class OdbcPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_server) return;
    // CI sets MB_REQUIRE_POSTGRES: there a server that does not start fails
    // the run instead of leaving these cases unrun under a green result.
    const char* required = std::getenv("MB_REQUIRE_POSTGRES");
    if (required && *required && std::string(required) != "0")
      FAIL() << "PostgreSQL is required (MB_REQUIRE_POSTGRES) and cannot be used: " << g_skip;
    GTEST_SKIP() << "PostgreSQL cannot be used here: " << g_skip;
  }
  // odbc.ini as the settings dialog stores it: the password sealed.
  void StoreSettings(const std::string& connectString, const std::string& table = "Day Quotes",
                     const odbc::Columns& columns = kColumns) {
    odbc::SourceSettings s;
    s.connectString = connectString;
    s.table = table;
    s.columns = columns;
    IniFile ini(dir_.file("odbc.ini"));
    std::string error;
    ASSERT_TRUE(odbc::WriteSettings(ini, s, &error)) << error;
    ASSERT_TRUE(ini.UpdateFile(&error)) << error;
  }
  void SetTimeOuts(int seconds) {
    IniFile ini(dir_.file("odbc.ini"));
    ini.WriteString("main", "login_timeout", std::to_string(seconds));
    ini.WriteString("main", "query_timeout", std::to_string(seconds));
    std::string error;
    ASSERT_TRUE(ini.UpdateFile(&error)) << error;
  }

  TempDir dir_, home_;
  ScopedEnv config_{"XDG_CONFIG_HOME", home_.path()};
};

TEST_F(OdbcPostgres, TheSealedPasswordReachesTheServer) {
  StoreSettings(g_server->ConnectString());
  EXPECT_EQ(ReadFileBytes(dir_.file("odbc.ini")).find(PgCluster::kPassword), std::string::npos);
  auto s = LoadSource(dir_.path());
  ASSERT_GE(s->Tickers().size(), 3u);
  EXPECT_EQ(s->Tickers()[0], "GAZP");

  StoreSettings(g_server->ConnectString("wrong"));
  EXPECT_TRUE(LoadSource(dir_.path())->Tickers().empty()) << "the login is really checked";
}

TEST_F(OdbcPostgres, BarsFromTheServersColumnTypes) {
  StoreSettings(g_server->ConnectString());
  auto s = LoadSource(dir_.path());
  BarSeriesPtr gazp = Bars(*s, "gazp");
  ASSERT_NE(gazp, nullptr);
  EXPECT_EQ(gazp->Date[0], EncodeDateTime(2010, 1, 4, 10, 30, 15));
  EXPECT_EQ(gazp->Open[0], 1.5f);
  EXPECT_EQ(gazp->Close[0], 4.0f);
  EXPECT_EQ(gazp->Volume[0], 250.0f);
  EXPECT_EQ(Info(*s, "газп"), "ГАЗП");
  BarSeriesPtr cyrillic = Bars(*s, "газп");
  ASSERT_NE(cyrillic, nullptr);
  EXPECT_EQ(cyrillic->Date[0], EncodeDate(2010, 1, 5));
  EXPECT_EQ(Bars(*s, "NOCLOSE"), nullptr);
  EXPECT_EQ(Bars(*s, "GAZP", 0, EncodeDate(2010, 1, 4)), nullptr);
}

TEST_F(OdbcPostgres, TheTableNameIsCheckedAndQuoted) {
  struct Case {
    const char* table;
    bool read;
  };
  for (const Case& c :
       {Case{"day quotes", true},  // the catalogue's spelling is used
        Case{"\"Day Quotes\"", false}, Case{"Day Quotes\"; DROP TABLE \"Day Quotes\"; --", false}}) {
    SCOPED_TRACE(c.table);
    StoreSettings(g_server->ConnectString(), c.table);
    EXPECT_EQ(LoadSource(dir_.path())->Tickers().empty(), !c.read);
  }
  StoreSettings(g_server->ConnectString());
  EXPECT_FALSE(LoadSource(dir_.path())->Tickers().empty()) << "the table is still there";
}

// Both PostgreSQL drivers answer a text that is no date with today and
// SQL_SUCCESS, and make 0 of "abc" and 12 of "12abc": text cells are read by
// our rules, and one that does not read whole gives no bar.
TEST_F(OdbcPostgres, TextCellsGiveABarOnlyWhenTheyReadWhole) {
  StoreSettings(g_server->ConnectString(), "texts", {"t", "d", "o", "h", "l", "c", "v"});
  auto s = LoadSource(dir_.path());
  BarSeriesPtr good = Bars(*s, "GOOD");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->Date[0], EncodeDateTime(2010, 1, 4, 10, 30, 0));
  EXPECT_EQ(good->Open[0], 1.5f);
  EXPECT_EQ(good->Volume[0], 250.0f);
  BarSeriesPtr day = Bars(*s, "DAY");
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->Date[0], EncodeDate(2010, 1, 5));
  for (const char* ticker : {"GARBAGE", "ABC", "EMPTY", "TRAIL", "COMMA", "HEX"}) {
    SCOPED_TRACE(ticker);
    EXPECT_EQ(Bars(*s, ticker), nullptr);
  }
}

TEST_F(OdbcPostgres, CharTickersAreMatchedWithoutTheirPadding) {
  StoreSettings(g_server->ConnectString(), "padded", {"t", "d", "o", "h", "l", "c", "v"});
  auto s = LoadSource(dir_.path());
  EXPECT_EQ(s->Tickers(), (std::vector<std::string>{"GAZP", "SBER"}));
  EXPECT_EQ(Info(*s, "gazp"), "GAZP");
  BarSeriesPtr sber = Bars(*s, "SBER");
  ASSERT_NE(sber, nullptr);
  EXPECT_EQ(sber->Volume[0], 2.0f);
}

// A blank that begins a password is part of it, in a plain string in
// odbc.ini as in a sealed one.
TEST_F(OdbcPostgres, APasswordIsPassedAsWritten) {
  std::string plain = g_server->ConnectString("x", "blank");
  const std::size_t at = plain.find("PWD=x;");
  ASSERT_NE(at, std::string::npos) << plain;
  plain.replace(at, 6, "PWD= lead;");
  WriteOdbcIni(dir_.path(), plain, "Day Quotes", kColumns);
  EXPECT_FALSE(LoadSource(dir_.path())->Tickers().empty()) << "plain";
  StoreSettings(plain);
  EXPECT_FALSE(LoadSource(dir_.path())->Tickers().empty()) << "sealed";
}

// A server that stops answering costs a request its time-out, not the run:
// the request is a failed try, a load finds no ticker, and once the server
// answers again the source connects anew.
TEST_F(OdbcPostgres, AHungServerCostsATimeOutNotTheRun) {
  StoreSettings(g_server->ConnectString());
  SetTimeOuts(1);
  auto s = LoadSource(dir_.path());
  ASSERT_FALSE(s->Tickers().empty());
  g_server->Pause();
  auto bars = std::async(std::launch::async, [&] { return Bars(*s, "GAZP") != nullptr; });
  auto load = std::async(std::launch::async, [&] { return LoadSource(dir_.path())->Tickers().size(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const bool barsEnded = bars.wait_until(deadline) == std::future_status::ready;
  const bool loadEnded = load.wait_until(deadline) == std::future_status::ready;
  g_server->Resume();
  EXPECT_TRUE(barsEnded) << "the request waited for the stopped server";
  EXPECT_TRUE(loadEnded) << "the load waited for the stopped server";
  EXPECT_FALSE(bars.get()) << "a time-out is a failed try";
  EXPECT_EQ(load.get(), 0u);
  BarSeriesPtr after = Bars(*s, "GAZP");
  ASSERT_NE(after, nullptr) << "connected anew";
  EXPECT_EQ(after->Volume[0], 250.0f);
}

TEST_F(OdbcPostgres, AfterTheServerRestartsTheSourceConnectsAgain) {
  StoreSettings(g_server->ConnectString());
  auto s = LoadSource(dir_.path());
  ASSERT_NE(Bars(*s, "GAZP"), nullptr);
  std::string why;
  ASSERT_TRUE(g_server->Restart(&why)) << why;
  for (const char* ticker : {"GAZP", "T1"}) {
    SCOPED_TRACE(ticker);
    EXPECT_NE(Bars(*s, ticker), nullptr);
  }
}

TEST_F(OdbcPostgres, ThreadsAndMovedRowsEachGetTheirOwnBar) {
  StoreSettings(g_server->ConnectString());
  auto s = LoadSource(dir_.path());
  // The rows come back in another physical order after an update.
  g_server->Exec("UPDATE \"Day Quotes\" SET vol = 2 WHERE \"Ticker\" IN ('T0','T3','T5')");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 8; ++round) {
        const int i = (t * 2 + round) % 8;
        BarSeriesPtr bars = Bars(*s, "T" + std::to_string(i));
        if (!bars || bars->Open[0] != float(i) || bars->Close[0] != float(i + 1)) ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
