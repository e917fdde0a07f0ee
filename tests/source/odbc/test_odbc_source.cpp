// The ODBC source against the real SQLite ODBC driver: the ticker list read
// at load, ticker matching and aliases, the one bar of a request, and every
// way a row can fail to give a whole bar.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "plugin_api/date_helpers.h"
#include "tests/source/odbc/odbc_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace odbc_test;

class OdbcSourceTest : public ::testing::Test {
 protected:
  SqliteDb db_;
  std::string dir() const { return db_.dir().path(); }
};

TEST_F(OdbcSourceTest, LoadReadsTheTickerColumnInRowOrder) {
  WriteOdbcIni(dir(), db_.ConnectString());
  auto s = LoadSource(dir());
  const std::vector<std::string> expected = {"GAZP",     "sber",    "NODATE", "NOCLOSE",
                                             "NOVOLUME", "BADDATE", "ГАЗП"};
  EXPECT_EQ(s->Tickers(), expected);
  TickerListPtr list = s->ListTickers("History");
  EXPECT_EQ(TickerNames(list.get()), expected);
}

TEST_F(OdbcSourceTest, ALongTickerIsReadWhole) {
  const std::string longName = std::string(300, 'x') + "ЁЖ" + std::string(300, 'y');
  db_.Exec("INSERT INTO quotes VALUES('" + longName + "','2010-01-09',1,1,1,2,8)");
  WriteOdbcIni(dir(), db_.ConnectString());
  auto s = LoadSource(dir());
  EXPECT_EQ(s->Tickers().back(), longName);
  BarSeriesPtr bars = Bars(*s, longName);
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(bars->Volume[0], 4.0f);
}

// Whatever the load cannot reach, the source loads with no ticker, answers
// "ticker not found" and gives no bars.
TEST_F(OdbcSourceTest, LoadThatFindsNothingLeavesAnEmptySource) {
  struct Case {
    const char* what;
    std::string ini;  // "" = no odbc.ini at all
  };
  auto main = [](const std::string& cs, const std::string& table, const std::string& tickerColumn) {
    return "[main]\nconnect_string=" + cs + "\ntable=" + table + "\nfield_tiker=" + tickerColumn +
           "\nfield_date=d\nfield_open=o\nfield_high=h\nfield_low=l\nfield_close=c\nfield_volume=v\n";
  };
  const std::string missingDb = "Driver=SQLite3;Database=" + db_.dir().file("none.db") + ";NoCreat=1;";
  const Case cases[] = {
      {"no odbc.ini", ""},
      {"empty odbc.ini", "\n"},
      {"no connection string", main("", "quotes", "tiker")},
      {"a driver that is not installed", main("Driver=NoSuchDriver;Database=x;", "quotes", "tiker")},
      {"a missing database", main(missingDb, "quotes", "tiker")},
      {"a missing table", main(db_.ConnectString(), "nosuch", "tiker")},
      {"a missing ticker column", main(db_.ConnectString(), "quotes", "nosuch")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    if (!c.ini.empty()) WriteFileBytes(home.file("odbc.ini"), c.ini);
    auto s = LoadSource(home.path());
    EXPECT_TRUE(s->Tickers().empty());
    EXPECT_EQ(Info(*s, "GAZP"), "ticker not found");
    EXPECT_EQ(Bars(*s, "GAZP"), nullptr);
    TickerListPtr list = s->ListTickers("History");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count, 0);
  }
  EXPECT_FALSE(fs::exists(db_.dir().file("none.db"))) << "a missing database is never created";
}

TEST_F(OdbcSourceTest, TickersMatchWithoutRegardToCaseAndThroughAliases) {
  WriteOdbcIni(dir(), db_.ConnectString(), "quotes", DefaultColumns(),
               "\n[alt_tickers]\nGAZPROM=gazp\nLUKOIL=LKOH\nEMPTY=\nСБЕР=SBER\n");
  auto s = LoadSource(dir());
  struct Case {
    const char* ticker;
    const char* info;
    std::optional<float> close;  // of the bar, none for no bar
  };
  const Case cases[] = {
      {"GAZP", "GAZP", 4.0f},
      {"gazp", "GAZP", 4.0f},  // the table's spelling, the table's row
      {"SBER", "sber", 0.0f},
      {"газп", "ГАЗП", 5.0f},     // Cyrillic letters too
      {"gazprom", "GAZP", 4.0f},  // alias key in other case, value in other case
      {"сбер", "sber", 0.0f},
      {"LUKOIL", "LKOH", {}},             // an alias the table lacks: its value, no bar
      {"EMPTY", "ticker not found", {}},  // an empty value is no alias
      {"ROSN", "ticker not found", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticker);
    EXPECT_EQ(Info(*s, c.ticker), c.info);
    BarSeriesPtr bars = Bars(*s, c.ticker);
    ASSERT_EQ(bars != nullptr, c.close.has_value());
    if (!bars) continue;
    ASSERT_EQ(bars->Count, 1);
    EXPECT_EQ(bars->Close[0], *c.close);
  }
}

TEST_F(OdbcSourceTest, AliasesAreReadFromTheFileOnEveryLookup) {
  WriteOdbcIni(dir(), db_.ConnectString());
  auto s = LoadSource(dir());
  EXPECT_EQ(Info(*s, "GAZPROM"), "ticker not found");
  WriteOdbcIni(dir(), db_.ConnectString(), "quotes", DefaultColumns(), "\n[alt_tickers]\nGAZPROM=GAZP\n");
  EXPECT_EQ(Info(*s, "GAZPROM"), "GAZP");
  EXPECT_NE(Bars(*s, "GAZPROM"), nullptr);
}

TEST_F(OdbcSourceTest, OneBarOnlyForOpenEndedRequests) {
  WriteOdbcIni(dir(), db_.ConnectString());
  auto s = LoadSource(dir());
  const TDateTime day = EncodeDate(2010, 1, 4);
  struct Case {
    TDateTime from, to;
    bool bar;
  };
  for (const Case& c : {Case{0, 0, true}, Case{day - 30, 0, true}, Case{day + 30, 0, true},
                        Case{day - 30, day, false}, Case{0, day + 1000, false}}) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.to);
    EXPECT_EQ(Bars(*s, "GAZP", c.from, c.to) != nullptr, c.bar);
  }
}

TEST_F(OdbcSourceTest, TheBarOfARow) {
  WriteOdbcIni(dir(), db_.ConnectString());
  auto s = LoadSource(dir());
  BarSeriesPtr gazp = Bars(*s, "GAZP");
  ASSERT_NE(gazp, nullptr);
  ASSERT_EQ(gazp->Count, 1);
  // The milliseconds are cut, never rounded up.
  EXPECT_EQ(gazp->Date[0], EncodeDateTime(2010, 1, 4, 10, 30, 15));
  EXPECT_EQ(gazp->Open[0], 1.5f);
  EXPECT_EQ(gazp->High[0], 1.7f);
  EXPECT_EQ(gazp->Low[0], 1.4f);
  EXPECT_EQ(gazp->Close[0], 4.0f);
  EXPECT_EQ(gazp->Volume[0], 250.0f) << "volume 1000 over close 4";
  EXPECT_EQ(gazp->OpenInt[0], 0.0f);

  BarSeriesPtr sber = Bars(*s, "sber");
  ASSERT_NE(sber, nullptr);
  EXPECT_EQ(sber->Date[0], EncodeDate(2010, 1, 5));
  EXPECT_EQ(sber->Volume[0], 0.0f) << "a close of 0 gives volume 0, not an infinity";
}

// Dates and prices held in text columns are read by our rules, not by the
// driver's conversion (which makes 0 of "abc" and 12 of "12abc"): a cell that
// is not wholly an ISO date or a number gives no bar.
TEST_F(OdbcSourceTest, TextCellsGiveABarOnlyWhenTheyReadWhole) {
  db_.Exec("CREATE TABLE texts(tiker TEXT, d TEXT, o TEXT, h TEXT, l TEXT, c TEXT, v TEXT)");
  struct Case {
    const char* ticker;
    const char* date;
    const char* open;
    std::optional<TDateTime> bar;  // its date, none for no bar
  };
  const Case cases[] = {
      {"GOOD", "2010-01-04 10:30:15.5", "1.5", EncodeDateTime(2010, 1, 4, 10, 30, 15)},
      {"DAY", "2010-01-05", " 2 ", EncodeDate(2010, 1, 5)},
      {"GARBAGE", "garbage", "1", {}},
      {"NODAY", "2010-02-30", "1", {}},
      {"ABC", "2010-01-04", "abc", {}},
      {"EMPTY", "2010-01-04", "", {}},
      {"TRAIL", "2010-01-04", "12abc", {}},
      {"COMMA", "2010-01-04", "1,5", {}},
      {"HEX", "2010-01-04", "0x10", {}},
  };
  for (const Case& c : cases)
    db_.Exec(std::string("INSERT INTO texts VALUES('") + c.ticker + "','" + c.date + "','" + c.open +
             "','3','1','4','1000')");
  WriteOdbcIni(dir(), db_.ConnectString(), "texts");
  auto s = LoadSource(dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticker);
    BarSeriesPtr bars = Bars(*s, c.ticker);
    ASSERT_EQ(bars != nullptr, c.bar.has_value());
    if (!bars) continue;
    EXPECT_EQ(bars->Date[0], *c.bar);
    EXPECT_EQ(bars->Volume[0], 250.0f);
  }
  EXPECT_EQ(Bars(*s, "GOOD")->Open[0], 1.5f);
}

// The first row of a ticker gives its bar, as it did when each request read
// the table on its own: a later row of the same ticker is never looked at.
TEST_F(OdbcSourceTest, TheFirstRowOfATickerGivesItsBar) {
  db_.Exec("INSERT INTO quotes VALUES('GAZP','2011-01-01',9,9,9,9,9)");
  db_.Exec("INSERT INTO quotes VALUES('NODATE','2011-01-01',9,9,9,9,9)");
  WriteOdbcIni(dir(), db_.ConnectString());
  auto s = LoadSource(dir());
  BarSeriesPtr gazp = Bars(*s, "GAZP");
  ASSERT_NE(gazp, nullptr);
  EXPECT_EQ(gazp->Open[0], 1.5f);
  EXPECT_EQ(Bars(*s, "NODATE"), nullptr) << "its first row has no date";
}

// The requests of a run share one reading of the table, but a ticker asked
// for again, and any ticker once the reading has aged, gets the table as it
// is now.
TEST_F(OdbcSourceTest, ARequestSeesTheTableAsItIsNow) {
  WriteOdbcIni(dir(), db_.ConnectString());
  auto s = LoadSource(dir());
  auto now = std::chrono::steady_clock::now();
  s->SetSteadyClock([&now] { return now; });
  ASSERT_NE(Bars(*s, "GAZP"), nullptr);
  db_.Exec("UPDATE quotes SET o=7 WHERE tiker='GAZP'");
  BarSeriesPtr again = Bars(*s, "GAZP");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Open[0], 7.0f) << "asked again";
  db_.Exec("UPDATE quotes SET o=8 WHERE tiker='sber'");
  now += odbc::kFreshFor;
  BarSeriesPtr sber = Bars(*s, "sber");
  ASSERT_NE(sber, nullptr);
  EXPECT_EQ(sber->Open[0], 8.0f) << "an old reading";
}

// A row that cannot be read whole gives no bar: a bar dated 0 or with zero
// prices would be stored as if the vendor had sent it.
TEST_F(OdbcSourceTest, NoBarFromARowWithANullOrAnUnreadableValue) {
  WriteOdbcIni(dir(), db_.ConnectString());
  auto s = LoadSource(dir());
  for (const char* ticker : {"NODATE", "NOCLOSE", "NOVOLUME", "BADDATE"}) {
    SCOPED_TRACE(ticker);
    EXPECT_EQ(Info(*s, ticker), ticker) << "listed";
    EXPECT_EQ(Bars(*s, ticker), nullptr);
  }
}

TEST_F(OdbcSourceTest, ColumnsAreFoundByNameInTheResult) {
  struct Case {
    const char* what;
    odbc::Columns columns;
    std::optional<float> open;  // of GAZP's bar
  };
  const Case cases[] = {
      {"as stored", DefaultColumns(), 1.5f},
      {"names in other case", {"TIKER", "D", "O", "H", "L", "C", "V"}, 1.5f},
      {"one column for two prices", {"tiker", "d", "c", "h", "l", "c", "v"}, 4.0f},
      {"a missing date column", {"tiker", "date", "o", "h", "l", "c", "v"}, {}},
      {"a missing open column", {"tiker", "d", "open", "h", "l", "c", "v"}, {}},
      {"no volume column named", {"tiker", "d", "o", "h", "l", "c", ""}, {}},
      {"the date read from the ticker column", {"tiker", "tiker", "o", "h", "l", "c", "v"}, {}},
      {"a price read from the date column", {"tiker", "d", "d", "h", "l", "c", "v"}, {}},
      {"a column name that is SQL", {"tiker", "d", "o); DROP TABLE quotes; --", "h", "l", "c", "v"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteOdbcIni(dir(), db_.ConnectString(), "quotes", c.columns);
    auto s = LoadSource(dir());
    BarSeriesPtr bars = Bars(*s, "GAZP");
    ASSERT_EQ(bars != nullptr, c.open.has_value());
    if (bars) {
      EXPECT_EQ(bars->Open[0], *c.open);
    }
  }
  WriteOdbcIni(dir(), db_.ConnectString());
  EXPECT_EQ(LoadSource(dir())->Tickers().size(), std::size(kQuotesRows)) << "the table is still there";
}

// Rows move: after the table is rebuilt elsewhere with its rows and its
// price columns in another order, each ticker still gets the bar of its own
// row, with every value from its own column.
TEST_F(OdbcSourceTest, ARowIsFoundByItsTickerAfterTheTableIsReordered) {
  WriteOdbcIni(dir(), db_.ConnectString());
  auto s = LoadSource(dir());
  ASSERT_NE(Bars(*s, "GAZP"), nullptr);
  db_.Exec("DROP TABLE quotes");
  db_.Exec("CREATE TABLE quotes(tiker TEXT, d TIMESTAMP, c REAL, v REAL, l REAL, h REAL, o REAL)");
  db_.Exec("INSERT INTO quotes VALUES('sber','2010-02-02',5,10,1,9,2)");
  db_.Exec("INSERT INTO quotes VALUES('ROSN','2010-02-03',1,1,1,1,1)");
  db_.Exec("INSERT INTO quotes VALUES('GAZP','2010-02-01',8,80,7,9,7.5)");
  struct Case {
    const char* ticker;
    TDateTime date;
    float open, high, low, close, volume;
  };
  for (const Case& c : {Case{"GAZP", TDateTime(EncodeDate(2010, 2, 1)), 7.5f, 9, 7, 8, 10},
                        Case{"SBER", TDateTime(EncodeDate(2010, 2, 2)), 2, 9, 1, 5, 2}}) {
    SCOPED_TRACE(c.ticker);
    BarSeriesPtr bars = Bars(*s, c.ticker);
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->Date[0], c.date);
    EXPECT_EQ(bars->Open[0], c.open);
    EXPECT_EQ(bars->High[0], c.high);
    EXPECT_EQ(bars->Low[0], c.low);
    EXPECT_EQ(bars->Close[0], c.close);
    EXPECT_EQ(bars->Volume[0], c.volume);
  }
  EXPECT_EQ(Bars(*s, "ROSN"), nullptr) << "a row added after load is seen at the next load";
  EXPECT_EQ(Bars(*s, "NODATE"), nullptr) << "a ticker whose row is gone";
}

TEST_F(OdbcSourceTest, NewColumnsTakeEffectAtOnceTheTableAtTheNextLoad) {
  WriteOdbcIni(dir(), db_.ConnectString());
  db_.Exec("CREATE TABLE other(tiker TEXT, d TIMESTAMP, o REAL, h REAL, l REAL, c REAL, v REAL)");
  auto s = LoadSource(dir());
  odbc::SourceSettings changed = s->CurrentSettings();
  changed.columns[odbc::kOpen] = "h";
  changed.table = "other";
  s->ReplaceSettings(changed);
  BarSeriesPtr bars = Bars(*s, "GAZP");
  ASSERT_NE(bars, nullptr) << "still the table opened at load";
  EXPECT_EQ(bars->Open[0], 1.7f);
}

// The table name is the only text of ours in SQL: it must be one the driver
// lists, and it is quoted as an identifier.
TEST_F(OdbcSourceTest, TheTableNameMustBeOneTheDriverLists) {
  db_.Exec(
      "CREATE TABLE \"odd \"\"name\"\"\"(tiker TEXT, d TIMESTAMP, o REAL, h REAL, l REAL, c REAL, v REAL)");
  db_.Exec("INSERT INTO \"odd \"\"name\"\"\" VALUES('ODD','2011-03-04',1,2,1,2,4)");
  struct Case {
    const char* table;
    std::vector<std::string> tickers;
  };
  const Case cases[] = {
      {"odd \"name\"", {"ODD"}},
      {"QUOTES", {"GAZP"}},  // the catalogue's spelling is used
      {"quotes\"; DROP TABLE quotes; --", {}},
      {"quotes WHERE 1=0", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    WriteOdbcIni(dir(), db_.ConnectString(), c.table);
    auto s = LoadSource(dir());
    std::vector<std::string> first(s->Tickers().begin(),
                                   s->Tickers().begin() + std::min<std::size_t>(1, s->Tickers().size()));
    EXPECT_EQ(first, c.tickers);
  }
  WriteOdbcIni(dir(), db_.ConnectString(), "odd \"name\"");
  BarSeriesPtr odd = Bars(*LoadSource(dir()), "ODD");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->Volume[0], 2.0f);
  WriteOdbcIni(dir(), db_.ConnectString());
  EXPECT_EQ(LoadSource(dir())->Tickers().size(), std::size(kQuotesRows)) << "quotes was never dropped";
}

}  // namespace
