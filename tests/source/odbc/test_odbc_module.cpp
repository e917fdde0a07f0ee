// The real module build/bin/moorfeed.so through the contract, as the host
// loads it: its exports, its info record, and each command's result in the
// ownership the host releases.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/module.h"
#include "tests/contract/contract_modules.h"
#include "tests/source/odbc/odbc_test_util.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace odbc_test;

// The module keeps what its first info call loaded for the rest of the
// process, so the suite loads it once, from one database.
class MoorfeedModule : public ::testing::Test {
 protected:
  struct Loaded {
    SqliteDb db;
    ScopedWorkingDir cwd{db.dir().path()};  // the plug-in reads odbc.ini from there
    TMbpsInfo info = nullptr;
    TMbpsHandle handle = nullptr;
  };
  static void SetUpTestSuite() {
    loaded_ = new Loaded;
    WriteOdbcIni(loaded_->db.dir().path(), loaded_->db.ConnectString());
    Module module = Module::Load(MB_BIN_DIR "/moorfeed.so");
    ASSERT_TRUE(module);
    loaded_->info = reinterpret_cast<TMbpsInfo>(module.Symbol(kMbpsInfoName));
    loaded_->handle = reinterpret_cast<TMbpsHandle>(module.Symbol(kMbpsHandleName));
    module.Keep();  // a module whose info entry ran stays loaded
  }
  static void TearDownTestSuite() {
    delete loaded_;
    loaded_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(loaded_->info && loaded_->handle);
    ASSERT_EQ(loaded_->info(&record_), 1);
  }
  void* Call(int cmd, const char* ticker, TDateTime to = 0) {
    std::string name = ticker;
    TSourceRequest req{nullptr, name.data(), 0, to};
    return loaded_->handle(cmd, &req);
  }

  static Loaded* loaded_;
  TSourceInfo record_{};
};

MoorfeedModule::Loaded* MoorfeedModule::loaded_ = nullptr;

TEST_F(MoorfeedModule, ExportsOnlyTheSourcePair) {
  Module again = Module::Load(MB_BIN_DIR "/moorfeed.so");
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Symbol(kMbpfInfoName), nullptr);
  EXPECT_EQ(again.Symbol(kMbpfHandleName), nullptr);
  // Nothing else: not the shared entry code the pair forwards to, nor
  // anything of the libraries linked in.
  const std::vector<std::string> names = ExportedSymbols(MB_BIN_DIR "/moorfeed.so");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{kMbpsInfoName, kMbpsHandleName}));
  EXPECT_EQ(names.size(), 2u);
  again.Keep();
}

TEST_F(MoorfeedModule, InfoRecordDescribesTheOdbcSource) {
  EXPECT_EQ(record_.Kind, kSourceKind);
  EXPECT_STREQ(record_.Name, "ODBC Source");
  ASSERT_EQ(record_.PlatformCount, 1);
  EXPECT_STREQ(record_.Platforms[0], "History");
  ASSERT_EQ(record_.TimeFrameCount, 1);
  EXPECT_EQ(record_.TimeFrames[0], tfDay);
  EXPECT_EQ(record_.HasSettings, 1);
  EXPECT_EQ(record_.CanListTickers, 1);
}

TEST_F(MoorfeedModule, CommandsThroughTheHandleEntry) {
  CStringPtr info(static_cast<char*>(Call(scTickerInfo, "gazp")));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info.get(), "GAZP");
  BarSeriesPtr bars(static_cast<TBarSeries*>(Call(scGetBars, "gazp")));
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(bars->Count, 1);
  EXPECT_EQ(bars->Volume[0], 250.0f);
  EXPECT_EQ(Call(scGetBars, "gazp", 40000), nullptr);
  TickerListPtr list(static_cast<TTickerList*>(loaded_->handle(scTickerList, const_cast<char*>("History"))));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(TickerNames(list.get()).front(), "GAZP");
  // No widget application in this process: the settings command shows nothing.
  EXPECT_EQ(loaded_->handle(scSettings, nullptr), nullptr);
}

}  // namespace
