// The store on the format frame with the dialogs faked: the options of a folder, the
// ticker picked from a MASTER file and saved back, the contract's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "plugins/format/metastock/core/ms_folder.h"
#include "plugins/format/metastock/core/ms_store.h"
#include "plugins/format/metastock/ms_store_plugin.h"
#include "tests/format/metastock/metastock_test_util.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace metastock;
using namespace mstest;

// Stands in for the user. Each call records what the dialog was shown, then answers from the
// public fields. A cancel returns false and leaves the out-parameter untouched.
class FakeDialogs : public StoreDialogs {
 public:
  bool EditOptions(MsLayout& layout) override {
    shownLayout = layout;
    ++optionsShown;
    if (!confirm) return false;
    layout = chosen;
    return true;
  }
  // An empty pick acts as Cancel.
  bool PickTicker(const std::vector<std::string>& names, std::string& picked) override {
    shownNames = names;
    if (pick.empty()) return false;
    picked = pick;
    return true;
  }
  // With confirm true, OK hands back 'I', 8 fields, 5 minutes. Tests compare the layout read back
  // from options against these values.
  bool confirm = true;
  MsLayout chosen{'I', 8, 5}, shownLayout;
  int optionsShown = 0;
  std::string pick;
  std::vector<std::string> shownNames;
};

// The plugin owns fake through its unique_ptr, and the fixture keeps only a raw pointer and a
// reference to steer it. fake must be declared before plugin so that it exists when plugin is
// built. The reference stays valid for as long as plugin lives.
class MsHandle : public ::testing::Test {
 protected:
  // Every command goes through the same dispatcher the host calls, not through the store functions
  // directly.
  void* Call(int cmd, void* arg) { return storecommon::DispatchFormatCommand(plugin.get(), cmd, arg); }
  FakeDialogs* fake = new FakeDialogs;
  FakeDialogs& dialogs = *fake;
  std::unique_ptr<MetaStockPlugin> plugin =
      std::make_unique<MetaStockPlugin>(std::unique_ptr<StoreDialogs>(fake));
  TempDir dir;
};

TEST_F(MsHandle, InfoRecordAndCommandsOutsideTheTable) {
  TFormatInfo info{};
  ASSERT_TRUE(storecommon::FillFormatInfo(&info, plugin->Spec()));
  EXPECT_EQ(info.Kind, 102);
  EXPECT_STREQ(info.Name, "Meta Stock");
  EXPECT_STREQ(info.FileMask, "MASTER");
  EXPECT_EQ(info.HasOptions, 1);
  // The two strings are allocated by FillFormatInfo and released here with std::free.
  std::free(info.Name);
  std::free(info.FileMask);
  TFormatRequest r = FormatRequest(dir.path(), "X");
  // Command codes outside 1 to 10 return null for a valid request.
  for (int cmd : {0, 11, -1}) EXPECT_EQ(Call(cmd, &r), nullptr);
  // A null argument returns null for every command, and nothing is written.
  for (int cmd = 1; cmd <= 10; ++cmd) EXPECT_EQ(Call(cmd, nullptr), nullptr);
  EXPECT_TRUE(Snapshot(dir.path()).empty());
}

TEST_F(MsHandle, InfoHandsBackOnlyWhatItMade) {
  const auto bars = Series(Bars(msref::SecondsOf(2020, 1, 1), 3));
  TFormatRequest w = FormatRequest(dir.path(), "X", bars.get());
  ASSERT_EQ(Call(fcWrite, &w), nullptr);
  // Data points at a local and First and Last hold 5. fcInfo for a ticker that does not exist must
  // zero all three rather than leave them.
  int stale = 0;
  TFormatRequest r = FormatRequest(dir.path(), "NONE", &stale);
  r.First = r.Last = 5;
  Call(fcInfo, &r);
  // Members of the packed record are copied out before the checks take them
  // by reference.
  const void* data = r.Data;
  const TDateTime first = r.First, last = r.Last;
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  // The lower-case "x" finds "X". The last values come back through r.Data and are owned, and
  // freed, by the caller.
  r = FormatRequest(dir.path(), "x");
  Call(fcInfo, &r);
  LastValuesPtr values(static_cast<TLastValues*>(r.Data));
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->LastClose, BarsOf(bars.get()).back().close);
  EXPECT_EQ(values->Reserved1, 0);
  // fcListTickers takes the bare folder path as its argument.
  TickerListPtr list(static_cast<TTickerList*>(Call(fcListTickers, const_cast<char*>(dir.path().c_str()))));
  EXPECT_EQ(TickerNames(list.get()), std::vector<std::string>{"X"});
}

// A settings file with a key the plugin does not use. Cancel must leave the file byte for byte,
// and OK must rewrite it without dropping that key.
TEST_F(MsHandle, OptionsAreWrittenOnOkOnly) {
  WriteFileBytes(dir.file("_format_.ini"), "[main]\nskip_line=1\nfields_num=6\n");
  // The dialog opens on the settings, not on MASTER.
  ASSERT_TRUE(StoreWrite(dir.path(), "X", Series(Bars(msref::SecondsOf(2020, 1, 1), 3)).get()));
  dialogs.confirm = false;
  Call(fcOptions, const_cast<char*>(dir.path().c_str()));
  // Fields come from fields_num = 6; the period and minutes, absent from the file, come back as
  // 'D' and 60.
  EXPECT_EQ(dialogs.shownLayout, (MsLayout{'D', 6, 60}));
  EXPECT_EQ(ReadFileBytes(dir.file("_format_.ini")), "[main]\nskip_line=1\nfields_num=6\n");
  dialogs.confirm = true;
  Call(fcOptions, const_cast<char*>(dir.path().c_str()));
  EXPECT_EQ(ReadOptions(dir.path()), (MsLayout{'I', 8, 5}));
  EXPECT_NE(ReadFileBytes(dir.file("_format_.ini")).find("skip_line=1"), std::string::npos);
}

// Opening MASTER shows the names in stored order and opens the picked ticker. The next save writes
// to that ticker alone.
TEST_F(MsHandle, OpenPicksATickerAndSaveWritesItBackOnce) {
  const auto bars = Bars(msref::SecondsOf(2020, 1, 1), 5);
  for (const char* t : {"A", "B"}) ASSERT_TRUE(StoreWrite(dir.path(), t, Series(bars).get()));
  std::string master = dir.file("MASTER");
  dialogs.pick = "B";
  BarSeriesPtr opened(static_cast<TBarSeries*>(Call(fcOpenFile, master.data())));
  EXPECT_EQ(dialogs.shownNames, (std::vector<std::string>{"A", "B"}));
  ASSERT_NE(opened, nullptr);
  // The bars come back as the 'D', 7-field layout stores them.
  EXPECT_EQ(BarsOf(opened.get()), AsStored(bars, 'D', 7));
  const auto edited = Series(Bars(msref::SecondsOf(2021, 1, 1), 2, 86400, 3));
  // fcSaveFile reports success with null and writes the edited bars under "B".
  EXPECT_EQ(Call(fcSaveFile, edited.get()), nullptr);
  BarSeriesPtr back(StoreRead(dir.path(), "B"));
  EXPECT_EQ(BarsOf(back.get()), BarsOf(edited.get()));
  // The pick is used up: a second save writes nothing.
  const auto before = Snapshot(dir.path());
  Call(fcSaveFile, Series(bars).get());
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(MsHandle, CancelledOrWrongPathsPickNothing) {
  ASSERT_TRUE(StoreWrite(dir.path(), "A", Series(Bars(msref::SecondsOf(2020, 1, 1), 5)).get()));
  std::string master = dir.file("MASTER");
  dialogs.pick = "A";
  BarSeriesPtr opened(static_cast<TBarSeries*>(Call(fcOpenFile, master.data())));
  ASSERT_NE(opened, nullptr);
  dialogs.pick.clear();  // cancelled: the earlier pick goes too
  EXPECT_EQ(Call(fcOpenFile, master.data()), nullptr);
  const auto before = Snapshot(dir.path());
  Call(fcSaveFile, opened.get());
  EXPECT_EQ(Snapshot(dir.path()), before);
  // Only a file named MASTER is taken (in any case); short paths are safe.
  dialogs.pick = "A";
  // Paths that name another file, paths shorter than "MASTER", an empty path, and MASTER used as a
  // folder: none opens.
  for (std::string path : {dir.file("EMASTER"), dir.file("F1.dat"), std::string("ASTER"), std::string(""),
                           dir.path() + "MASTER/x"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Call(fcOpenFile, path.data()), nullptr);
  }
  // The name check ignores case, so "master" opens too.
  std::filesystem::rename(dir.file("MASTER"), dir.file("master"));
  std::string lower = dir.file("master");
  BarSeriesPtr again(static_cast<TBarSeries*>(Call(fcOpenFile, lower.data())));
  EXPECT_NE(again, nullptr);
  // Without dialogs nothing opens.
  MetaStockPlugin bare(nullptr);
  EXPECT_EQ(storecommon::DispatchFormatCommand(&bare, fcOpenFile, lower.data()), nullptr);
}

// A folder made elsewhere whose two tickers differ only in letter case, as
// every other reader lists them: "ABC" with 20 bars in F1.dat, then "abc"
// with 3 bars in F2.dat.
struct CaseTwins {
  // "ABC": 20 daily bars from 2020-01-01, compared in their stored form.
  std::vector<RefBar> upper = AsStored(Bars(msref::SecondsOf(2020, 1, 1), 20), 'D', 7);
  std::vector<RefBar> lower = AsStored(Bars(msref::SecondsOf(2021, 6, 1), 3, 86400, 500), 'D', 7);
  // One bar on 2021-06-04, the day after lower's last of 2021-06-03, so an append lands behind the
  // end.
  std::vector<RefBar> later = AsStored(Bars(msref::SecondsOf(2021, 6, 4), 1, 86400, 700), 'D', 7);
  // Two bars in 2022 that replace everything on a write.
  std::vector<RefBar> edited = AsStored(Bars(msref::SecondsOf(2022, 3, 1), 2, 86400, 900), 'D', 7);

  // Entries go in the order "ABC" then "abc", so a lookup that ignores case meets the first twin
  // first.
  void Make(const std::string& dir) const {
    msref::RefEntry a, b;
    a.fileNumber = 1, a.symbol = "ABC";
    b.fileNumber = 2, b.symbol = "abc";
    msref::WriteFolder(dir, {a, b}, {{1, upper}, {2, lower}});
  }
};

std::vector<std::string> Symbols(const std::vector<msref::RefEntry>& entries) {
  std::vector<std::string> out;
  for (const msref::RefEntry& e : entries) out.push_back(e.symbol);
  return out;
}

// Every command through the contract, with the exact name of the second
// twin: it acts on that entry and its file alone, never on the first twin,
// which a lookup without regard to case finds first.
TEST_F(MsHandle, OfTwoNamesThatDifferOnlyInCaseTheExactOneIsActedOn) {
  const CaseTwins twins;
  // What the second twin must hold after fcAppend: its 3 bars followed by the later one.
  std::vector<RefBar> lowerAndLater = twins.lower;
  lowerAndLater.insert(lowerAndLater.end(), twins.later.begin(), twins.later.end());
  using Run = std::function<std::vector<RefBar>(const std::string& dir)>;
  // What a command hands back: the bars read, or the last date and close of fcInfo.
  const auto request = [this](const std::string& d, int cmd, const char* ticker, void* data) {
    // fcRead returns a series, which is freed here after its bars are copied out. fcInfo returns
    // its values through r.Data, and Last in days becomes seconds: 1.5 days gives 129600. Any
    // other command hands back nothing.
    TFormatRequest r = FormatRequest(d, ticker, data);
    void* result = Call(cmd, &r);
    if (cmd == fcRead) return BarsOf(BarSeriesPtr(static_cast<TBarSeries*>(result)).get());
    // Only fcInfo's Data is a result to free; for the other commands it is the caller's own series
    // or name.
    LastValuesPtr values(cmd == fcInfo ? static_cast<TLastValues*>(r.Data) : nullptr);
    if (!values) return std::vector<RefBar>{};
    const TDateTime last = r.Last;
    return std::vector<RefBar>{RefBar{std::llround(last * 86400.0), 0, 0, 0, values->LastClose}};
  };
  const BarSeriesPtr later = Series(twins.later), edited = Series(twins.edited);
  struct Case {
    const char* command;
    Run run;
    std::vector<RefBar> handedBack;
    std::vector<std::string> symbolsAfter;
    std::optional<std::vector<RefBar>> twinAfter;  // the second twin's bars under its last symbol
  };
  // fcInfo yields only the last date and the close, so the other fields stay 0.
  const RefBar lastOfLower{twins.lower.back().seconds, 0, 0, 0, twins.lower.back().close};
  // The new name goes in as Data, a writable char array.
  char newName[] = "XYZ";
  // Each case gives the bars handed back, the symbols MASTER and EMASTER must list, and the second
  // twin's bars under its final symbol. nullopt means F2.dat must be gone.
  const Case cases[] = {
      {"fcRead",
       [&](const std::string& d) { return request(d, fcRead, "abc", nullptr); },
       twins.lower,
       {"ABC", "abc"},
       twins.lower},
      {"fcInfo",
       [&](const std::string& d) { return request(d, fcInfo, "abc", nullptr); },
       {lastOfLower},
       {"ABC", "abc"},
       twins.lower},
      {"fcAppend",
       [&](const std::string& d) { return request(d, fcAppend, "abc", later.get()); },
       {},
       {"ABC", "abc"},
       lowerAndLater},
      {"fcWrite",
       [&](const std::string& d) { return request(d, fcWrite, "abc", edited.get()); },
       {},
       {"ABC", "abc"},
       twins.edited},
      {"fcRename",
       [&](const std::string& d) { return request(d, fcRename, "abc", newName); },
       {},
       {"ABC", "XYZ"},
       twins.lower},
      {"fcDelete",
       [&](const std::string& d) { return request(d, fcDelete, "abc", nullptr); },
       {},
       {"ABC"},
       std::nullopt},
      {"fcOpenFile",
       [&](const std::string& d) {
         // The open goes through PickTicker, which answers "abc" from the pick set below.
         std::string master = d + "/MASTER";
         BarSeriesPtr opened(static_cast<TBarSeries*>(Call(fcOpenFile, master.data())));
         return BarsOf(opened.get());
       },
       twins.lower,
       {"ABC", "abc"},
       twins.lower},
      {"fcSaveFile",
       [&](const std::string& d) {
         std::string master = d + "/MASTER";
         BarSeriesPtr opened(static_cast<TBarSeries*>(Call(fcOpenFile, master.data())));
         // The save relies on the pick made by the open just before it.
         Call(fcSaveFile, edited.get());
         return std::vector<RefBar>{};
       },
       {},
       {"ABC", "abc"},
       twins.edited},
  };
  dialogs.pick = "abc";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Each command gets a fresh folder of its own, so no case sees another's changes.
    std::string d = dir.file(c.command);
    std::filesystem::create_directory(d);
    twins.Make(d);
    const std::string upperFile = ReadFileBytes(d + "/F1.dat");
    EXPECT_EQ(c.run(d), c.handedBack);
    const msref::RefFolder f = msref::ReadFolder(d);
    EXPECT_TRUE(f.problems.empty()) << f.problems.front();
    EXPECT_EQ(Symbols(f.master), c.symbolsAfter);
    EXPECT_EQ(Symbols(f.emaster), c.symbolsAfter);
    // The first twin's file stays byte for byte in every case.
    EXPECT_EQ(ReadFileBytes(d + "/F1.dat"), upperFile);
    const auto barsOf = [&f](const std::string& symbol) {
      return f.bars(symbol) ? *f.bars(symbol) : std::vector<RefBar>{};
    };
    EXPECT_EQ(barsOf("ABC"), twins.upper);
    if (c.twinAfter) {
      EXPECT_EQ(barsOf(c.symbolsAfter.back()), *c.twinAfter);
    } else {
      EXPECT_FALSE(std::filesystem::exists(d + "/F2.dat"));
    }
  }
}

// A name that is neither twin matches both without regard to case: every
// command refuses it, says why, and leaves the folder as it was; so does a
// rename whose new name is another entry's but for letter case.
TEST_F(MsHandle, ANameThatCouldMeanEitherOfTwoIsRefusedWithAMessage) {
  // "Abc" matches both twins if case is ignored and neither exactly. A rename is refused as well
  // when its new name equals another entry's but for letter case.
  const CaseTwins twins;
  twins.Make(dir.path());
  const auto before = Snapshot(dir.path());
  const BarSeriesPtr later = Series(twins.later), edited = Series(twins.edited);
  char other[] = "XYZ", upperName[] = "ABC", mixed[] = "aBC", lowerName[] = "abc";
  struct Case {
    const char* command;
    int code;
    const char* ticker;
    void* data;
  };
  const Case cases[] = {
      {"fcRead", fcRead, "Abc", nullptr},
      {"fcInfo", fcInfo, "Abc", nullptr},
      {"fcAppend", fcAppend, "Abc", later.get()},
      {"fcWrite", fcWrite, "Abc", edited.get()},
      {"fcRename of the old name", fcRename, "Abc", other},
      {"fcRename to the other twin", fcRename, "abc", upperName},
      {"fcRename to the other twin in a third case", fcRename, "ABC", mixed},
      {"fcRename of the first twin to the second", fcRename, "ABC", lowerName},
      {"fcDelete", fcDelete, "Abc", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TFormatRequest r = FormatRequest(dir.path(), c.ticker, c.data);
    ::testing::internal::CaptureStderr();
    // The refusal is reported on stderr, which is captured around the call.
    void* result = Call(c.code, &r);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Frees a series in case fcRead returns one despite the expectation.
    BarSeriesPtr read(c.code == fcRead ? static_cast<TBarSeries*>(result) : nullptr);
    EXPECT_EQ(result, nullptr);
    // A refused fcInfo must still clear Data and Last. They are copied out of the packed record
    // before being checked.
    if (c.code == fcInfo) {
      const void* data = r.Data;
      const TDateTime last = r.Last;
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(last, 0);
    }
    // The message must name the folder and say that nothing was done.
    EXPECT_NE(said.find("; nothing"), std::string::npos) << said;
    EXPECT_NE(said.find(dir.path()), std::string::npos) << said;
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

// A request without a folder, through the frame: nothing lands in the
// working directory, the options dialog included.
TEST_F(MsHandle, NoCommandWithoutAFolderTouchesTheWorkingDirectory) {
  // The working directory is dir, so anything written with an empty folder would land there and
  // show up in Snapshot.
  ScopedWorkingDir here(dir.path());
  const auto bars = Series(Bars(msref::SecondsOf(2020, 1, 1), 3));
  TFormatRequest w = FormatRequest("", "X", bars.get());
  Call(fcWrite, &w);
  char none[] = "";
  Call(fcOptions, none);
  // With no folder the options dialog is never opened.
  EXPECT_EQ(dialogs.optionsShown, 0);
  EXPECT_TRUE(Snapshot(dir.path()).empty());
}

}  // namespace
