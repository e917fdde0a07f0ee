// Every module's commands from eight threads at once, as the host's update
// threads, period download and UI thread enter a plug-in; the thread
// sanitizer build checks that the plug-ins serialise what they share.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "plugin_api/mbapi_helpers.h"
#include "tests/contract/contract_modules.h"
#include "tests/support/temp_dir.h"

namespace {

// Number of threads RunThreads starts. Each thread gets its own id from 0 to 7.
constexpr int kThreads = 8;
// Rounds each thread runs. Every round issues the full set of commands once.
constexpr int kRounds = 25;

// Flat bars (every price 10, volume 100) on consecutive day numbers starting at 39874 + from. For
// example, DailyBars(3, 18) dates its bars 39892, 39893 and 39894.
BarSeriesPtr DailyBars(int count, int from) {
  BarSeriesPtr s(NewBarSeries(count));
  for (int i = 0; i < count; ++i) {
    s->Date[i] = 39874 + from + i;
    s->Open[i] = s->High[i] = s->Low[i] = s->Close[i] = 10.f;
    s->Volume[i] = 100.f;
  }
  return s;
}

// Starts kThreads threads that all run the same work with their own id, then joins them all. It
// returns only after every thread has finished, so anything the work captures by reference only
// needs to outlive this call.
void RunThreads(const std::function<void(int)>& work) {
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id) threads.emplace_back(work, id);
  for (auto& t : threads) t.join();
}

class SourceConcurrency : public ::testing::TestWithParam<ContractModule> {};

// All threads share one TListRecord and only read it. Its Name, Dir and Platform point into the
// strings below, which stay alive on this stack frame until RunThreads has joined every thread.
TEST_P(SourceConcurrency, CommandsFromEightThreadsAtOnce) {
  const BoundSource& b = BindSource(GetParam());
  ASSERT_TRUE(b.handle);
  ASSERT_EQ(b.infoResult, 1);
  std::string name = "contract", dir = ContractFolder() + "no-such-folder/";
  // The first listed platform and index 0 when the module lists any; otherwise an empty platform
  // with kNoIndex.
  std::string platform = b.record.PlatformCount ? b.record.Platforms[0] : "";
  TListRecord list{};
  list.Name = name.data();
  list.Dir = dir.data();
  list.Platform = platform.data();
  list.PlatformIndex = b.record.PlatformCount ? 0 : kNoIndex;
  list.TimeFrame = b.record.TimeFrameCount ? b.record.TimeFrames[0] : std::uint8_t{tfDay};
  RunThreads([&](int id) {
    // id % 3 gives threads 0, 3 and 6 "T0", threads 1, 4 and 7 "T1", and threads 2 and 5 "T2". Up
    // to three threads therefore ask for the same ticker at the same time.
    std::string ticker = "T" + std::to_string(id % 3);
    for (int round = 0; round < kRounds; ++round) {
      // The third field moves by one each round, from 40000.0 to 40024.0. The results are only
      // taken over and released, not checked; the sanitizer build and the absence of a crash are
      // the test.
      TSourceRequest req{&list, ticker.data(), 40000.0 + round, 0};
      CStringPtr text(static_cast<char*>(b.handle(scTickerInfo, &req)));
      BarSeriesPtr bars(static_cast<TBarSeries*>(b.handle(scGetBars, &req)));
      // The ticker list is asked for only when the module's record says it can list tickers.
      if (b.record.CanListTickers) {
        TickerListPtr names(static_cast<TTickerList*>(b.handle(scTickerList, platform.data())));
      }
    }
  });
}

// One test per built source module, named by ModuleName. The macro below lets a build with no such
// modules pass instead of reporting an uninstantiated suite.
INSTANTIATE_TEST_SUITE_P(Built, SourceConcurrency, ::testing::ValuesIn(BuiltSources()),
                         [](const auto& info) { return ModuleName(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SourceConcurrency);

class FormatConcurrency : public ::testing::TestWithParam<ContractModule> {};

TEST_P(FormatConcurrency, CommandsFromEightThreadsAtOnce) {
  const BoundFormat& b = BindFormat(GetParam());
  ASSERT_TRUE(b.handle);
  ASSERT_EQ(b.infoResult, 1);
  TempDir dir;
  // Builds a request for this test's temporary folder. Dir and ticker are copied into the fixed
  // fields, and data is stored as given.
  auto request = [&](const std::string& ticker, void* data) {
    TFormatRequest r{};
    CopyFixed255(r.Dir, dir.path());
    CopyFixed255(r.Ticker, ticker);
    r.Data = data;
    return r;
  };
  // Seeds "A" and "B" with 20 bars each (day offsets 0 to 19) before any thread starts, so that
  // the concurrent appends, infos and reads find existing files.
  for (const char* ticker : {"A", "B"}) {
    BarSeriesPtr first = DailyBars(20, 0);
    TFormatRequest r = request(ticker, first.get());
    b.handle(fcWrite, &r);
  }
  RunThreads([&](int id) {
    // Two tickers that every thread shares, and one of its own.
    const std::string tickers[] = {"A", "B", "own" + std::to_string(id)};
    // A copy of the path per thread, whose data() is passed to the ticker-list command.
    std::string folder = dir.path();
    for (int round = 0; round < kRounds; ++round) {
      // (round + id) % 3 rotates each thread through its three tickers. Thread 2, for example,
      // starts on its own ticker in round 0 and moves to "A" in round 1, so at any moment the
      // threads are spread over the shared and the private files.
      const std::string& ticker = tickers[static_cast<std::size_t>(round + id) % 3];
      // Three bars starting at offset 18 + round % 5, from 18 to 22. Round 0 overlaps the seeded
      // offsets 18 and 19, while round 4 writes 22 to 24, past them.
      BarSeriesPtr bars = DailyBars(3, 18 + round % 5);
      TFormatRequest r = request(ticker, bars.get());
      // Every fourth round rewrites the ticker's bars; the other rounds append to them.
      b.handle(round % 4 == 0 ? fcWrite : fcAppend, &r);
      TFormatRequest info = request(ticker, nullptr);
      b.handle(fcInfo, &info);
      // fcInfo leaves its result in the request's Data field, which is taken over here as
      // TLastValues.
      LastValuesPtr values(static_cast<TLastValues*>(info.Data));
      TFormatRequest read = request(ticker, nullptr);
      BarSeriesPtr back(static_cast<TBarSeries*>(b.handle(fcRead, &read)));
      TickerListPtr names(static_cast<TTickerList*>(b.handle(fcListTickers, folder.data())));
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Built, FormatConcurrency, ::testing::ValuesIn(BuiltFormats()),
                         [](const auto& info) { return ModuleName(info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FormatConcurrency);

}  // namespace
