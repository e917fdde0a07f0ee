// The vendor's ticker script into "finam.dat": the parser, the dictionary
// writer, the listing the dialogs show, and what the settings dialogs save.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/ini_file.h"
#include "base/secret.h"
#include "plugins/source/finam/core/finam_dictionary.h"
#include "plugins/source/finam/core/finam_script.h"
#include "plugins/source/finam/core/finam_settings.h"
#include "plugins/source/finam/core/finam_tables.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using namespace finam;

namespace {

using Outcome = FinamDictionary::Outcome;
using Sections = std::map<std::string, std::string>;  // platform -> its lines

const char* kGood =
    "var aEmitentIds = [3,83,16842];\n"
    "var aEmitentNames = ['Альфа','Euro','Top one'];\n"
    "var aEmitentCodes = ['ABCD','EURUSD','TOP1'];\n"
    "var aEmitentMarkets = [1,5,200];\n";

// The whole dictionary: every market of the table in order, with the lines
// given for some of them and the others empty.
std::string Dictionary(const Sections& lines) {
  // Each section header is written even when the market has no lines, so an expected text lists
  // every market of the table in table order with CR LF line ends.
  std::string text;
  for (int m = 0; m < kFinamMarketCount; ++m) {
    const std::string platform = FinamMarkets()[m].platform;
    text += "[" + platform + "]\r\n";
    auto it = lines.find(platform);
    if (it != lines.end()) text += it->second;
  }
  return text;
}

// Builds the four script lines in the order the parser reads them: ids, names, codes, markets. The
// names and codes arguments must bring their own quotes.
std::string Script(const std::string& ids, const std::string& names, const std::string& codes,
                   const std::string& markets) {
  return "var aEmitentIds = [" + ids + "];\nvar aEmitentNames = [" + names + "];\nvar aEmitentCodes = [" +
         codes + "];\nvar aEmitentMarkets = [" + markets + "];\n";
}

// A case that does not parse stops after the parse check, so its outcome and lines are never
// compared. The lines are compared only when the outcome is Built.
struct ScriptCase {
  const char* what;
  std::string script;
  bool parses;
  Outcome outcome;
  Sections lines;  // of a built dictionary
};

class ScriptTable : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptTable, GivesTheDictionaryOrTheFailure) {
  const ScriptCase& c = GetParam();
  std::optional<FinamScript> script = ParseFinamScript(c.script);
  ASSERT_EQ(script.has_value(), c.parses);
  if (!script) return;
  FinamDictionary d = BuildFinamDictionary(*script);
  EXPECT_EQ(d.outcome, c.outcome);
  // NoEntry and ConversionError results carry no text to check.
  if (c.outcome == Outcome::Built) {
    EXPECT_EQ(d.text, Dictionary(c.lines));
  }
}

// Markets 1, 5 and 200 map to the shares, Forex and Top platforms, and a line is written as
// CODE=id,name.
const ScriptCase kScripts[] = {
    {"good script: Top first, then the shares, Forex further down",
     kGood,
     true,
     Outcome::Built,
     {{"ММВБ-Top", "TOP1=16842,Top one\r\n"},
      {"ММВБ Акции", "ABCD=3,Альфа\r\n"},
      {"Forex", "EURUSD=83,Euro\r\n"}}},
    {"two of one market keep script order",
     Script("1,2,3", "'a','b','c'", "'A','B','C'", "1,1,200"),
     true,
     Outcome::Built,
     {{"ММВБ-Top", "C=3,c\r\n"}, {"ММВБ Акции", "A=1,a\r\nB=2,b\r\n"}}},
    {"CR LF line ends and blanks in the numbers",
     "var a = [ 3 , 83 ];\r\nvar b = ['x','y'];\r\nvar c = ['X','Y'];\r\nvar d = [ 1, 5 ];\r\n",
     true,
     Outcome::Built,
     {{"ММВБ Акции", "X=3,x\r\n"}, {"Forex", "Y=83,y\r\n"}}},
    {"a name with a comma is written as it stands",
     Script("7", "'Сбербанк, ао'", "'SBER'", "1"),
     true,
     Outcome::Built,
     {{"ММВБ Акции", "SBER=7,Сбербанк, ао\r\n"}}},
    {"texts are not unescaped",
     Script("7", "'O\\'Neil'", "'ON'", "1"),
     true,
     Outcome::Built,
     {{"ММВБ Акции", "ON=7,O\\'Neil\r\n"}}},
    {"the negative market code of the table",
     Script("9", "'gts'", "'GTS1'", "-11"),
     true,
     Outcome::Built,
     {{"РТС-GTS", "GTS1=9,gts\r\n"}}},
    {"an unknown market is left out, the rest stays",
     Script("1,2", "'a','b'", "'A','B'", "999,5"),
     true,
     Outcome::Built,
     {{"Forex", "B=2,b\r\n"}}},
    {"lists longer than the ids: the extra elements are never read",
     Script("1", "'a','b'", "'A','B'", "1,x"),
     true,
     Outcome::Built,
     {{"ММВБ Акции", "A=1,a\r\n"}}},
    {"only unknown markets: no entry",
     Script("1,2", "'a','b'", "'A','B'", "999,0"),
     true,
     Outcome::NoEntry,
     {}},
    {"an empty script: no entry", "", true, Outcome::NoEntry, {}},
    {"empty arrays: no entry",
     "var a = [];\nvar b = [''];\nvar c = [''];\nvar d = [];\n",
     true,
     Outcome::NoEntry,
     {}},
    {"a market that is no number",
     Script("1,2", "'a','b'", "'A','B'", "1,x"),
     true,
     Outcome::ConversionError,
     {}},
    {"an empty market", Script("1,2", "'a','b'", "'A','B'", "1,"), true, Outcome::ConversionError, {}},
    {"fewer names than ids", Script("1,2", "'a'", "'A','B'", "1,1"), true, Outcome::ConversionError, {}},
    {"fewer codes than ids", Script("1,2", "'a','b'", "'A'", "1,1"), true, Outcome::ConversionError, {}},
    {"fewer markets than ids", Script("1,2", "'a','b'", "'A','B'", "1"), true, Outcome::ConversionError, {}},
    {"only two lines", "var a = [1];\nvar b = ['a'];\n", true, Outcome::ConversionError, {}},
    {"missing \"];\" in the ids",
     "var a = [1,2\nvar b = ['a','b'];\nvar c = ['A','B'];\nvar d = [1,1];\n",
     false,
     Outcome::ConversionError,
     {}},
    {"missing \"];\" in the markets",
     "var a = [1];\nvar b = ['a'];\nvar c = ['A'];\nvar d = [1]\n",
     false,
     Outcome::ConversionError,
     {}},
    {"\"];\" before \"[\"",
     "x]; [1\nvar b = ['a'];\nvar c = ['A'];\nvar d = [1];\n",
     false,
     Outcome::ConversionError,
     {}},
    {"missing \"'];\" in the names",
     "var a = [1];\nvar b = ['a'\nvar c = ['A'];\nvar d = [1];\n",
     false,
     Outcome::ConversionError,
     {}},
    {"no quote in the codes",
     "var a = [1];\nvar b = ['a'];\nvar c = [A];\nvar d = [1];\n",
     false,
     Outcome::ConversionError,
     {}},
    {"an HTML page instead of the script",
     "<html>\n<body>Not found</body>\n</html>\n",
     false,
     Outcome::ConversionError,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTable, ::testing::ValuesIn(kScripts));

// The fifth line has no brackets and still does not stop the parse. ScriptLines keeps four lines
// here and strips the CR of a CR LF end.
TEST(FinamScript, OnlyTheFirstFourLinesCount) {
  const std::string script = std::string(kGood) + "garbage without brackets\n";
  ASSERT_TRUE(ParseFinamScript(script));
  EXPECT_EQ(ScriptLines(script).size(), 4u);
  EXPECT_EQ(ScriptLines("a\r\nb").back(), "b");
  EXPECT_EQ(ScriptLines("a\r\nb").front(), "a");
}

TEST(FinamScript, LinesOfAnyLength) {
  // Far beyond the 499,999 characters a line once held: the four lists
  // stay aligned and the last instrument is there.
  constexpr int kCount = 60000;
  std::string ids, names, codes, markets;
  // The first element gets no separator; every later one gets "," or "','". The closing quote of
  // names and codes is added in the Script call.
  for (int i = 0; i < kCount; ++i) {
    const std::string sep = i ? "," : "";
    ids += sep + std::to_string(100000 + i);
    names += (i ? "','" : "'") + std::string("Instrument number ") + std::to_string(i);
    codes += (i ? "','" : "'") + std::string("CODE") + std::to_string(i);
    // Odd indexes go to market 5 (Forex), even ones to market 1 (shares). So the last index,
    // 59999, lands in Forex with id 100000 + 59999 = 159999, and 60000 / 2 = 30000 lines land in
    // the shares.
    markets += sep + (i % 2 ? "5" : "1");
  }
  const std::string script = Script(ids, names + "'", codes + "'", markets);
  // Each name element is about 25 characters, so 60000 of them make the names line well over a
  // million characters.
  ASSERT_GT(ScriptLines(script)[1].size(), 1000000u);
  std::optional<FinamScript> parsed = ParseFinamScript(script);
  ASSERT_TRUE(parsed);
  FinamDictionary d = BuildFinamDictionary(*parsed);
  EXPECT_EQ(d.outcome, Outcome::Built);
  EXPECT_EQ(d.entries, kCount);
  IniFile dat;
  // Reading the built text back through IniFile checks that the text is a dictionary the reader
  // accepts, beyond matching the expected string.
  dat.setText(d.text);
  EXPECT_EQ(dat.ReadString("Forex", "CODE59999", ""), "159999,Instrument number 59999");
  EXPECT_EQ(dat.ReadSection("ММВБ Акции").size(), static_cast<std::size_t>(kCount / 2));
}

TEST(FinamScript, Cp1251ScriptIsReadAsCp1251) {
  // "Альфа" in CP1251.
  const std::string script = Script("3", "'\xC0\xEB\xFC\xF4\xE0'", "'ABCD'", "1");
  std::optional<FinamScript> parsed = ParseFinamScript(script);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->names.size(), 1u);
  EXPECT_EQ(parsed->names[0], "Альфа");
}

// Instruments whose code or name would not read back as written are left
// out; the others of the same script are kept.
struct FitCase {
  const char* id;
  const char* code;
  const char* name;
  bool fits;
};

TEST(FinamScript, InstrumentsThatWouldBreakTheFileAreSkipped) {
  const FitCase cases[] = {
      {"1", "ABCD", "Альфа", true},
      {"1", " AB CD ", "name with blanks", true},
      {"1", "A=B", "code with '='", false},
      {"1", "", "empty code", false},
      {"1", "   ", "blank code", false},
      {"1", "[SECTION]", "would start a section", false},
      {"1", ";X", "would be a comment", false},
      {"1", "\xEF\xBB\xBFX", "a byte-order mark the reader drops", false},
      {"1", "A\rB", "code with a line end", false},
      {"1", "AB", "name\rwith a line end", false},
      {"1", "AB", "name\twith a tab", false},
      {"1,2", "AB", "an id with a comma shifts the name", false},
      {"1", "AB", "", true},
  };
  for (const FitCase& c : cases)
    EXPECT_EQ(FitsDictionary(c.id, c.code, c.name), c.fits) << c.code << " / " << c.name;

  // The first instrument's code has "=" and the second's name has a CR. Only the third is written:
  // one entry, two skipped.
  FinamScript script;
  script.ids = {"1", "2", "3"};
  script.names = {"ok", "bad\rname", "fine"};
  script.codes = {"A=B", "C", "D"};
  script.markets = {"1", "1", "1"};
  FinamDictionary d = BuildFinamDictionary(script);
  EXPECT_EQ(d.outcome, Outcome::Built);
  EXPECT_EQ(d.entries, 1);
  EXPECT_EQ(d.skipped, 2);
  EXPECT_EQ(d.text, Dictionary({{"ММВБ Акции", "D=3,fine\r\n"}}));

  // A script whose only instrument is skipped gives NoEntry, not ConversionError, because skipped
  // instruments do not count as entries.
  script.ids = {"1"};
  script.names = {"ok"};
  script.codes = {"A=B"};
  script.markets = {"1"};
  EXPECT_EQ(BuildFinamDictionary(script).outcome, Outcome::NoEntry);
}

TEST(FinamDictionaryListing, EntriesSortedByTheWholeLineWithoutCase) {
  IniFile dat;
  // Keys differ only in case and value. The expected order follows the whole "key=value" line
  // without case: "a=0,z" comes before "A=1,y" because '0' sorts before '1'.
  dat.setText("[Forex]\nb=2,x\nA=1,y\na=0,z\n[Акции]\nбета=2,b\nАльфа=1,a\n");
  const DictionaryRows forex = SortedMarketEntries(dat, "Forex");
  EXPECT_EQ(forex, (DictionaryRows{{"a", "0,z"}, {"A", "1,y"}, {"b", "2,x"}}));
  const DictionaryRows shares = SortedMarketEntries(dat, "Акции");
  EXPECT_EQ(shares, (DictionaryRows{{"Альфа", "1,a"}, {"бета", "2,b"}}));
  // A section missing from the file gives an empty listing rather than a failure.
  EXPECT_TRUE(SortedMarketEntries(dat, "missing").empty());
}

class FinamSaveTest : public ::testing::Test {
 protected:
  // Writes the given finam.ini into the temporary folder, then loads a source from that folder
  // with a clock fixed at zero.
  std::unique_ptr<FinamSource> Load(const std::string& ini) {
    WriteFileBytes(dir_.file("finam.ini"), ini);
    auto s = std::make_unique<FinamSource>(dir_.path(), std::make_shared<FixedClock>(0));
    s->Load();
    return s;
  }

  TempDir dir_;
  TempDir config_;
  // XDG_CONFIG_HOME points the user configuration folder at a temporary one for the fixture's
  // lifetime.
  ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.path()};
};

TEST_F(FinamSaveTest, SettingsGoToTheFileInOrderAndIntoMemory) {
  // The [alt_tickers] row OLD=X and the [other] section are there to show that a save replaces the
  // first and leaves the second alone.
  auto s = Load("[main]\nsite=http://127.0.0.1:1\nvol_trunc=2\n[alt_tickers]\nOLD=X\n[other]\nk=v\n");
  webframe::FrameSettings frame;
  frame.urls = {"http://h/%d"};
  frame.connectTimeout = 9;
  frame.proxy = {true, "proxy", 3128, "ann", "proxy-secret"};
  const FinamAuth auth{true, "user", "пароль"};
  // The rows come in pairs that differ only in case, Latin and Cyrillic alike.
  const webframe::AliasTable aliases = {
      {"GAZ", "GAZP"}, {"gaz", "OTHER"}, {"LKOH", "LKOH2"}, {"ГАЗ", "GAZP"}, {"газ", "OTHER"}};
  std::string error;
  ASSERT_TRUE(SaveFinamSettings(*s, frame, auth, aliases, &error)) << error;

  IniFile ini(dir_.file("finam.ini"));
  // Keys already in [main] keep their places. The new keys follow in the order the save writes
  // them.
  EXPECT_EQ(ini.ReadSection("main"),
            (std::vector<std::string>{"site", "vol_trunc", "not_deltemp", "connect_timeout", "proxy_enable",
                                      "proxy_server", "proxy_port", "proxy_user", "proxy_password", "url",
                                      "auth_enable", "auth_name", "auth_password"}));
  const std::string stored = ini.ReadString("main", "auth_password", "");
  // The password is stored under an "sbx1:" prefix, not as plain text, and UnprotectSecret gives
  // the original back.
  EXPECT_EQ(stored.rfind("sbx1:", 0), 0u);
  EXPECT_EQ(UnprotectSecret(stored), "пароль");
  EXPECT_EQ(UnprotectSecret(ini.ReadString("main", "proxy_password", "")), "proxy-secret");
  // The file keeps the first alias of each pair equal without case, so gaz and газ are dropped and
  // OLD is gone. Memory still holds all five rows.
  EXPECT_EQ(ini.ReadSectionValues("alt_tickers"),
            (std::vector<std::string>{"GAZ=GAZP", "LKOH=LKOH2", "ГАЗ=GAZP"}));
  EXPECT_EQ(ini.ReadString("other", "k", ""), "v");

  EXPECT_EQ(*s->Aliases(), aliases);  // every row, until the next start
  EXPECT_EQ(s->Frame()->connectTimeout, 9);
  EXPECT_EQ(s->Frame()->proxy.password, "proxy-secret");
  auto own = s->Own();
  EXPECT_TRUE(own->authEnable);
  EXPECT_EQ(own->authPassword, "пароль");
  EXPECT_EQ(own->volTrunc, 2);
  EXPECT_EQ(own->site, "http://127.0.0.1:1");
}

TEST_F(FinamSaveTest, VolumeSettingsAloneAndKeptByALaterSave) {
  auto s = Load("[main]\nurl=u\nauth_name=keep\n");
  std::string error;
  // Writes only vol_trunc and div_tikers; the auth_name already in the file is left as it is.
  ASSERT_TRUE(SaveVolumeSettings(*s, 3, "MICEX,RTSI", &error)) << error;
  IniFile ini(dir_.file("finam.ini"));
  EXPECT_EQ(ini.ReadString("main", "vol_trunc", ""), "3");
  EXPECT_EQ(ini.ReadString("main", "div_tikers", ""), "MICEX,RTSI");
  EXPECT_EQ(ini.ReadString("main", "auth_name", ""), "keep");
  EXPECT_EQ(s->Own()->volTrunc, 3);
  EXPECT_EQ(s->Own()->divTickers, "MICEX,RTSI");

  // A full save with an empty FinamAuth and no aliases must not reset the volume setting saved
  // before.
  ASSERT_TRUE(SaveFinamSettings(*s, *s->Frame(), FinamAuth{}, {}, &error)) << error;
  EXPECT_EQ(s->Own()->volTrunc, 3);
  EXPECT_EQ(IniFile(dir_.file("finam.ini")).ReadString("main", "vol_trunc", ""), "3");
}

TEST_F(FinamSaveTest, AFileThatCannotBeWrittenChangesNothingInMemory) {
  auto s = Load("[main]\nvol_trunc=1\n");
  // The settings file's name taken by a folder: the write fails.
  std::filesystem::remove(dir_.file("finam.ini"));
  // A folder now has the settings file's name, so opening it for writing fails while the source
  // loaded earlier keeps its settings.
  std::filesystem::create_directory(dir_.file("finam.ini"));
  std::string error;
  EXPECT_FALSE(SaveVolumeSettings(*s, 5, "X", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(s->Own()->volTrunc, 1);
  // This call passes no error pointer. The failed save must still leave authentication off and the
  // alias table empty in memory.
  EXPECT_FALSE(SaveFinamSettings(*s, webframe::FrameSettings{}, FinamAuth{true, "n", "p"}, {{"A", "B"}}));
  EXPECT_FALSE(s->Own()->authEnable);
  EXPECT_TRUE(s->Aliases()->empty());
}

}  // namespace
