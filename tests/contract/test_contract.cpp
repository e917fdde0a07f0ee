// One contract for every plug-in module the build produces: exactly its
// exports, a valid info record that a second call repeats, null for unknown
// commands and missing arguments, results the host's release functions free
// (the sanitizer build checks the pairing), and series of Count 0 or below
// taken as no data.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "base/encoding.h"
#include "plugin_api/mbapi_helpers.h"
#include "tests/contract/contract_modules.h"
#include "tests/support/series_bars.h"
#include "tests/support/temp_dir.h"

// The modules bring in glib (through Qt) whose per-thread blocks live in
// dynamic TLS; this toolchain's LeakSanitizer crashes walking such a block at
// exit. TLS is therefore not scanned here, and glib's blocks that only TLS
// holds are not counted as leaks. Everything our code allocates still is.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace {

std::string Text(const char* s) { return s ? s : "<null>"; }

::testing::AssertionResult IsName(const char* s) {
  if (!s) return ::testing::AssertionFailure() << "null";
  if (!*s) return ::testing::AssertionFailure() << "empty";
  if (!IsValidUtf8(s)) return ::testing::AssertionFailure() << "not UTF-8";
  return ::testing::AssertionSuccess();
}

// ---- every module

class ModuleContract : public ::testing::TestWithParam<ContractModule> {};

TEST_P(ModuleContract, ExportsExactlyTheEntriesOfItsKinds) {
  const ContractModule& m = GetParam();
  ASSERT_TRUE(m.isSource || m.isFormat) << "neither kind";
  std::set<std::string> expected;
  if (m.isSource) expected.insert({kMbpsInfoName, kMbpsHandleName});
  if (m.isFormat) expected.insert({kMbpfInfoName, kMbpfHandleName});
  const std::vector<std::string> names = ExportedSymbols(m.path);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  EXPECT_EQ(names.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Built, ModuleContract, ::testing::ValuesIn(BuiltModules()),
                         [](const auto& info) { return ModuleName(info.param); });

// ---- sources

class SourceContract : public ::testing::TestWithParam<ContractModule> {
 protected:
  void SetUp() override {
    b_ = &BindSource(GetParam());
    ASSERT_TRUE(b_->info && b_->handle);
    ASSERT_EQ(b_->infoResult, 1);
  }
  void* Call(int cmd, void* arg) const { return b_->handle(cmd, arg); }
  // A list whose folder does not exist: no source can make its download file
  // there, nor find files of its own.
  TListRecord List() {
    const TSourceInfo& r = b_->record;
    TListRecord list{};
    list.Name = name_.data();
    list.Dir = dir_.data();
    list.Source = r.Name;
    list.Platform = r.PlatformCount ? r.Platforms[0] : empty_.data();
    list.PlatformIndex = r.PlatformCount ? 0 : kNoIndex;
    list.TimeFrame = r.TimeFrameCount ? r.TimeFrames[0] : std::uint8_t{tfDay};
    list.SourceIndex = 0;
    list.FormatIndex = kNoIndex;
    return list;
  }

  const BoundSource* b_ = nullptr;
  std::string name_ = "contract";
  std::string dir_ = ContractFolder() + "no-such-folder/";
  std::string empty_;
};

TEST_P(SourceContract, InfoRecordIsValidAndASecondCallRepeatsIt) {
  const TSourceInfo& r = b_->record;
  EXPECT_EQ(r.Kind, kSourceKind);
  EXPECT_TRUE(IsName(r.Name));
  char** platforms = r.Platforms;
  std::uint8_t* frames = r.TimeFrames;
  if (r.PlatformCount) {
    ASSERT_NE(platforms, nullptr);
  }
  for (int i = 0; i < r.PlatformCount; ++i) EXPECT_NE(platforms[i], nullptr) << i;
  if (r.TimeFrameCount) {
    ASSERT_NE(frames, nullptr);
  }

  TSourceInfo again{};
  ASSERT_EQ(b_->info(&again), 1);
  EXPECT_EQ(Text(again.Name), Text(r.Name));
  ASSERT_EQ(again.PlatformCount, r.PlatformCount);
  for (int i = 0; i < r.PlatformCount; ++i) EXPECT_EQ(Text(again.Platforms[i]), Text(platforms[i]));
  ASSERT_EQ(again.TimeFrameCount, r.TimeFrameCount);
  if (r.TimeFrameCount) {
    EXPECT_EQ(std::memcmp(again.TimeFrames, frames, r.TimeFrameCount), 0);
  }
  EXPECT_EQ(again.HasSettings, r.HasSettings);
  EXPECT_EQ(again.CanListTickers, r.CanListTickers);
}

TEST_P(SourceContract, UnknownCommandsAndMissingArgumentsGiveNull) {
  TListRecord list = List();
  char ticker[] = "CONTRACT";
  TSourceRequest req{&list, ticker, 40000, 40010};
  for (int cmd : {0, 5, 6, 11, -1, 1000, INT_MIN, INT_MAX}) EXPECT_EQ(Call(cmd, &req), nullptr) << cmd;
  // scSettings takes no argument: it shows a dialog, so it is left out here.
  for (int cmd : {scTickerInfo, scGetBars, scTickerList}) EXPECT_EQ(Call(cmd, nullptr), nullptr) << cmd;
  TSourceRequest noTicker{&list, nullptr, 40000, 40010};
  EXPECT_EQ(Call(scTickerInfo, &noTicker), nullptr);
  EXPECT_EQ(Call(scGetBars, &noTicker), nullptr);
  TSourceRequest noList{nullptr, ticker, 40000, 40010};
  EXPECT_EQ(Call(scGetBars, &noList), nullptr);
  // Whatever a source says of a ticker without its list, the host frees it.
  CStringPtr text(static_cast<char*>(Call(scTickerInfo, &noList)));
}

TEST_P(SourceContract, ResultsAreFreedByTheHostsReleaseFunctions) {
  TListRecord list = List();
  char ticker[] = "CONTRACT";
  TSourceRequest req{&list, ticker, 40000, 0};
  CStringPtr text(static_cast<char*>(Call(scTickerInfo, &req)));
  if (text) {
    EXPECT_TRUE(IsValidUtf8(text.get()));
  }
  BarSeriesPtr bars(static_cast<TBarSeries*>(Call(scGetBars, &req)));
  req.To = 40010;
  BarSeriesPtr bounded(static_cast<TBarSeries*>(Call(scGetBars, &req)));
  if (!b_->record.CanListTickers) return;
  std::vector<std::string> platforms = {""};
  for (int i = 0; i < b_->record.PlatformCount; ++i) platforms.push_back(b_->record.Platforms[i]);
  for (std::string& p : platforms) {
    TickerListPtr names(static_cast<TTickerList*>(Call(scTickerList, p.data())));
    if (names && names->Count > 0) {
      char** array = names->Names;
      ASSERT_NE(array, nullptr) << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Built, SourceContract, ::testing::ValuesIn(BuiltSources()),
                         [](const auto& info) { return ModuleName(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SourceContract);

// ---- formats

class FormatContract : public ::testing::TestWithParam<ContractModule> {
 protected:
  void SetUp() override {
    b_ = &BindFormat(GetParam());
    ASSERT_TRUE(b_->info && b_->handle);
    ASSERT_EQ(b_->infoResult, 1);
  }
  void* Call(int cmd, void* arg) const { return b_->handle(cmd, arg); }
  TFormatRequest Request(const std::string& ticker, void* data = nullptr) const {
    return FormatRequest(dir_.path(), ticker, data);
  }
  BarSeriesPtr Read(const std::string& ticker) {
    TFormatRequest r = Request(ticker);
    return BarSeriesPtr(static_cast<TBarSeries*>(Call(fcRead, &r)));
  }
  void Store(int cmd, const std::string& ticker, TBarSeries* bars) {
    TFormatRequest r = Request(ticker, bars);
    EXPECT_EQ(Call(cmd, &r), nullptr) << cmd;
  }

  const BoundFormat* b_ = nullptr;
  TempDir dir_;
};

// Daily bars from 2009-03-02 on, whole days, so every store keeps them.
BarSeriesPtr DailyBars(int count, int from = 0) {
  BarSeriesPtr s(NewBarSeries(count));
  for (int i = 0; i < count; ++i) {
    s->Date[i] = 39874 + from + i;
    s->Open[i] = 10.f + static_cast<float>(i);
    s->High[i] = 12.f + static_cast<float>(i);
    s->Low[i] = 9.f + static_cast<float>(i);
    s->Close[i] = 11.f + static_cast<float>(i);
    s->Volume[i] = 1000.f;
  }
  return s;
}

TEST_P(FormatContract, InfoRecordIsValidAndASecondCallRepeatsIt) {
  const TFormatInfo& r = b_->record;
  EXPECT_EQ(r.Kind, kFormatKind);
  EXPECT_TRUE(IsName(r.Name));
  const char* mask = r.FileMask;
  EXPECT_NE(mask, nullptr);
  TFormatInfo again{};
  ASSERT_EQ(b_->info(&again), 1);
  EXPECT_EQ(Text(again.Name), Text(r.Name));
  EXPECT_EQ(Text(again.FileMask), Text(mask));
  EXPECT_EQ(again.HasOptions, r.HasOptions);
}

TEST_P(FormatContract, UnknownCommandsAndMissingArgumentsGiveNull) {
  TFormatRequest r = Request("CONTRACT");
  for (int cmd : {0, 11, 12, -1, 1000, INT_MIN, INT_MAX}) EXPECT_EQ(Call(cmd, &r), nullptr) << cmd;
  for (int cmd = fcOptions; cmd <= fcSaveFile; ++cmd) EXPECT_EQ(Call(cmd, nullptr), nullptr) << cmd;
  // A rename without its new name.
  EXPECT_EQ(Call(fcRename, &r), nullptr);
  // fcInfo never hands back the caller's stale Data.
  TLastValues stale{};
  TFormatRequest info = Request("CONTRACT", &stale);
  info.First = 5;
  EXPECT_EQ(Call(fcInfo, &info), nullptr);
  const void* data = info.Data;
  const double first = info.First;
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(first, 0);
}

TEST_P(FormatContract, ResultsAreFreedByTheHostsReleaseFunctions) {
  BarSeriesPtr bars = DailyBars(3);
  Store(fcWrite, "T", bars.get());
  BarSeriesPtr more = DailyBars(2, 3);
  Store(fcAppend, "T", more.get());
  BarSeriesPtr back = Read("T");
  TFormatRequest info = Request("T");
  EXPECT_EQ(Call(fcInfo, &info), nullptr);
  LastValuesPtr values(static_cast<TLastValues*>(info.Data));
  std::string folder = dir_.path();
  TickerListPtr names(static_cast<TTickerList*>(Call(fcListTickers, folder.data())));
  if (names && names->Count > 0) {
    char** array = names->Names;
    ASSERT_NE(array, nullptr);
  }
  char to[] = "U";
  TFormatRequest rename = Request("T", to);
  EXPECT_EQ(Call(fcRename, &rename), nullptr);
  BarSeriesPtr renamed = Read("U");
  TFormatRequest del = Request("U");
  EXPECT_EQ(Call(fcDelete, &del), nullptr);
  // No file was opened: saving writes nothing and returns 0.
  EXPECT_EQ(Call(fcSaveFile, bars.get()), nullptr);
}

TEST_P(FormatContract, ASeriesOfCountZeroOrBelowIsNoData) {
  BarSeriesPtr bars = DailyBars(3);
  Store(fcWrite, "T", bars.get());
  BarSeriesPtr before = Read("T");
  TBarSeries none[] = {{0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                       {-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                       {INT32_MIN, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
  for (TBarSeries& s : none) {
    const std::int32_t count = s.Count;
    SCOPED_TRACE(count);
    Store(fcAppend, "T", &s);  // nothing to merge: the stored bars stay
    BarSeriesPtr after = Read("T");
    ASSERT_EQ(before == nullptr, after == nullptr);
    if (before) {
      ASSERT_EQ(after->Count, before->Count);
      for (std::int32_t i = 0; i < before->Count; ++i) EXPECT_EQ(after->Date[i], before->Date[i]);
    }
    Store(fcAppend, "E", &s);  // nothing stored, nothing given
    Store(fcWrite, "E", &s);
    BarSeriesPtr empty = Read("E");
    if (empty) {
      EXPECT_FALSE(HasBars(empty.get()));
    }
    EXPECT_EQ(Call(fcSaveFile, &s), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Built, FormatContract, ::testing::ValuesIn(BuiltFormats()),
                         [](const auto& info) { return ModuleName(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FormatContract);

}  // namespace
