// Four threads in the plug-in on one folder at once: new tickers, merges,
// whole writes, reads and infos. Every ticker ends with its own bars and the
// folder stays whole.
#include <gtest/gtest.h>

#include <thread>

#include "plugins/format/metastock/ms_store_plugin.h"
#include "tests/format/metastock/metastock_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace metastock;
using namespace mstest;

// Each of the four threads owns ticker "T" plus its number. It writes the first 10 bars, then
// merges five new bars in each of 40 rounds, so every ticker should end with 210 bars. Between
// merges it asks for info on the next thread's ticker and reads the ticker two ahead. Those
// tickers may not be written yet.
TEST(MsStress, FourThreadsOnOneFolderEndConsistent) {
  TempDir dir;
  constexpr int kThreads = 4, kRounds = 40;
  // One plug-in object serves every thread, so all four threads share whatever state it and the
  // dispatcher keep.
  MetaStockPlugin plugin(nullptr);
  auto call = [&plugin](int cmd, void* arg) { return storecommon::DispatchFormatCommand(&plugin, cmd, arg); };
  auto work = [&](int who) {
    const std::string ticker = "T" + std::to_string(who);
    // The last argument differs per thread, so each ticker's bars differ from the others' and a
    // mix-up between tickers shows in the final check.
    const auto all = Bars(msref::SecondsOf(2010, 1, 1), kRounds * 5 + 10, 86400, static_cast<float>(who));
    auto series = Series(std::vector<RefBar>(all.begin(), all.begin() + 10));
    TFormatRequest w = FormatRequest(dir.path(), ticker, series.get());
    call(fcWrite, &w);
    for (int round = 0; round < kRounds; ++round) {
      // Each merge repeats the last stored bar, as an update does.
      auto piece = Series(std::vector<RefBar>(all.begin() + 9 + 5 * round, all.begin() + 15 + 5 * round));
      // In round r the piece holds bars 9+5r to 14+5r. Round 0 sends bars 9..14 over the stored
      // 0..9, and round 39 sends bars 204..209, the last of the 210.
      TFormatRequest a = FormatRequest(dir.path(), ticker, piece.get());
      call(fcAppend, &a);
      // The info answer is allocated by the plug-in and freed here with std::free. It may be null
      // when the neighbour ticker does not exist yet.
      TFormatRequest i = FormatRequest(dir.path(), "T" + std::to_string((who + 1) % kThreads));
      call(fcInfo, &i);
      std::free(i.Data);
      TFormatRequest r = FormatRequest(dir.path(), "T" + std::to_string((who + 2) % kThreads));
      FreeBarSeries(static_cast<TBarSeries*>(call(fcRead, &r)));
      // The ticker-list command takes the folder as a plain char pointer, hence the const_cast.
      FreeTickerList(static_cast<TTickerList*>(call(fcListTickers, const_cast<char*>(dir.path().c_str()))));
    }
  };
  std::vector<std::thread> threads;
  for (int who = 0; who < kThreads; ++who) threads.emplace_back(work, who);
  for (std::thread& t : threads) t.join();

  // All threads are joined before this point, so the independent reader sees the folder as the
  // last command left it.
  const msref::RefFolder f = msref::ReadFolder(dir.path());
  ASSERT_TRUE(f.problems.empty()) << f.problems.front();
  // Exactly four entries in both master files means no concurrent first write created a second
  // entry for the same ticker.
  ASSERT_EQ(f.master.size(), static_cast<std::size_t>(kThreads));
  ASSERT_EQ(f.emaster.size(), static_cast<std::size_t>(kThreads));
  for (int who = 0; who < kThreads; ++who) {
    const auto all = Bars(msref::SecondsOf(2010, 1, 1), kRounds * 5 + 10, 86400, static_cast<float>(who));
    EXPECT_EQ(*f.bars("T" + std::to_string(who)), all) << who;
  }
}

}  // namespace
