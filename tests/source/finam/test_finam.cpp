// The Finam source's pure parts: tables, URL filling, code encoding, the
// answer parser, the duplicate guard, the end trim, dictionary look-ups.
#include <gtest/gtest.h>

#include "base/ini_file.h"
#include "plugin_api/date_helpers.h"
#include "plugins/source/finam/core/finam_answer.h"
#include "plugins/source/finam/core/finam_dictionary.h"
#include "plugins/source/finam/core/finam_guard.h"
#include "plugins/source/finam/core/finam_source.h"
#include "plugins/source/finam/core/finam_tables.h"
#include "plugins/source/finam/core/finam_url.h"
#include "plugins/source/webframe/core/answer_lines.h"
#include "tests/support/temp_dir.h"

using namespace finam;

namespace {

// Builds a TDateTime from calendar parts, with the time defaulting to midnight.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDateTime(y, mo, d, h, mi, s);
}

// The spec lists 29 platforms. Market codes are looked up by platform index, and any index past
// the table gives nullopt. Time frames map to the service's period codes; tfHour4 and unknown
// codes have none.
TEST(FinamTables, PlatformsCodesAndPeriods) {
  const sourcecommon::SourceSpec& spec = FinamSpec();
  EXPECT_EQ(spec.name, "FINAM");
  ASSERT_EQ(spec.platforms.size(), 29u);
  EXPECT_EQ(spec.platforms[0], "ММВБ-Top");
  EXPECT_EQ(spec.platforms[8], "Forex");
  EXPECT_EQ(spec.platforms[28], "АДР Архив");
  EXPECT_EQ(spec.timeFrames, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(spec.canListTickers);
  EXPECT_EQ(FinamMarketCode(0), 200);
  EXPECT_EQ(FinamMarketCode(12), -11);
  EXPECT_EQ(FinamMarketCode(28), 39);
  EXPECT_EQ(FinamMarketCode(29), std::nullopt);
  EXPECT_EQ(FinamMarketCode(255), std::nullopt);
  const std::pair<int, std::optional<int>> periods[] = {{tfNone, std::nullopt},
                                                        {tfTiks, 1},
                                                        {tfMin1, 2},
                                                        {tfMin10, 4},
                                                        {tfMin60, 11},
                                                        {tfHour, 7},
                                                        {tfDay, 8},
                                                        {tfWeek, 9},
                                                        {tfMonth, 10},
                                                        {tfHour4, std::nullopt},
                                                        {200, std::nullopt}};
  for (auto [tf, code] : periods) EXPECT_EQ(FinamPeriodCode(tf), code) << tf;
}

// The eleven conversions take market, ticker id, period, start day, month and year, end day, month
// and year, code and date format, in that order. Months count from zero, so 5 March gives
// df=5&mf=2.
const char* kTemplate =
    "http://127.0.0.1:1/export?market=%d&em=%d&p=%d&df=%d&mf=%d&yf=%d&dt=%d&mt=%d&yt=%d"
    "&code=%s&datf=%d";

// Builds the URL for ticker id 83 and code EURUSD and keeps only the part after '?'; gives nullopt
// when no URL is made.
std::optional<std::string> Query(int platform, int tf, TDateTime from, TDateTime to, TDateTime now,
                                 const char* tmpl = kTemplate) {
  FinamUrlRequest r{platform, tf, 83, "EURUSD", from, to};
  std::optional<std::string> url = BuildFinamUrl(tmpl, r, now);
  if (!url) return url;
  return url->substr(url->find('?') + 1);
}

// datf is 5 for bars and 9 for ticks, and a zero end means today (20 April, so dt=20&mt=3). For
// ticks, the start moves to the end's day when now falls between 10:00:00 and 19:00:00 inclusive:
// a 2–6 March chunk asks for 6 March only at noon, but for all of it at 09:00 or 19:00:01.
TEST(BuildFinamUrl, ArgumentsDatesAndTheTickRule) {
  const TDateTime noon = At(2009, 4, 20, 12), evening = At(2009, 4, 20, 20);
  const struct {
    const char* name;
    int platform, tf;
    TDateTime from, to, now;
    std::optional<std::string> query;
  } cases[] = {
      {"forex day", 8, tfDay, At(2009, 3, 5), At(2009, 4, 10), noon,
       "market=5&em=83&p=8&df=5&mf=2&yf=2009&dt=10&mt=3&yt=2009&code=EURUSD&datf=5"},
      {"gts negative market", 12, tfDay, At(2009, 3, 5), At(2009, 4, 10), noon,
       "market=-11&em=83&p=8&df=5&mf=2&yf=2009&dt=10&mt=3&yt=2009&code=EURUSD&datf=5"},
      {"min60", 8, tfMin60, At(2009, 3, 5), At(2009, 4, 10), noon,
       "market=5&em=83&p=11&df=5&mf=2&yf=2009&dt=10&mt=3&yt=2009&code=EURUSD&datf=5"},
      {"hour", 8, tfHour, At(2009, 3, 5), At(2009, 4, 10), noon,
       "market=5&em=83&p=7&df=5&mf=2&yf=2009&dt=10&mt=3&yt=2009&code=EURUSD&datf=5"},
      {"open end is today", 8, tfDay, At(2009, 3, 5), 0, noon,
       "market=5&em=83&p=8&df=5&mf=2&yf=2009&dt=20&mt=3&yt=2009&code=EURUSD&datf=5"},
      {"ticks at noon: today only", 8, tfTiks, At(2009, 3, 5), 0, noon,
       "market=5&em=83&p=1&df=20&mf=3&yf=2009&dt=20&mt=3&yt=2009&code=EURUSD&datf=9"},
      {"ticks at 20:00: from to today", 8, tfTiks, At(2009, 3, 5), 0, evening,
       "market=5&em=83&p=1&df=5&mf=2&yf=2009&dt=20&mt=3&yt=2009&code=EURUSD&datf=9"},
      {"tick chunk at noon: its last day", 8, tfTiks, At(2009, 3, 2), At(2009, 3, 6), noon,
       "market=5&em=83&p=1&df=6&mf=2&yf=2009&dt=6&mt=2&yt=2009&code=EURUSD&datf=9"},
      {"tick chunk at 09:00: whole", 8, tfTiks, At(2009, 3, 2), At(2009, 3, 6), At(2009, 4, 20, 9),
       "market=5&em=83&p=1&df=2&mf=2&yf=2009&dt=6&mt=2&yt=2009&code=EURUSD&datf=9"},
      {"10:00:00 is inside", 8, tfTiks, At(2009, 3, 2), At(2009, 3, 6), At(2009, 4, 20, 10),
       "market=5&em=83&p=1&df=6&mf=2&yf=2009&dt=6&mt=2&yt=2009&code=EURUSD&datf=9"},
      {"19:00:00 is inside", 8, tfTiks, At(2009, 3, 2), At(2009, 3, 6), At(2009, 4, 20, 19),
       "market=5&em=83&p=1&df=6&mf=2&yf=2009&dt=6&mt=2&yt=2009&code=EURUSD&datf=9"},
      {"19:00:01 is outside", 8, tfTiks, At(2009, 3, 2), At(2009, 3, 6), At(2009, 4, 20, 19, 0, 1),
       "market=5&em=83&p=1&df=2&mf=2&yf=2009&dt=6&mt=2&yt=2009&code=EURUSD&datf=9"},
      {"no start", 8, tfDay, 0, At(2009, 4, 10), noon, std::nullopt},
      {"platform past the table", 29, tfDay, At(2009, 3, 5), 0, noon, std::nullopt},
      {"platform not found", 255, tfDay, At(2009, 3, 5), 0, noon, std::nullopt},
      {"no time frame", 8, tfNone, At(2009, 3, 5), 0, noon, std::nullopt},
      {"4 hours not offered", 8, tfHour4, At(2009, 3, 5), 0, noon, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Query(c.platform, c.tf, c.from, c.to, c.now), c.query) << c.name;
}

// A template is used only if its conversions are exactly the expected sequence; a %n, a wrong type
// in first place, an extra conversion or a positional argument each give nullopt.
TEST(BuildFinamUrl, TemplateThatDoesNotFitGivesNoUrl) {
  const TDateTime noon = At(2009, 4, 20, 12);
  EXPECT_EQ(Query(8, tfDay, At(2009, 3, 5), 0, noon, "http://h/?%d%n"), std::nullopt);
  EXPECT_EQ(Query(8, tfDay, At(2009, 3, 5), 0, noon, "http://h/?%s"), std::nullopt);
  EXPECT_EQ(Query(8, tfDay, At(2009, 3, 5), 0, noon, "http://h/?%d%d%d%d%d%d%d%d%d%s%d%s"), std::nullopt);
  EXPECT_EQ(Query(8, tfDay, At(2009, 3, 5), 0, noon, "http://h/?em=%2$d"), std::nullopt);
}

// Spaces become '+'. Ampersand, plus, hash, '=', '?', '/', control bytes and non-ASCII bytes are
// percent-encoded in upper-case hex. A '%' before '=' becomes %25, while "%5E1" passes unchanged,
// and ".." is encoded even though single dots stay.
TEST(EncodeCode, BlanksPlusAmpersandHashAndNonAscii) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"A B&C+", "A+B%26C%2B"},
      {"Ж", "%D0%96"},
      {"\xC6", "%D0%96"},  // CP1251 text is taken to UTF-8 first
      {"a#b", "a%23b"},
      {"a\tb\x7F", "a%09b%7F"},
      {"x.-%=?/", "x.-%25%3D%3F%2F"},  // nothing in a code can change the path or the query
      {"..", "%2E%2E"},
      {"%5E1", "%5E1"},
      {"SBER03", "SBER03"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeCode(c.in), c.out) << c.in;
}

// Splits the answer text into lines, then parses them with the given options.
std::optional<std::vector<sourcecommon::Bar>> Parse(const std::string& text, FinamAnswerOptions o = {}) {
  return ParseFinamAnswer(webframe::SplitAnswerText(text), o);
}

// Seven columns with CRLF line endings; a header on its own parses to no bars.
const char* kHeader = "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>\r\n";

// Dates are day/month/two-digit year. A bar answer has no open-interest column, so openInt stays
// 0.
TEST(ParseFinamAnswer, BarsInLineOrder) {
  auto bars = Parse(std::string(kHeader) +
                    "05/03/09,00:00:00,101.5,103.2,100.1,102.7,12345\r\n"
                    "06/03/09,10:30:15,102.7,104.0,101.9,103.5,98765\r\n");
  ASSERT_TRUE(bars);
  ASSERT_EQ(bars->size(), 2u);
  EXPECT_EQ((*bars)[0].date, At(2009, 3, 5));
  EXPECT_EQ((*bars)[0].open, 101.5f);
  EXPECT_EQ((*bars)[0].high, 103.2f);
  EXPECT_EQ((*bars)[0].low, 100.1f);
  EXPECT_EQ((*bars)[0].close, 102.7f);
  EXPECT_EQ((*bars)[0].volume, 12345.0f);
  EXPECT_EQ((*bars)[0].openInt, 0.0f);
  EXPECT_EQ((*bars)[1].date, At(2009, 3, 6, 10, 30, 15));
}

// With ticks set, the single LAST price is copied into the bar's prices and VOL becomes the
// volume.
TEST(ParseFinamAnswer, TicksFillAllFourPrices) {
  FinamAnswerOptions o;
  o.ticks = true;
  auto bars = Parse("<DATE>,<TIME>,<LAST>,<VOL>\n06/03/09,10:30:01,103.50,200\n", o);
  ASSERT_TRUE(bars);
  ASSERT_EQ(bars->size(), 1u);
  const sourcecommon::Bar& b = (*bars)[0];
  EXPECT_EQ(b.date, At(2009, 3, 6, 10, 30, 1));
  EXPECT_EQ(b.open, 103.5f);
  EXPECT_EQ(b.close, 103.5f);
  EXPECT_EQ(b.low, 103.5f);
  EXPECT_EQ(b.volume, 200.0f);
}

// Two-digit years up to 49 map to 20xx and those from 50 map to 19xx, while four-digit years are
// taken as written. A bad date or time, a missing field or 30/12/1899 fails the whole answer, but
// extra fields are ignored. An empty text fails, while a header alone gives an empty list.
TEST(ParseFinamAnswer, YearsFailuresAndEmptyAnswers) {
  const struct {
    const char* line;
    std::optional<TDateTime> date;  // nullopt: the whole answer fails
  } cases[] = {
      {"05/03/49,00:00:00,1,1,1,1,1", At(2049, 3, 5)},
      {"05/03/50,00:00:00,1,1,1,1,1", At(1950, 3, 5)},
      {"05/03/51,00:00:00,1,1,1,1,1", At(1951, 3, 5)},
      {"05/03/2009,00:00:00,1,1,1,1,1", At(2009, 3, 5)},
      {"05/03/0001,00:00:00,1,1,1,1,1", At(1, 3, 5)},  // four digits: never 2001
      {"05/03/0049,00:00:00,1,1,1,1,1", At(49, 3, 5)},
      {"05/03/09,00:00:00,1,1,1,1,1,extra", At(2009, 3, 5)},
      {"31/02/09,00:00:00,1,1,1,1,1", std::nullopt},
      {"05/03/09,25:00:00,1,1,1,1,1", std::nullopt},
      {"05/03/09,10:30,1,1,1,1,1", std::nullopt},
      {"ab/03/09,00:00:00,1,1,1,1,1", std::nullopt},
      {"05/03/09,00:00:00,1,1,1,1", std::nullopt},      // no volume
      {"30/12/1899,00:00:00,1,1,1,1,1", std::nullopt},  // the date that means "none"
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto bars = Parse(std::string(kHeader) + c.line + "\n");
    if (!c.date) {
      EXPECT_FALSE(bars) << c.line;
      continue;
    }
    ASSERT_TRUE(bars && bars->size() == 1) << c.line;
    EXPECT_EQ((*bars)[0].date, *c.date) << c.line;
  }
  EXPECT_FALSE(Parse(""));
  auto header = Parse(kHeader);
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->empty());
}

// With divide on, a decimal point goes volTrunc digits from the right of the volume text: 12345
// with 2 gives 123.45, and with 7 gives .12345. A count of zero or less puts the point at the end.
TEST(ParseFinamAnswer, VolumeOfListedTickersGetsAPoint) {
  const std::string text = std::string(kHeader) + "05/03/09,00:00:00,1,1,1,1,12345\n";
  const struct {
    bool divide;
    int volTrunc;
    float volume;
  } cases[] = {{true, 2, 123.45f}, {true, 0, 12345.0f}, {false, 2, 12345.0f}, {true, 7, 0.12345f}};
  for (const auto& c : cases) {
    auto bars = Parse(text, FinamAnswerOptions{false, c.divide, c.volTrunc});
    ASSERT_TRUE(bars);
    EXPECT_FLOAT_EQ((*bars)[0].volume, c.volume) << c.divide << " " << c.volTrunc;
  }
  EXPECT_EQ(PlaceVolumePoint("12345", 2), "123.45");
  EXPECT_EQ(PlaceVolumePoint("12345", 0), "12345.");
  EXPECT_EQ(PlaceVolumePoint("12", 2), ".12");
  EXPECT_EQ(PlaceVolumePoint("12", -3), "12.");
  // The ticker must match a whole comma-separated item, with blanks around items ignored and only
  // Latin letters compared without case.
  EXPECT_TRUE(IsDivTicker("GAZP, sber,LKOH", "SBER"));
  EXPECT_FALSE(IsDivTicker("GAZP,SBER", "SBERP"));
  EXPECT_FALSE(IsDivTicker("сбер", "СБЕР"));  // only A to Z ignore case here
}

TEST(DuplicateGuard, ChecksumAndSum) {
  EXPECT_EQ(UrlChecksum("?123456789"), 0x4B37);        // the CRC-16/MODBUS check value
  EXPECT_EQ(UrlChecksum("http://h/?code=Ж"), 0x8B14);  // bytes of 0x80 and up widen signed
  EXPECT_EQ(UrlChecksum(""), 0xFFFF);
  EXPECT_DOUBLE_EQ(DataSum({sourcecommon::Bar{}}), 6.0);
  EXPECT_DOUBLE_EQ(DataSum({sourcecommon::Bar{1, 1, 1, 1, 1, 1, 99}}), 3.0);  // OpenInt takes no part
  // The log line carries the two url values and the two data values separated by tabs, prints the
  // data with six decimals, and ends with the URL and a newline.
  EXPECT_EQ(GuardLogLine(1, 2, 0.5, 0.25, "http://u"),
            "xx ks_url=1\t crc_url=2\t ks_data=0.500000\t crc_data=0.250000\t url=http://u\n");
}

// Check refuses a result only when its data matches a result already seen for a different URL. A
// repeat of the same URL, an empty result or new data all pass, and a refusal fills the log line.
TEST(DuplicateGuard, DropsARepeatForAnotherUrlOnly) {
  const std::vector<sourcecommon::Bar> same = {{At(2009, 3, 5), 1, 2, 3, 4, 5, 0}};
  const std::vector<sourcecommon::Bar> other = {{At(2009, 3, 6), 1, 2, 3, 4, 5, 0}};
  DuplicateGuard g;
  std::string line;
  EXPECT_TRUE(g.Check("http://h/?code=A", same, &line));
  EXPECT_FALSE(g.Check("http://h/?code=B", same, &line));
  EXPECT_EQ(line.rfind("xx ks_url=", 0), 0u);
  EXPECT_NE(line.find("url=http://h/?code=B\n"), std::string::npos);
  EXPECT_TRUE(g.Check("http://h/?code=A", same, &line));  // the same request again
  EXPECT_TRUE(g.Check("http://h/?code=B", other, &line));
  EXPECT_TRUE(g.Check("http://h/?code=C", {}, &line));  // nothing to compare
  EXPECT_FALSE(g.Check("http://h/?code=D", other, &line));
}

// TrimAfter drops bars dated later than the given end. With the end at 10 April plus 0.9999 day
// (about 23:59:51), the 23:59:00 bar stays and the 23:59:55 bar goes.
TEST(TrimAfter, CutsBarsLaterThanTheEnd) {
  std::vector<sourcecommon::Bar> bars;
  for (TDateTime d :
       {At(2009, 4, 9), At(2009, 4, 10, 23, 59, 0), At(2009, 4, 10, 23, 59, 55), At(2009, 4, 11)})
    bars.push_back(sourcecommon::Bar{d});
  TrimAfter(bars, At(2009, 4, 10) + 0.9999);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[1].date, At(2009, 4, 10, 23, 59, 0));
}

// Find first looks the text up as a key in the platform's section and keeps the caller's spelling.
// Failing that, it compares names without case, Cyrillic included, and returns that entry's key,
// with NameMatch choosing the first or last of equal names. An entry without a comma has an id but
// no name, and a name from another section or an unknown platform gives nullopt.
TEST(DictionaryIndex, ByKeyElseByNameFirstOrLast) {
  IniFile dat;
  dat.setText(
      "[Forex]\r\nEURUSD=83,Euro\r\nNOCOMMA=77\r\n"
      "[ММВБ Акции]\r\nABCD=3,Альфа,extra\r\nXYZ=4,Двойник\r\nXYZ2=5,двойник\r\n");
  const DictionaryIndex index(dat);
  auto key = index.Find("Forex", "eurusd", NameMatch::First);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->code, "eurusd");  // found as a key: the code stays as given
  EXPECT_EQ(key->id, 83);
  EXPECT_EQ(key->name, "Euro");
  auto byName = index.Find("ММВБ Акции", "альфа", NameMatch::First);
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->code, "ABCD");
  EXPECT_EQ(byName->id, 3);
  EXPECT_EQ(byName->name, "Альфа");
  EXPECT_EQ(index.Find("ММВБ Акции", "ДВОЙНИК", NameMatch::First)->code, "XYZ");
  EXPECT_EQ(index.Find("ММВБ Акции", "ДВОЙНИК", NameMatch::Last)->code, "XYZ2");
  auto bare = index.Find("Forex", "NOCOMMA", NameMatch::First);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->id, 77);
  EXPECT_EQ(bare->name, std::nullopt);
  EXPECT_FALSE(index.Find("Forex", "Альфа", NameMatch::First));
  EXPECT_FALSE(index.Find("Товары", "EURUSD", NameMatch::First));
}

// The source reads its dictionary file straight into the index: the same
// look-ups as through the settings reader, whatever the file holds.
TEST(DictionaryIndex, AFileReadDirectlyIndexesAsThroughTheIniReader) {
  // The file mixes a line before any section, padded keys, a comment, a keyless line, a repeated
  // key, a section name that differs only in case, an empty key and an empty section, so both
  // readers must agree on every look-up.
  TempDir dir;
  const std::string path = dir.file("finam.dat");
  WriteFileBytes(path,
                 "ORPHAN=1,Before any section\r\n"
                 "\xEF\xBB\xBF[Forex]\r\n"
                 "  EURUSD = 83,Euro  \r\n"
                 "; a comment=1,Comment\r\n"
                 "no key here\r\n"
                 "\r\n"
                 "EURUSD=84,Second\r\n"
                 "[\xCC\xCC\xC2\xC1 \xC0\xEA\xF6\xE8\xE8]\n"  // CP1251 "ММВБ Акции"
                 "SBER=3,\xD1\xE1\xE5\xF0\xE1\xE0\xED\xEA\n"  // CP1251 "Сбербанк"
                 "[forex]\n"
                 "GBPUSD=85,Pound\n"
                 "=86,No code\n"
                 "[]\n"
                 "EMPTY=9,Empty section\n");
  const DictionaryIndex direct(path);
  const IniFile dat(path);
  const DictionaryIndex throughIni(dat);
  for (const char* platform : {"Forex", "FOREX", "ММВБ Акции", "", "Товары"}) {
    SCOPED_TRACE(platform);
    EXPECT_EQ(direct.Codes(platform), throughIni.Codes(platform));
    for (const char* code : {"EURUSD", "eurusd", "GBPUSD", "SBER", "сбербанк", "EMPTY", "ORPHAN", "second",
                             "Pound", "No code", "; a comment"}) {
      for (NameMatch pick : {NameMatch::First, NameMatch::Last}) {
        const auto a = direct.Find(platform, code, pick), b = throughIni.Find(platform, code, pick);
        ASSERT_EQ(a.has_value(), b.has_value()) << code;
        if (a) {
          EXPECT_TRUE(a->code == b->code && a->id == b->id && a->name == b->name) << code;
        }
      }
    }
  }
  // Codes keeps duplicates in file order and merges the [forex] section into Forex, giving EURUSD
  // twice and then GBPUSD.
  EXPECT_EQ(direct.Codes("Forex"), (std::vector<std::string>{"EURUSD", "EURUSD", "GBPUSD"}));
  // A lower-case UTF-8 query finds the name that the file stores in CP1251.
  EXPECT_EQ(direct.Find("ММВБ Акции", "сбербанк", NameMatch::First)->code, "SBER");
  // A missing file gives an empty index rather than an error.
  EXPECT_FALSE(DictionaryIndex(dir.file("missing.dat")).Find("Forex", "EURUSD", NameMatch::First));
}

}  // namespace
