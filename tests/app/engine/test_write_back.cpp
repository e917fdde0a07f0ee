// The write-back shared by the grid editor and the spreadsheet editing,
// through in-process format plug-ins, and through a real store while another
// process writes the same folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "date_helpers.h"
#include "edit_store.h"
#include "plugin_calls.h"
#include "plugin_host.h"
#include "outside_lock.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "write_back.h"

namespace fs = std::filesystem;

namespace {

// Each test binds the in-process edit stores again and clears what the edit store recorded, so
// calls and stored bars start empty.
class WriteBack : public ::testing::Test {
 protected:
  void SetUp() override {
    // idx holds the format indexes the binding reported; idx.store is the format the targets below
    // write through.
    idx = BindEditStores(host);
    TheEditStore().Reset();
  }
  // One host is shared by all tests of the fixture and lives until the program ends.
  static PluginHost host;
  EditStoreIndexes idx;
};
PluginHost WriteBack::host;

}  // namespace

TEST_F(WriteBack, WritesThenAsksInfoWithDataClearedAndBuildsTheNodeText) {
  const TDateTime first = EncodeDateTime(2021, 1, 4, 10, 30, 0);
  // Three bars; the checks show they are one day apart (last is first + 2) and that the last close
  // is 22.
  const EditBars bars = DailyEditBars(first, 3, 20);
  BarSeriesPtr series(SeriesOf(bars));
  // A target is the list name, the data folder, the ticker and the format index.
  const WriteBackResult r = WriteBackSeries(PluginCalls(host), {"Shares", "/data/", "GAZP", idx.store}, *series);
  EXPECT_TRUE(r.written);
  // Exactly two plug-in calls in this order: the write, then the info request, with no read in
  // between.
  EXPECT_EQ(TheEditStore().Commands(), (std::vector<int>{fcWrite, fcInfo}));
  const std::vector<EditCall> calls = TheEditStore().Calls();
  EXPECT_EQ(calls[0].count, 3);
  EXPECT_EQ(calls[0].dir, "/data/");
  EXPECT_EQ(calls[0].ticker, "GAZP");
  // The info request carries no bar data.
  EXPECT_FALSE(calls[1].dataSet);
  EXPECT_EQ(TheEditStore().Stored("/data/", "GAZP"), bars);
  EXPECT_EQ(r.first, first);
  EXPECT_EQ(r.last, first + 2);
  EXPECT_EQ(r.values.LastClose, 22);
  EXPECT_EQ(r.values.ChangePercent, 1.5f);
  // The node text is the stored range in dd/mm/yy hh:mm followed by the ticker: 4 Jan 2021 10:30
  // to 6 Jan 2021 10:30.
  EXPECT_EQ(r.nodeText, "[04/01/21 10:30 - 06/01/21 10:30] GAZP");
}

TEST_F(WriteBack, NoLastValuesLeaveTheSentinelInAllFour) {
  // With lastValues off, the store's info answer has no last values, so each of the four fields
  // keeps kNoValue.
  TheEditStore().lastValues = false;
  BarSeriesPtr series(SeriesOf(DailyEditBars(40000, 2, 5)));
  const WriteBackResult r = WriteBackSeries(PluginCalls(host), {"L", "/d/", "T", idx.store}, *series);
  for (float v : {r.values.LastClose, r.values.ChangePercent, r.values.Reserved1, r.values.Reserved2})
    EXPECT_EQ(v, kNoValue);
}

TEST_F(WriteBack, ATargetThatDoesNotFitOrHasNoFormatWritesNothing) {
  BarSeriesPtr series(SeriesOf(DailyEditBars(40000, 2, 5)));
  // 256 characters: a slash, 254 'd's and a slash; the ticker case below uses 255 characters, and
  // the third case has no format.
  const std::string longDir = "/" + std::string(254, 'd') + "/";
  const EditTarget refused[] = {
      {"L", longDir, "T", idx.store},
      {"L", "/d/", std::string(255, 't'), idx.store},
      {"L", "/d/", "T", kNoIndex},
  };
  for (const EditTarget& t : refused) {
    const WriteBackResult r = WriteBackSeries(PluginCalls(host), t, *series);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(r.values.LastClose, kNoValue);
  }
  // None of the refused targets reached the store: no write and no info request.
  EXPECT_TRUE(TheEditStore().Calls().empty());
  // A 254-character folder fits and the 256-character one does not, so the limit lies between
  // them.
  EXPECT_TRUE(TargetFits({"L", std::string(254, 'd'), "T", 0}));
  EXPECT_FALSE(TargetFits({"L", longDir, "T", 0}));
}

// ---- through a real store, against another process's write ----

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& dir) {
  // Regular files only, keyed by file name, so two snapshots compare equal only when no file was
  // added, removed or changed.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

// module is copied into the program folder, format is the name FindFormat looks up, and label
// names the test instance.
struct LockingStore {
  const char* module;
  const char* format;
  const char* label;
};

// gtest prints the label in failure messages in place of the struct's raw bytes.
void PrintTo(const LockingStore& s, std::ostream* os) { *os << s.label; }

class WriteBackOnStore : public ::testing::TestWithParam<LockingStore> {};

}  // namespace

// An update in another process holds the data folder's lock while it writes:
// the editor's write-back waits for it instead of landing in the middle.
TEST_P(WriteBackOnStore, WaitsWhileAnotherProcessWritesTheFolder) {
  // Each instance loads its single store module from a fresh program folder.
  TempDir prog, data;
  fs::copy_file(std::string(MB_BIN_DIR "/") + GetParam().module, prog.file(GetParam().module));
  PluginHost host;
  host.LoadFormatPlugins(prog.path());
  const int format = host.FindFormat(GetParam().format);
  ASSERT_NE(format, kNoIndex);
  const PluginCalls calls(host);
  const EditTarget target{"Shares", data.path(), "SBER", format};
  // The folder starts with three bars, and the snapshot taken after them is what must still be
  // there while the lock is held.
  calls.Write(format, target.dir, target.ticker, *BarSeriesPtr(SeriesOf(DailyEditBars(40000, 3, 10))));
  const auto before = FolderBytes(data.path());

  // What the other process holds while it writes: an exclusive lock on the folder.
  OutsideFolderLock other(data.path(), true);
  ASSERT_TRUE(other.holding());
  TempDir trace;
  // The test takes a non-empty trace file as the sign that the write-back is waiting on the lock.
  ScopedEnv waits("MB_LOCK_TRACE", trace.file("waits"));

  const BarSeriesPtr edited(SeriesOf(DailyEditBars(40000, 4, 20)));
  WriteBackResult result;
  // The write-back blocks while the lock is held, so it runs on its own thread; result is read
  // only after the join.
  std::thread editor([&] { result = WriteBackSeries(calls, target, *edited); });
  EXPECT_TRUE(WaitUntil([&] { return !ReadFileBytes(trace.file("waits")).empty(); }))
      << "the write-back took no lock";
  // While it waits, the folder is byte for byte as it was before.
  EXPECT_EQ(FolderBytes(data.path()), before);
  other.Release();  // the other writer is done
  editor.join();
  EXPECT_TRUE(result.written);
  // Four bars starting at 20 end at close 23, just as three bars starting at 20 ended at 22 above.
  EXPECT_EQ(result.values.LastClose, 23);
  const BarSeriesPtr after = calls.Read(format, target.dir, target.ticker);
  ASSERT_TRUE(HasBars(after.get()));
  // The four edited bars replaced the three seeded ones.
  EXPECT_EQ(after->Count, 4);
}

// The lambda names each instance by its label, e.g.
// Stores/WriteBackOnStore.WaitsWhileAnotherProcessWritesTheFolder/TextStore.
INSTANTIATE_TEST_SUITE_P(Stores, WriteBackOnStore,
                         ::testing::Values(LockingStore{"larchstore.so", "Text/CSV", "TextStore"},
                                           LockingStore{"cedarstore.so", "Meta Stock", "MetaStock"}),
                         [](const auto& info) { return std::string(info.param.label); });
