// The frame every format plug-in stands on: what the dispatcher does before
// and after a store's own code, and the defaults of a store that offers few
// commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/storecommon/format_entry.h"
#include "tests/support/series_bars.h"

namespace {

using storecommon::DispatchFormatCommand;
using storecommon::FormatPlugin;
using storecommon::FormatSpec;
using storecommon::InfoAnswer;
using storecommon::TickerRef;

// Offers nothing: every command answers from the frame's defaults.
class BareStore : public FormatPlugin {
 public:
  const FormatSpec& Spec() const override { return spec; }
  FormatSpec spec{"Bare", "*.bar", false};
};

// Records what reached it, and whether the plug-in lock was held then.
class RecordingStore : public BareStore {
 public:
  void Rename(const TickerRef& t, std::string_view to) override {
    Note("rename " + t.ticker + ">" + std::string(to));
  }
  void Delete(const TickerRef& t) override { Note("delete " + t.dir + "|" + t.ticker); }
  InfoAnswer Info(const TickerRef&) override {
    Note("info");
    if (throwIt) throw std::runtime_error("boom");
    InfoAnswer s{1, 2, LastValuesPtr(NewLastValues())};
    s.values->LastClose = 3;
    return s;
  }
  TickerListPtr ListTickers(std::string_view dir) override {
    Note("list " + std::string(dir));
    return TickerListPtr(NewTickerList({"A"}));
  }
  void Append(const TickerRef&, const TBarSeries* b) override { Note(b ? "append" : "append null"); }
  void Write(const TickerRef&, const TBarSeries*) override { Note("write"); }
  BarSeriesPtr Read(const TickerRef&) override { return Note("read"), BarSeriesPtr(NewBarSeries(1)); }
  void SaveFile(const TBarSeries*) override { Note("save"); }
  void Options(std::string_view dir) override { Note("options " + std::string(dir)); }
  BarSeriesPtr OpenFile(std::string_view path) override {
    Note("open " + std::string(path));
    return nullptr;
  }

  // "*" marks a call made with the plug-in lock held.
  void Note(const std::string& what) {
    std::unique_lock<std::mutex> probe(LockMutex(), std::try_to_lock);
    calls.push_back(probe.owns_lock() ? what : "*" + what);
  }
  std::vector<std::string> calls;
  bool throwIt = false;
};

TEST(FormatDispatcher, NullArgumentsUnknownCodesAndNoPluginGiveNull) {
  RecordingStore store;
  TFormatRequest r = FormatRequest("/d", "T");
  for (int cmd : {0, 11, -1, 1000}) EXPECT_EQ(DispatchFormatCommand(&store, cmd, &r), nullptr);
  for (int cmd = 0; cmd <= 11; ++cmd) EXPECT_EQ(DispatchFormatCommand(&store, cmd, nullptr), nullptr);
  for (int cmd = 0; cmd <= 11; ++cmd) EXPECT_EQ(DispatchFormatCommand(nullptr, cmd, &r), nullptr);
  // A rename without its new name does nothing.
  EXPECT_EQ(DispatchFormatCommand(&store, fcRename, &r), nullptr);
  EXPECT_TRUE(store.calls.empty());
}

// The requests of the data commands on one folder, and that folder as the
// argument of the others.
struct FolderRequests {
  explicit FolderRequests(const std::string& folder)
      : dir(folder),
        rename(FormatRequest(folder.c_str(), "T", to)),
        plain(FormatRequest(folder.c_str(), "T")),
        withBars(FormatRequest(folder.c_str(), "T", &bars)) {}
  std::string dir;
  char to[2] = "U";
  TBarSeries bars{};
  TFormatRequest rename, plain, withBars;
};

TEST(FormatDispatcher, RoutesEveryCommandWithTheRequestsFields) {
  RecordingStore store;
  FolderRequests r("/d");
  DispatchFormatCommand(&store, fcRename, &r.rename);
  DispatchFormatCommand(&store, fcDelete, &r.plain);
  TickerListPtr list(static_cast<TTickerList*>(DispatchFormatCommand(&store, fcListTickers, r.dir.data())));
  DispatchFormatCommand(&store, fcAppend, &r.withBars);
  DispatchFormatCommand(&store, fcWrite, &r.withBars);
  BarSeriesPtr read(static_cast<TBarSeries*>(DispatchFormatCommand(&store, fcRead, &r.plain)));
  DispatchFormatCommand(&store, fcSaveFile, &r.bars);
  DispatchFormatCommand(&store, fcOptions, r.dir.data());
  DispatchFormatCommand(&store, fcOpenFile, r.dir.data());
  // The data commands run under the lock, the dialog commands without it.
  EXPECT_EQ(store.calls, (std::vector<std::string>{"*rename T>U", "*delete /d|T", "*list /d", "*append",
                                                   "*write", "*read", "*save", "options /d", "open /d"}));
  EXPECT_EQ(TickerNames(list.get()), std::vector<std::string>{"A"});
  EXPECT_NE(read, nullptr);
}

// An empty folder would have a store take its file names from the working
// directory: no store sees one.
TEST(FormatDispatcher, AnEmptyFolderReachesNoStore) {
  RecordingStore store;
  FolderRequests r("");
  r.plain.First = 7;
  for (auto [cmd, req] : {std::pair{fcRename, &r.rename},
                          {fcDelete, &r.plain},
                          {fcAppend, &r.withBars},
                          {fcWrite, &r.withBars},
                          {fcRead, &r.plain},
                          {fcInfo, &r.plain}})
    EXPECT_EQ(DispatchFormatCommand(&store, cmd, req), nullptr) << cmd;
  const double first = r.plain.First;
  EXPECT_EQ(first, 0);
  EXPECT_EQ(DispatchFormatCommand(&store, fcOptions, r.dir.data()), nullptr);
  EXPECT_EQ(DispatchFormatCommand(&store, fcOpenFile, r.dir.data()), nullptr);
  TickerListPtr list(static_cast<TTickerList*>(DispatchFormatCommand(&store, fcListTickers, r.dir.data())));
  ASSERT_NE(list, nullptr);  // an empty list, never null
  EXPECT_EQ(TickerNames(list.get()), std::vector<std::string>{});
  EXPECT_EQ(store.calls, std::vector<std::string>{});
}

TEST(FormatDispatcher, InfoStartsFromNothingAndHandsOutOnlyWhatTheStoreMade) {
  RecordingStore store;
  TLastValues stale{};
  TFormatRequest r = FormatRequest("/d", "T", &stale);
  r.First = 7;
  r.Last = 8;
  DispatchFormatCommand(&store, fcInfo, &r);
  LastValuesPtr values(static_cast<TLastValues*>(r.Data));
  ASSERT_NE(values.get(), &stale);
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->LastClose, 3);
  const double first = r.First, last = r.Last;
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  // A store that fails part-way leaves the request as nothing stored.
  store.throwIt = true;
  r = FormatRequest("/d", "T", &stale);
  r.First = 7;
  EXPECT_EQ(DispatchFormatCommand(&store, fcInfo, &r), nullptr);
  const void* data = r.Data;
  const double firstAfter = r.First;
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(firstAfter, 0);
}

TEST(FormatDispatcher, AStoreThatOffersNothingAnswersAsAnEmptyOne) {
  BareStore store;
  TBarSeries bars{};
  char dir[] = "/d";
  TFormatRequest r = FormatRequest("/d", "T", &bars);
  for (int cmd : {fcRename, fcDelete, fcAppend, fcWrite, fcRead, fcInfo})
    EXPECT_EQ(DispatchFormatCommand(&store, cmd, &r), nullptr) << cmd;
  const void* data = r.Data;
  EXPECT_EQ(data, nullptr);  // fcInfo cleared it
  for (int cmd : {fcOptions, fcListTickers, fcOpenFile})
    EXPECT_EQ(DispatchFormatCommand(&store, cmd, dir), nullptr) << cmd;
  EXPECT_EQ(DispatchFormatCommand(&store, fcSaveFile, &bars), nullptr);
}

TEST(FillFormatInfo, CopiesTheSpec) {
  BareStore store;
  store.spec = {"Name", "*.x;*.y", true};
  TFormatInfo info{};
  ASSERT_TRUE(storecommon::FillFormatInfo(&info, store.Spec()));
  EXPECT_EQ(info.Kind, kFormatKind);
  EXPECT_STREQ(info.Name, "Name");
  EXPECT_STREQ(info.FileMask, "*.x;*.y");
  EXPECT_EQ(info.HasOptions, 1);
  std::free(info.Name);
  std::free(info.FileMask);
  EXPECT_FALSE(storecommon::FillFormatInfo(nullptr, store.Spec()));
}

}  // namespace
