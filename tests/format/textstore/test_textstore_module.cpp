// The built module as the host loads it: exports, info record, unknown commands.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <thread>

#include "base/module.h"
#include "plugin_api/mbapi.h"
#include "tests/format/textstore/textstore_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kModule = std::string(MB_BIN_DIR) + "/larchstore.so";

TEST(LarchstoreModule, LoadsAndAnswersAsAFormatPlugin) {
  std::string error;
  Module m = Module::Load(kModule, &error);
  ASSERT_TRUE(m) << error;
  auto info = reinterpret_cast<TMbpfInfo>(m.Symbol(kMbpfInfoName));
  auto handle = reinterpret_cast<TMbpfHandle>(m.Symbol(kMbpfHandleName));
  ASSERT_NE(info, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(m.Symbol(kMbpsInfoName), nullptr);  // not a source
  EXPECT_EQ(m.Symbol(kMbpsHandleName), nullptr);
  TFormatInfo record{};
  ASSERT_EQ(info(&record), 1);
  EXPECT_STREQ(record.Name, "Text/CSV");
  EXPECT_STREQ(record.FileMask, "*.txt;*.csv");
  TempDir dir;
  TFormatRequest r = FormatRequest(dir.path(), "T");
  EXPECT_EQ(handle(0, &r), nullptr);
  EXPECT_EQ(handle(11, &r), nullptr);
  // A series made by the module is released by the host's heap.
  BarSeriesPtr bars = SeriesOfBars(MinuteBars(At(2009, 2, 1, 10), 3));
  r.Data = bars.get();
  EXPECT_EQ(handle(fcWrite, &r), nullptr);
  BarSeriesPtr back(static_cast<TBarSeries*>(handle(fcRead, &r)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Count, 3);  // the header line is the one skipped
  m.Keep();
}

// This program has no widget application: the dialog commands show nothing
// and answer null, on this thread and on any other.
TEST(LarchstoreModule, DialogCommandsWithoutAWidgetApplicationDoNothing) {
  Module m = Module::Load(kModule);
  ASSERT_TRUE(m);
  auto info = reinterpret_cast<TMbpfInfo>(m.Symbol(kMbpfInfoName));
  auto handle = reinterpret_cast<TMbpfHandle>(m.Symbol(kMbpfHandleName));
  m.Keep();
  TFormatInfo record{};
  ASSERT_EQ(info(&record), 1);
  TempDir dir;
  std::string folder = dir.path(), file = dir.file("a.txt");
  auto run = [&] {
    EXPECT_EQ(handle(fcOptions, folder.data()), nullptr);
    EXPECT_EQ(handle(fcOpenFile, file.data()), nullptr);
  };
  run();
  std::thread(run).join();
  BarSeriesPtr bars = SeriesOfBars(MinuteBars(At(2009, 2, 1, 10), 1));
  EXPECT_EQ(handle(fcSaveFile, bars.get()), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(LarchstoreModule, IconBesideTheModule) {
  EXPECT_TRUE(std::filesystem::is_regular_file(std::string(MB_BIN_DIR) + "/larchstore.png"));
}

// The module makes a write past the file-size limit fail instead of ending
// the process, so the store rolls it back: a child whose files may not grow,
// with the signal at its default action until the module is bound.
TEST(LarchstoreModule, AWritePastTheSizeLimitIsRolledBackNotFatal) {
  TempDir dir;
  const std::string stored = Crlf("<DATE>,<TIME>\n");
  WriteFileBytes(dir.file("T.txt"), stored);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_DFL);
    prctl(PR_SET_DUMPABLE, 0);
    Module m = Module::Load(kModule, nullptr);
    auto info = reinterpret_cast<TMbpfInfo>(m.Symbol(kMbpfInfoName));
    auto handle = reinterpret_cast<TMbpfHandle>(m.Symbol(kMbpfHandleName));
    TFormatInfo record{};
    if (!info || !handle || info(&record) != 1) _exit(2);
    const rlimit limit{stored.size() + 100, stored.size() + 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    BarSeriesPtr bars = SeriesOfBars(MinuteBars(At(2009, 2, 1, 10), 500));
    TFormatRequest r = FormatRequest(dir.path(), "T", bars.get());
    handle(fcAppend, &r);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFileBytes(dir.file("T.txt")), stored);
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

}  // namespace
