// The Yahoo Finance source: the history and quote requests, the quote merge,
// aliases, [History], and the two-page settings form.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableWidget>

#include "base/ini_file.h"
#include "plugin_api/date_helpers.h"
#include "plugins/source/yahoo/core/yahoo_source.h"
#include "plugins/source/yahoo/ui/yahoo_config_form.h"
#include "tests/source/webframe/vendor_rig.h"

namespace {

using yahoo::YahooSource;

TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// The history comes newest first, with an Adj Close column after Volume.
const char* kHistory =
    "Date,Open,High,Low,Close,Volume,Adj Close\n2010-01-06,1.30,1.40,1.20,1.35,3000,1.35\n"
    "2010-01-05,1.20,1.30,1.10,1.25,2000,1.25\n2010-01-04,1.10,1.20,1.00,1.15,1000,1.15\n";

// A quote for 7 January, one day after the history's newest bar, so merging it appends a bar.
const char* kQuote = "\"ABC\",\"1/7/2010\",1.31,1.45,1.19,1.40,3500\n";

std::vector<TDateTime> Dates(const webframe::ParsedBars& bars) {
  std::vector<TDateTime> out;
  for (const sourcecommon::Bar& b : *bars) out.push_back(b.date);
  return out;
}

// The parser turns newest-first lines into ascending dates. A line fails on five fields, an
// impossible date such as 30 February, or slashes in the date. Fields past the seventh are
// accepted.
TEST(YahooAnswer, NewestFirstComesOutAscendingAndBadLinesFail) {
  webframe::ParsedBars bars = yahoo::ParseYahooAnswer(webframe::SplitAnswerText(kHistory));
  ASSERT_TRUE(bars);
  EXPECT_EQ(Dates(bars), (std::vector<TDateTime>{Day(2010, 1, 4), Day(2010, 1, 5), Day(2010, 1, 6)}));
  EXPECT_EQ(bars->back().close, 1.35f);
  EXPECT_EQ(bars->back().volume, 3000.0f);
  for (const char* line : {"2010-01-04,1,2,3,4", "2010-02-30,1,2,3,4,5", "2010/01/04,1,2,3,4,5"})
    EXPECT_FALSE(yahoo::ParseYahooAnswer(webframe::SplitAnswerText(std::string("h\n") + line))) << line;
  EXPECT_TRUE(yahoo::ParseYahooAnswer(webframe::SplitAnswerText("h\n2010-01-04,1,2,3,4,5,6,7")));
}

// A quote dated on the last bar replaces that bar's prices but keeps its openInt of 7. A later
// date is appended with openInt 0. An earlier date, a quote missing its volume field and an
// invalid date such as 13/45 are all ignored.
TEST(YahooQuote, ReplacesAppendsOrIsIgnored) {
  const struct {
    const char* quote;
    std::vector<TDateTime> dates;
    float lastClose;
    float lastOpenInt;
  } cases[] = {
      {"\"ABC.X\",\"1/6/2010\",1.31,1.45,1.19,1.40,3500", {Day(2010, 1, 5), Day(2010, 1, 6)}, 1.40f, 7},
      {"\"ABC.X\",\"1/7/2010\",1.31,1.45,1.19,1.40,3500",
       {Day(2010, 1, 5), Day(2010, 1, 6), Day(2010, 1, 7)},
       1.40f,
       0},
      {"\"ABC.X\",\"1/5/2010\",1.31,1.45,1.19,1.40,3500", {Day(2010, 1, 5), Day(2010, 1, 6)}, 1.35f, 7},
      {"\"ABC.X\",\"1/7/2010\",1.31,1.45,1.19,1.40", {Day(2010, 1, 5), Day(2010, 1, 6)}, 1.35f, 7},
      {"\"ABC.X\",\"13/45/2010\",1.31,1.45,1.19,1.40,3500", {Day(2010, 1, 5), Day(2010, 1, 6)}, 1.35f, 7},
  };
  for (const auto& c : cases) {
    webframe::ParsedBars bars = std::vector<sourcecommon::Bar>{{Day(2010, 1, 5), 1, 1, 1, 1.25f, 1, 3},
                                                               {Day(2010, 1, 6), 1, 1, 1, 1.35f, 1, 7}};
    yahoo::MergeQuote(webframe::SplitAnswerText(c.quote), bars);
    EXPECT_EQ(Dates(bars), c.dates) << c.quote;
    EXPECT_EQ(bars->back().close, c.lastClose) << c.quote;
    EXPECT_EQ(bars->back().openInt, c.lastOpenInt) << c.quote;
  }
  // With no bars or an empty list, the quote alone becomes the single bar. Its unquoted fields
  // show that quotes around the fields are optional.
  for (webframe::ParsedBars none :
       {webframe::ParsedBars{}, webframe::ParsedBars{std::vector<sourcecommon::Bar>{}}}) {
    yahoo::MergeQuote(webframe::SplitAnswerText("s,1/7/2010,1,2,3,4,5"), none);
    EXPECT_EQ(Dates(none), std::vector<TDateTime>{Day(2010, 1, 7)});
  }
}

// url1 takes the symbol and six date numbers. url2 is left empty when quotePath is null. The clock
// stands at noon on 7 January 2010.
std::unique_ptr<YahooSource> LoadYahoo(VendorRig& rig, const std::string& rest = "",
                                       const char* quotePath = "/q?s=%s") {
  return rig.Load<YahooSource>("yahoo.ini",
                               "[main]\nurl1=" + rig.srv.url("/h?s=%s&a=%d&b=%d&c=%d&d=%d&e=%d&f=%d&g=d") +
                                   "\nurl2=" + (quotePath ? rig.srv.url(quotePath) : "") + "\n" + rest,
                               Day(2010, 1, 7) + 0.5);
}

class YahooSourceTest : public ::testing::Test {
 protected:
  std::unique_ptr<YahooSource> Load(const std::string& rest = "", const char* quotePath = "/q?s=%s") {
    return LoadYahoo(rig, rest, quotePath);
  }
  void Serve(std::string history) {
    rig.srv.serve("/h", std::move(history));
    rig.srv.serve("/q", kQuote);
  }
  VendorRig rig;
};

TEST_F(YahooSourceTest, APeriodSendsOneRequestAndUpToTodayTwo) {
  Serve(kHistory);
  auto s = Load();
  // The period is 15 January to 2 March 2010. Months are sent zero-based, so the target has a=0,
  // b=15, c=2010 and d=2, e=2, f=2010. Only this bounded request skips the quote.
  BarSeriesPtr period = rig.GetBars(*s, "ABC", Day(2010, 1, 15), Day(2010, 3, 2));
  ASSERT_TRUE(HasBars(period.get()));
  EXPECT_EQ(period->Count, 3);
  // With no end date, the end is the clock's day, 7 January (d=0, e=7), and the quote request
  // follows the history request.
  BarSeriesPtr upToToday = rig.GetBars(*s, "ABC", Day(2010, 1, 4));
  ASSERT_TRUE(HasBars(upToToday.get()));
  EXPECT_EQ(upToToday->Count, 4);  // the quote of 7 January appended
  EXPECT_EQ(rig.Targets(),
            (std::vector<std::string>{"/h?s=ABC&a=0&b=15&c=2010&d=2&e=2&f=2010&g=d",
                                      "/h?s=ABC&a=0&b=4&c=2010&d=0&e=7&f=2010&g=d", "/q?s=ABC"}));
}

// The quote is requested once in every case. When the history gives no bars (only a header, or an
// unparseable line), the quote's single bar stands in. A failed history request still gives null,
// and a failed quote leaves the three history bars.
TEST(YahooSource, TheQuoteStandsInWhereTheHistoryHasNoBars) {
  const struct {
    const char* label;
    std::function<void(VendorRig&)> serve;
    int bars;  // -1: null
  } cases[] = {
      {"history fails", [](VendorRig& r) { r.srv.on("/h", [](const StubRequest&) { return Status(404); }); },
       -1},
      {"header only", [](VendorRig& r) { r.srv.serve("/h", "Date,Open\n"); }, 1},
      {"bad history line", [](VendorRig& r) { r.srv.serve("/h", "Date,Open\n2010-01-06,1\n"); }, 1},
      {"quote fails",
       [](VendorRig& r) {
         r.srv.serve("/h", kHistory);
         r.srv.on("/q", [](const StubRequest&) { return Status(500); });
       },
       3},
  };
  for (const auto& c : cases) {
    // Each case gets its own rig, so handlers and request counts don't carry over from one case to
    // the next.
    VendorRig own;
    own.srv.serve("/q", kQuote);
    c.serve(own);
    auto s = LoadYahoo(own);
    BarSeriesPtr bars = own.GetBars(*s, "ABC", Day(2010, 1, 4));
    EXPECT_EQ(bars ? bars->Count : -1, c.bars) << c.label;
    EXPECT_EQ(own.srv.requestCount("/q"), 1u) << c.label;
  }
}

TEST_F(YahooSourceTest, NoQuoteTemplateGivesTheHistoryAlone) {
  Serve(kHistory);
  // With url2 empty, no quote request is made at all, leaving the three history bars and one
  // request.
  auto s = Load("", nullptr);
  BarSeriesPtr bars = rig.GetBars(*s, "ABC", Day(2010, 1, 4));
  ASSERT_TRUE(HasBars(bars.get()));
  EXPECT_EQ(bars->Count, 3);
  EXPECT_EQ(rig.srv.requestCount(), 1u);
}

TEST_F(YahooSourceTest, AnAliasNamesTheSymbolButNotTheFile) {
  Serve(kHistory);
  // The lower-case alias key abc still matches ticker ABC. The empty alias IBM= counts as no
  // alias. not_deltemp=1 is set before the .tmp file is checked.
  auto s = Load("not_deltemp=1\n[alt_tickers]\nabc=ABC.X\nIBM=\n[History]\nIBM=International\nMSFT=\n");
  BarSeriesPtr bars = rig.GetBars(*s, "ABC", Day(2010, 1, 4));
  EXPECT_EQ(rig.Targets(),
            (std::vector<std::string>{"/h?s=ABC.X&a=0&b=4&c=2010&d=0&e=7&f=2010&g=d", "/q?s=ABC.X"}));
  // The file left behind is named after the ticker and holds the quote.
  EXPECT_EQ(ReadFileBytes(rig.listDir + "/ABC.tmp"), kQuote);
  BarSeriesPtr ibm = rig.GetBars(*s, "IBM", Day(2010, 1, 4), Day(2010, 1, 6));
  EXPECT_EQ(rig.Targets().back(), "/h?s=IBM&a=0&b=4&c=2010&d=0&e=6&f=2010&g=d");  // an empty alias is none
  // ABC has only an alias and answers with it. IBM's empty alias falls through to its [History]
  // name. MSFT's empty [History] value gives an empty string. An unknown ticker gives itself.
  EXPECT_EQ(rig.TickerInfo(*s, "ABC"), "ABC.X");
  EXPECT_EQ(rig.TickerInfo(*s, "IBM"), "International");
  EXPECT_EQ(rig.TickerInfo(*s, "MSFT"), "");
  EXPECT_EQ(rig.TickerInfo(*s, "GOOG"), "GOOG");
}

TEST_F(YahooSourceTest, ASymbolHoldingEqualsSignsIsUsedAndSavedWhole) {
  Serve(kHistory);
  // Alias values holding '=' are kept whole, so only the first '=' separates the key. The symbol
  // is then encoded, EURUSD=X becoming EURUSD%3DX. The lower-case "gold" finds GOLD.
  auto s = Load("[alt_tickers]\nEURUSD=EURUSD=X\nGOLD=GC=F\n[History]\nгазп=Газпром\n");
  EXPECT_TRUE(rig.GetBars(*s, "EURUSD", Day(2010, 1, 4), Day(2010, 1, 6)));
  EXPECT_TRUE(rig.GetBars(*s, "gold", Day(2010, 1, 4), Day(2010, 1, 6)));
  EXPECT_EQ(rig.Targets(), (std::vector<std::string>{"/h?s=EURUSD%3DX&a=0&b=4&c=2010&d=0&e=6&f=2010&g=d",
                                                     "/h?s=GC%3DF&a=0&b=4&c=2010&d=0&e=6&f=2010&g=d"}));
  EXPECT_EQ(rig.TickerInfo(*s, "GOLD"), "GC=F");
  // [History] keys match as the alias keys do, Cyrillic letters included.
  EXPECT_EQ(rig.TickerInfo(*s, "ГАЗП"), "Газпром");
  yahoo::SettingsForm form(*s);
  ASSERT_EQ(form.aliasTable->rowCount(), 2);
  EXPECT_EQ(form.aliasTable->item(1, 1)->text(), "GC=F");
  // Saving the form must write both aliases back unchanged, to the source and to yahoo.ini.
  form.OkClick();
  EXPECT_EQ(*s->Aliases(), (webframe::AliasTable{{"EURUSD", "EURUSD=X"}, {"GOLD", "GC=F"}}));
  EXPECT_EQ(IniFile(rig.base.file("yahoo.ini")).ReadString("alt_tickers", "GOLD", ""), "GC=F");
}

TEST_F(YahooSourceTest, TheFormSavesBothUrlsAndTheAliasRowsWithASymbol) {
  auto s = Load("[alt_tickers]\nabc=ABC.X\n[History]\nKEEP=1\n");
  yahoo::SettingsForm form(*s);
  EXPECT_EQ(form.url2Edit->text().toStdString(), rig.srv.url("/q?s=%s"));
  ASSERT_EQ(form.aliasTable->rowCount(), 1);
  EXPECT_EQ(form.aliasTable->item(0, 1)->text(), "ABC.X");
  form.url1Edit->setText("http://h/1?s=%s");
  form.url2Edit->setText("http://h/2?s=%s");
  // Two rows are added; the DROP row has an empty symbol and must not be saved.
  for (auto [ticker, symbol] : {std::pair{"IBM", "IBM.N"}, std::pair{"DROP", ""}}) {
    form.AddAliasClick();
    const int row = form.aliasTable->rowCount() - 1;
    form.aliasTable->setItem(row, 0, new QTableWidgetItem(ticker));
    form.aliasTable->setItem(row, 1, new QTableWidgetItem(symbol));
  }
  form.OkClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // OkClick stores both edited URLs and the non-empty alias rows. It keeps the [History] section
  // as it was and writes no plain url key into [main].
  EXPECT_EQ(s->Frame()->urls, (std::vector<std::string>{"http://h/1?s=%s", "http://h/2?s=%s"}));
  EXPECT_EQ(*s->Aliases(), (webframe::AliasTable{{"abc", "ABC.X"}, {"IBM", "IBM.N"}}));
  IniFile ini(rig.base.file("yahoo.ini"));
  EXPECT_EQ(ini.ReadString("main", "url2", ""), "http://h/2?s=%s");
  EXPECT_EQ(ini.ReadSection("alt_tickers"), (std::vector<std::string>{"abc", "IBM"}));
  EXPECT_EQ(ini.ReadString("History", "KEEP", ""), "1");
  EXPECT_FALSE(ini.ValueExists("main", "url"));
}

}  // namespace
