// The ODBC source against a PostgreSQL server through its own ODBC driver:
// a server database with a password login, a table name that needs quoting,
// the server's own column types, rows that move, and concurrent requests.
// One server serves the whole program (run as one process by ctest).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "date_helpers.h"
#include "ini_file.h"
#include "odbc_test_util.h"
#include "pg_cluster.h"
#include "scoped_env.h"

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
  }
  void TearDown() override {
    g_server = nullptr;
    server_.reset();
  }

 private:
  std::unique_ptr<PgCluster> server_;
};

const ::testing::Environment* const kServer =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

const odbc::Columns kColumns = {"Ticker", "stamp", "o", "h", "l", "c", "vol"};

class OdbcPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_server) GTEST_SKIP() << "PostgreSQL cannot be used here: " << g_skip;
  }
  // odbc.ini as the settings dialog stores it: the password sealed.
  void StoreSettings(const std::string& connectString, const std::string& table = "Day Quotes") {
    odbc::SourceSettings s;
    s.connectString = connectString;
    s.table = table;
    s.columns = kColumns;
    IniFile ini(dir_.file("odbc.ini"));
    std::string error;
    ASSERT_TRUE(odbc::WriteSettings(ini, s, &error)) << error;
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
  for (const Case& c : {Case{"day quotes", true},  // the catalogue's spelling is used
                        Case{"\"Day Quotes\"", false},
                        Case{"Day Quotes\"; DROP TABLE \"Day Quotes\"; --", false}}) {
    SCOPED_TRACE(c.table);
    StoreSettings(g_server->ConnectString(), c.table);
    EXPECT_EQ(LoadSource(dir_.path())->Tickers().empty(), !c.read);
  }
  StoreSettings(g_server->ConnectString());
  EXPECT_FALSE(LoadSource(dir_.path())->Tickers().empty()) << "the table is still there";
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
