// The write-back shared by the grid editor and the spreadsheet editing,
// through in-process format plug-ins, and through a real store while another
// process writes the same folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/tools/editor/write_back.h"
#include "base/write_gate.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/edit_store.h"
#include "tests/support/every_store.h"
#include "tests/support/outside_lock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class WriteBack : public ::testing::Test {
 protected:
  void SetUp() override {
    idx = BindEditStores(host);
    TheEditStore().Reset();
  }
  static PluginHost host;
  EditStoreIndexes idx;
};
PluginHost WriteBack::host;

}  // namespace

TEST_F(WriteBack, WritesThenAsksInfoWithDataClearedAndBuildsTheNodeText) {
  const TDateTime first = EncodeDateTime(2021, 1, 4, 10, 30, 0);
  const EditBars bars = DailyEditBars(first, 3, 20);
  BarSeriesPtr series(SeriesOf(bars));
  // Nothing stored yet, as read.
  const WriteBackResult r =
      WriteBackSeries(PluginCalls(host), {"Shares", "/data/", "GAZP", idx.store}, *series, SeriesStamp{});
  EXPECT_TRUE(r.written());
  // The check (read, range), the write, the range after it.
  EXPECT_EQ(TheEditStore().Commands(), (std::vector<int>{fcRead, fcInfo, fcWrite, fcInfo}));
  const std::vector<EditCall> calls = TheEditStore().Calls();
  EXPECT_EQ(calls[2].count, 3);
  EXPECT_EQ(calls[2].dir, "/data/");
  EXPECT_EQ(calls[2].ticker, "GAZP");
  EXPECT_FALSE(calls[3].dataSet);
  EXPECT_EQ(TheEditStore().Stored("/data/", "GAZP"), bars);
  EXPECT_EQ(r.first, first);
  EXPECT_EQ(r.last, first + 2);
  EXPECT_EQ(r.values.LastClose, 22);
  EXPECT_EQ(r.values.ChangePercent, 1.5f);
  EXPECT_EQ(r.nodeText, "[04/01/21 10:30 - 06/01/21 10:30] GAZP");
}

TEST_F(WriteBack, NoLastValuesLeaveTheSentinelInAllFour) {
  TheEditStore().lastValues = false;
  BarSeriesPtr series(SeriesOf(DailyEditBars(40000, 2, 5)));
  const WriteBackResult r = WriteBackSeries(PluginCalls(host), {"L", "/d/", "T", idx.store}, *series, {});
  for (float v : {r.values.LastClose, r.values.ChangePercent, r.values.Reserved1, r.values.Reserved2})
    EXPECT_EQ(v, kNoValue);
}

TEST_F(WriteBack, ATargetThatDoesNotFitOrHasNoFormatWritesNothing) {
  BarSeriesPtr series(SeriesOf(DailyEditBars(40000, 2, 5)));
  const std::string longDir = "/" + std::string(254, 'd') + "/";
  const EditTarget refused[] = {
      {"L", longDir, "T", idx.store},
      {"L", "/d/", std::string(255, 't'), idx.store},
      {"L", "/d/", "T", kNoIndex},
  };
  for (const EditTarget& t : refused) {
    const WriteBackResult r = WriteBackSeries(PluginCalls(host), t, *series, {});
    EXPECT_EQ(r.status, WriteBackStatus::NotAsked);
    EXPECT_EQ(r.values.LastClose, kNoValue);
  }
  EXPECT_TRUE(TheEditStore().Calls().empty());
  EXPECT_TRUE(TargetFits({"L", std::string(254, 'd'), "T", 0}));
  EXPECT_FALSE(TargetFits({"L", longDir, "T", 0}));
}

// What was stored when the edit began, what another writer made of it
// meanwhile, and what the write-back then does.
TEST_F(WriteBack, WritesOnlyOverTheSeriesItRead) {
  const EditBars read = DailyEditBars(40000, 5, 10);
  const EditBars edit = DailyEditBars(40000, 5, 20);
  EditBars added = read, changed = read, shorter = read;
  for (const EditBar& b : DailyEditBars(40005, 3, 30)) added.push_back(b);
  changed[2].close = 99;
  shorter.pop_back();
  EditBars editThenAdded = edit;
  editThenAdded.insert(editThenAdded.end(), added.begin() + 5, added.end());
  const struct {
    const char* name;
    EditBars stored;  // at the write-back
    bool keepNewer;
    WriteBackStatus status;
    int newer;
    EditBars after;
  } cases[] = {
      {"unchanged", read, false, WriteBackStatus::Written, 0, edit},
      {"bars added", added, false, WriteBackStatus::StoredChanged, 3, added},
      {"bars added, kept", added, true, WriteBackStatus::Written, 3, editThenAdded},
      {"a bar changed", changed, false, WriteBackStatus::StoredChanged, 0, changed},
      {"a bar changed, keepNewer", changed, true, WriteBackStatus::StoredChanged, 0, changed},
      {"a bar gone", shorter, true, WriteBackStatus::StoredChanged, 0, shorter},
      {"nothing stored", {}, true, WriteBackStatus::StoredChanged, 0, {}},
  };
  const EditTarget target{"L", "/d/", "T", idx.store};
  for (const auto& c : cases) {
    TheEditStore().Reset();
    TheEditStore().Store("/d/", "T", read);
    const SeriesStamp stamp = StampOf(BarSeriesPtr(SeriesOf(read)).get());
    // The other writer's change lands just before the check reads.
    TheEditStore().onRead = [&, done = false](EditBars& stored) mutable {
      if (!std::exchange(done, true)) stored = c.stored;
    };
    BarSeriesPtr series(SeriesOf(edit));
    const WriteBackResult r = WriteBackSeries(PluginCalls(host), target, *series, stamp, c.keepNewer);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.newerBars, c.newer) << c.name;
    EXPECT_EQ(TheEditStore().Stored("/d/", "T"), c.after) << c.name;
    const std::vector<int> commands = TheEditStore().Commands();
    if (c.status == WriteBackStatus::StoredChanged) {
      EXPECT_EQ(std::count(commands.begin(), commands.end(), int{fcWrite}), 0) << c.name;
    }
  }
}

// A store that keeps the old series although it was asked to write says so,
// also when the edit leaves the range and the last values as they were.
TEST_F(WriteBack, AWriteTheStoreDidNotKeepIsToldApart) {
  const EditBars read = DailyEditBars(40000, 5, 10);
  EditBars middle = read, same = read;
  middle[2].close = 55;  // range and last bar as before
  for (const bool refuse : {false, true}) {
    for (const EditBars* edit : {&middle, &same}) {
      TheEditStore().Reset();
      TheEditStore().Store("/d/", "T", read);
      TheEditStore().refuseWrites = refuse;
      BarSeriesPtr series(SeriesOf(*edit));
      const WriteBackResult r = WriteBackSeries(PluginCalls(host), {"L", "/d/", "T", idx.store}, *series,
                                                StampOf(BarSeriesPtr(SeriesOf(read)).get()));
      // An edit that changes nothing is held by the old series too.
      const bool held = !refuse || edit == &same;
      EXPECT_EQ(r.status, held ? WriteBackStatus::Written : WriteBackStatus::NotKept) << refuse;
      EXPECT_EQ(TheEditStore().Stored("/d/", "T"), refuse ? read : *edit);
      EXPECT_EQ(r.values.LastClose, 14);
    }
  }
}

TEST(SeriesStamp, EveryByteOfEveryColumnCounts) {
  const EditBars bars = DailyEditBars(40000, 4, 10);
  const SeriesStamp base = StampOf(BarSeriesPtr(SeriesOf(bars)).get());
  EXPECT_EQ(base.count, 4);
  EXPECT_EQ(StampOf(nullptr), SeriesStamp{});
  EXPECT_EQ(StampOf(BarSeriesPtr(SeriesOf(bars)).get(), 3),
            StampOf(BarSeriesPtr(SeriesOf(EditBars(bars.begin(), bars.end() - 1))).get()));
  for (int field = 0; field < 7; ++field) {
    EditBars other = bars;
    float* const fields[] = {&other[3].open,  &other[3].high,   &other[3].low,
                             &other[3].close, &other[3].volume, &other[3].openInt};
    if (field == 0)
      other[3].date = std::nextafter(other[3].date, 1e9);
    else
      *fields[field - 1] = std::nextafter(*fields[field - 1], 1e9f);
    EXPECT_NE(StampOf(BarSeriesPtr(SeriesOf(other)).get()), base) << field;
  }
}

// ---- through a real store, against another process's write ----

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

struct LockingStore {
  const char* module;
  const char* format;
  const char* label;
};

void PrintTo(const LockingStore& s, std::ostream* os) { *os << s.label; }

class WriteBackOnStore : public ::testing::TestWithParam<LockingStore> {};

}  // namespace

// An update in another process holds the data folder's lock while it writes:
// the editor's write-back waits for it instead of landing in the middle.
TEST_P(WriteBackOnStore, WaitsWhileAnotherProcessWritesTheFolder) {
  TempDir prog, data;
  fs::copy_file(std::string(MB_BIN_DIR "/") + GetParam().module, prog.file(GetParam().module));
  PluginHost host;
  host.LoadFormatPlugins(prog.path());
  const int format = host.FindFormat(GetParam().format);
  ASSERT_NE(format, kNoIndex);
  const PluginCalls calls(host);
  const EditTarget target{"Shares", data.path(), "SBER", format};
  calls.Write(format, target.dir, target.ticker, *BarSeriesPtr(SeriesOf(DailyEditBars(40000, 3, 10))));
  const auto before = FolderBytes(data.path());
  const SeriesStamp read = StampOf(calls.Read(format, target.dir, target.ticker).get());

  // What the other process holds while it writes: an exclusive lock on the folder.
  OutsideFolderLock other(data.path(), true);
  ASSERT_TRUE(other.holding());
  TempDir trace;
  ScopedEnv waits("MB_LOCK_TRACE", trace.file("waits"));

  const BarSeriesPtr edited(SeriesOf(DailyEditBars(40000, 4, 20)));
  WriteBackResult result;
  std::thread editor([&] { result = WriteBackSeries(calls, target, *edited, read); });
  EXPECT_TRUE(WaitUntil([&] { return !ReadFileBytes(trace.file("waits")).empty(); }))
      << "the write-back took no lock";
  EXPECT_EQ(FolderBytes(data.path()), before);
  other.Release();  // the other writer is done
  editor.join();
  EXPECT_TRUE(result.written());
  EXPECT_EQ(result.values.LastClose, 23);
  const BarSeriesPtr after = calls.Read(format, target.dir, target.ticker);
  ASSERT_TRUE(HasBars(after.get()));
  EXPECT_EQ(after->Count, 4);
}

// An update of this user holds the folder's write gate while it merges ten
// bars: the write-back waits for it and then finds the series changed, so
// the update's bars are never dropped between the check and the write.
TEST_P(WriteBackOnStore, AWriterInsideTheGateIsWaitedForAndSeen) {
  TempDir prog, data, cache;
  const ScopedEnv env("XDG_CACHE_HOME", cache.path());
  fs::copy_file(std::string(MB_BIN_DIR "/") + GetParam().module, prog.file(GetParam().module));
  PluginHost host;
  host.LoadFormatPlugins(prog.path());
  const int format = host.FindFormat(GetParam().format);
  ASSERT_NE(format, kNoIndex);
  const PluginCalls calls(host);
  const EditTarget target{"Shares", data.path(), "SBER", format};
  calls.Write(format, target.dir, target.ticker, *BarSeriesPtr(SeriesOf(DailyEditBars(40000, 3, 10))));
  const SeriesStamp read = StampOf(calls.Read(format, target.dir, target.ticker).get());

  auto update = std::make_unique<WriteGate>(data.path());
  ASSERT_TRUE(update->held());
  TempDir trace;
  ScopedEnv waits("MB_LOCK_TRACE", trace.file("waits"));
  const BarSeriesPtr edited(SeriesOf(DailyEditBars(40000, 3, 20)));
  WriteBackResult result;
  std::thread editor([&] { result = WriteBackSeries(calls, target, *edited, read); });
  EXPECT_TRUE(WaitUntil([&] { return !ReadFileBytes(trace.file("waits")).empty(); }))
      << "the write-back passed no gate";
  calls.Append(format, target.dir, target.ticker, *BarSeriesPtr(SeriesOf(DailyEditBars(40003, 10, 30))));
  update.reset();
  editor.join();
  EXPECT_EQ(result.status, WriteBackStatus::StoredChanged);
  EXPECT_EQ(result.newerBars, 10);
  const BarSeriesPtr after = calls.Read(format, target.dir, target.ticker);
  ASSERT_TRUE(HasBars(after.get()));
  EXPECT_EQ(after->Count, 13);
  EXPECT_EQ(after->Close[0], 10);
}

INSTANTIATE_TEST_SUITE_P(Stores, WriteBackOnStore, ::testing::ValuesIn(EveryStore([](const BuiltStore& s) {
                           return LockingStore{s.file, s.name, s.label};
                         })),
                         [](const auto& info) { return std::string(info.param.label); });
