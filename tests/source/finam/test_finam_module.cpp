// The real module build/bin/tarnfeed.so through the contract, as the host
// loads it: exports, info record, unknown commands, ownership of results,
// with the stub server standing in for the vendor.
#include <gtest/gtest.h>

#include <unistd.h>
#include <set>
#include <string>
#include <vector>

#include <cstdlib>
#include <filesystem>

#include "base/module.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/contract/contract_modules.h"
#include "tests/source/webframe/webframe_test_util.h"
#include "tests/support/module_probe.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stub_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class TarnfeedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_.serve("/export",
               "<DATE>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>\r\n"
               "05/03/09,00:00:00,101.5,103.2,100.1,102.7,12345\r\n"
               "06/03/09,00:00:00,102.7,104.0,101.9,103.5,98765\r\n");
    WriteFileBytes(dir_.file("finam.ini"), "[main]\nurl=" +
                                               srv_.url("/export?market=%d&em=%d&p=%d&df=%d&mf=%d&yf=%d&dt=%d"
                                                        "&mt=%d&yt=%d&code=%s&datf=%d") +
                                               "\nsite=" + srv_.url("") + "\n");
    WriteFileBytes(dir_.file("finam.dat"), "[Forex]\r\nEURUSD=83,Euro\r\nGBPUSD=84,Pound\r\n");
    std::string error;
    module_ = Module::Load(MB_BIN_DIR "/tarnfeed.so", &error);
    ASSERT_TRUE(module_) << error;
    info_ = reinterpret_cast<TMbpsInfo>(module_.Symbol(kMbpsInfoName));
    handle_ = reinterpret_cast<TMbpsHandle>(module_.Symbol(kMbpsHandleName));
    ASSERT_TRUE(info_ && handle_);
    ASSERT_EQ(info_(&record_), 1);
  }
  // The blocks of the record are the plug-in's; a module that is unloaded
  // would leave them unreachable, so the test releases them first.
  void TearDown() override { ReleaseInfoRecord(record_); }

  TempDir dir_;
  ScopedWorkingDir cwd_{dir_.path()};  // the plug-in reads its files from there
  StubServer srv_;
  // The module and the plug-in it made: unloaded after each test, so that the
  // next one starts with a fresh plug-in reading its own folder's settings.
  Module module_;
  TMbpsInfo info_ = nullptr;
  TMbpsHandle handle_ = nullptr;
  TSourceInfo record_{};
};

TEST_F(TarnfeedModule, ExportsOnlyTheSourcePair) {
  Module again = Module::Load(MB_BIN_DIR "/tarnfeed.so");
  ASSERT_TRUE(again);
  EXPECT_NE(again.Symbol(kMbpsInfoName), nullptr);
  EXPECT_EQ(again.Symbol(kMbpfInfoName), nullptr);
  EXPECT_EQ(again.Symbol(kMbpfHandleName), nullptr);
  // Nothing else: not the shared entry code the pair forwards to, nor
  // anything of the libraries linked in.
  const std::vector<std::string> names = ExportedSymbols(MB_BIN_DIR "/tarnfeed.so");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{kMbpsInfoName, kMbpsHandleName}));
  EXPECT_EQ(names.size(), 2u);
}

TEST_F(TarnfeedModule, UnloadingTheModuleEndsItsPlugin) {
  TestList list(dir_.path(), "Forex", 8, tfDay);
  auto req = list.Request("EURUSD", EncodeDate(2009, 3, 5), EncodeDate(2009, 4, 10));
  ReleaseInfoRecord(record_);
  module_.Unload();
  EXPECT_FALSE(ModuleIsLoaded(MB_BIN_DIR "/tarnfeed.so"));
  // Loaded again with other settings, the module reads them afresh.
  WriteFileBytes(dir_.file("finam.ini"), "[main]\nurl=" + srv_.url("/other?market=%d") + "\n");
  module_ = Module::Load(MB_BIN_DIR "/tarnfeed.so");
  ASSERT_TRUE(module_);
  auto info = reinterpret_cast<TMbpsInfo>(module_.Symbol(kMbpsInfoName));
  auto handle = reinterpret_cast<TMbpsHandle>(module_.Symbol(kMbpsHandleName));
  ASSERT_EQ(info(&record_), 1);
  BarSeriesPtr bars(static_cast<TBarSeries*>(handle(scGetBars, &req->req)));
  EXPECT_EQ(srv_.requestCount("/other"), 1u);
  EXPECT_EQ(srv_.requestCount("/export"), 0u);
}

TEST_F(TarnfeedModule, InfoRecordDescribesFinam) {
  EXPECT_EQ(record_.Kind, kSourceKind);
  EXPECT_STREQ(record_.Name, "FINAM");
  ASSERT_EQ(record_.PlatformCount, 29);
  EXPECT_STREQ(record_.Platforms[0], "ММВБ-Top");
  EXPECT_STREQ(record_.Platforms[8], "Forex");
  EXPECT_STREQ(record_.Platforms[12], "РТС-GTS");
  ASSERT_EQ(record_.TimeFrameCount, 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(record_.TimeFrames[i], i + 1);
  EXPECT_EQ(record_.HasSettings, 1);
  EXPECT_EQ(record_.CanListTickers, 1);
  // A second call describes the plug-in again from the same blocks, which
  // stay the plug-in's.
  TSourceInfo second{};
  EXPECT_EQ(info_(&second), 1);
  EXPECT_STREQ(second.Name, "FINAM");
  char* firstName = record_.Name;
  char* secondName = second.Name;
  EXPECT_EQ(secondName, firstName);
}

TEST_F(TarnfeedModule, UnknownCommandsReturnNothing) {
  char platform[] = "Forex";
  for (int cmd : {0, 5, -1, 100}) EXPECT_EQ(handle_(cmd, platform), nullptr) << cmd;
  EXPECT_EQ(handle_(scGetBars, nullptr), nullptr);
  EXPECT_EQ(srv_.requestCount(), 0u);
}

TEST_F(TarnfeedModule, ResultsAreReleasedByTheHostsRules) {
  TestList list(dir_.path(), "Forex", 8, tfDay);
  auto req = list.Request("EURUSD", EncodeDate(2009, 3, 5), EncodeDate(2009, 4, 10));
  // Bars: the host frees each column with delete[], then the record with delete.
  BarSeriesPtr bars(static_cast<TBarSeries*>(handle_(scGetBars, &req->req)));
  ASSERT_TRUE(HasBars(bars.get()));
  EXPECT_EQ(bars->Count, 2);
  EXPECT_EQ(bars->Date[1], EncodeDate(2009, 3, 6));
  EXPECT_EQ(bars->Volume[1], 98765.0f);
  EXPECT_EQ(srv_.requestCount("/export"), 1u);
  // Texts and lists: free().
  CStringPtr info(static_cast<char*>(handle_(scTickerInfo, &req->req)));
  EXPECT_STREQ(info.get(), "Euro");
  char platform[] = "Forex";
  TickerListPtr tickers(static_cast<TTickerList*>(handle_(scTickerList, platform)));
  EXPECT_EQ(TickerNames(tickers.get()), (std::vector<std::string>{"EURUSD", "GBPUSD"}));
  char missing[] = "Товары";
  TickerListPtr none(static_cast<TTickerList*>(handle_(scTickerList, missing)));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count, 0);
  // Without a QApplication the settings command shows nothing and returns 0.
  EXPECT_EQ(handle_(scSettings, nullptr), nullptr);
}

}  // namespace
