// Several update threads ask the one connection at once: every answer is the
// bar of its own ticker (interleaved fetches on one connection would give
// another row's bar or an error).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/source/odbc/odbc_test_util.h"

namespace {

using namespace odbc_test;

TEST(OdbcConcurrency, ThreadsAskingAtOnceEachGetTheirOwnBar) {
  SqliteDb db;
  for (int i = 0; i < 16; ++i)
    db.Exec("INSERT INTO quotes VALUES('T" + std::to_string(i) + "','2012-05-0" + std::to_string(1 + i % 9) +
            "'," + std::to_string(i) + ",1,1," + std::to_string(i + 1) + ",1)");
  WriteOdbcIni(db.dir().path(), db.ConnectString());
  auto source = LoadSource(db.dir().path());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round) {
        const int i = (t * 4 + round) % 16;
        BarSeriesPtr bars = Bars(*source, "T" + std::to_string(i));
        if (!bars || bars->Count != 1 || bars->Open[0] != float(i) || bars->Close[0] != float(i + 1)) ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
