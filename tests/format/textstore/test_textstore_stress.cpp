// Eight threads in the built module at once, on one ticker and on two, as
// the host's update threads, period download and UI thread enter it. Every
// read sees whole lines in order, and every file ends as whole content.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "base/module.h"
#include "plugins/format/textstore/core/text_layout.h"
#include "plugins/format/textstore/core/text_lines.h"
#include "plugins/format/textstore/core/text_store.h"
#include "plugins/format/textstore/core/text_store_whole.h"
#include "plugins/format/textstore/core/text_write.h"
#include "tests/format/textstore/textstore_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

const double kStart = At(2009, 2, 2, 10);

// Bars one minute apart from minute `from` on; the close tells the writer.
std::vector<SeriesBar> Bars(int from, int count, int writer) {
  std::vector<SeriesBar> bars;
  for (int i = 0; i < count; ++i)
    bars.push_back({TruncDateTimeToSecond(kStart + (from + i) / 1440.0), 1, 2, 0.5f,
                    static_cast<float>(writer), 100, 0});
  return bars;
}

class Plugin {
 public:
  Plugin() {
    std::string error;
    module_ = Module::Load(std::string(MB_BIN_DIR) + "/larchstore.so", &error);
    EXPECT_TRUE(module_) << error;
    handle_ = reinterpret_cast<TMbpfHandle>(module_.Symbol(kMbpfHandleName));
    // As the host does, the info entry runs before any command.
    auto info = reinterpret_cast<TMbpfInfo>(module_.Symbol(kMbpfInfoName));
    TFormatInfo record{};
    if (!info || info(&record) != 1) handle_ = nullptr;
  }
  ~Plugin() { module_.Keep(); }
  void* operator()(int cmd, void* arg) const { return handle_(cmd, arg); }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  Module module_;
  TMbpfHandle handle_ = nullptr;
};

// Whole lines, each one the store writes, dates ascending.
::testing::AssertionResult WholeAndOrdered(const TBarSeries* s) {
  if (!s) return ::testing::AssertionFailure() << "nothing read";
  for (std::int32_t i = 0; i < s->Count; ++i) {
    if (s->Date[i] == 0 || s->Open[i] != 1 || s->Volume[i] != 100)
      return ::testing::AssertionFailure() << "torn line at bar " << i;
    if (i > 0 && !(s->Date[i - 1] < s->Date[i]))
      return ::testing::AssertionFailure() << "out of order at bar " << i;
  }
  return ::testing::AssertionSuccess();
}

TEST(TextStoreStress, EightThreadsOnOneTickerAndOnTwo) {
  Plugin plugin;
  ASSERT_TRUE(plugin);
  TempDir dir;
  for (const char* ticker : {"A", "B"}) {
    BarSeriesPtr first = SeriesOfBars(Bars(0, 300, 0));
    TFormatRequest r = FormatRequest(dir.path(), ticker, first.get());
    plugin(fcWrite, &r);
  }
  std::atomic<int> failures{0};
  auto worker = [&](int id) {
    std::mt19937 rng(static_cast<unsigned>(id));
    for (int op = 0; op < 120; ++op) {
      const char* ticker = id < 4 || rng() % 2 ? "A" : "B";
      TFormatRequest r = FormatRequest(dir.path(), ticker);
      BarSeriesPtr bars;
      switch (rng() % 4) {
        case 0: {  // an update: the last stored minutes again and a few new ones
          bars = SeriesOfBars(Bars(200 + static_cast<int>(rng() % 200), 1 + rng() % 20, id));
          r.Data = bars.get();
          plugin(fcAppend, &r);
          break;
        }
        case 1:
          bars = SeriesOfBars(Bars(0, 200 + static_cast<int>(rng() % 200), id));
          r.Data = bars.get();
          plugin(fcWrite, &r);
          break;
        case 2: {
          plugin(fcInfo, &r);
          LastValuesPtr values(static_cast<TLastValues*>(r.Data));
          if (!values || r.First == 0 || !(r.First < r.Last)) ++failures;
          break;
        }
        default: {
          BarSeriesPtr read(static_cast<TBarSeries*>(plugin(fcRead, &r)));
          if (!WholeAndOrdered(read.get())) ++failures;
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 8; ++id) threads.emplace_back(worker, id);
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);

  // Every line of each file is one the store wrote for some bar.
  for (const char* ticker : {"A", "B"}) {
    std::optional<LineList> lines = LoadLines(dir.file(std::string(ticker) + ".txt"));
    ASSERT_TRUE(lines);
    std::set<std::string> known = {FormatHeaderLine(NoFileLayout())};
    for (int writer = 0; writer < 8; ++writer) {
      BarSeriesPtr all = SeriesOfBars(Bars(0, 500, writer));
      for (std::int32_t i = 0; i < all->Count; ++i)
        known.insert(FormatBarLine(*all, i, NoFileLayout(), ticker));
    }
    for (std::size_t i = 0; i < lines->size(); ++i)
      EXPECT_TRUE(known.count(std::string(lines->piece(i)))) << ticker << " line " << i;
    TFormatRequest r = FormatRequest(dir.path(), ticker);
    BarSeriesPtr read(static_cast<TBarSeries*>(plugin(fcRead, &r)));
    EXPECT_TRUE(WholeAndOrdered(read.get()));
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "B.txt"}));  // no temporary file left
}

// A long file read by several threads at once, each from its own place.
TEST(TextStoreStress, ReadInPartsGivesTheBarsOfTheWholeFile) {
  TempDir dir;
  const std::string path = dir.file("T.txt");
  std::string bytes = "HEADER\r\n";
  BarSeriesPtr bars = SeriesOfBars(Bars(0, 3000, 1));
  for (std::int32_t i = 0; i < bars->Count; ++i) {
    bytes += FormatBarLine(*bars, i, NoFileLayout(), "T");
    if (i % 97 == 0) bytes += std::string(400, '7') + "\r\n";  // a line of two entries
  }
  WriteFileBytes(path, bytes);
  BarSeriesPtr whole(WholeReadBarsFile(path, NoFileLayout()));
  for (std::size_t parts : {2u, 3u, 8u}) {
    BarSeriesPtr read(ReadBarsFile(path, NoFileLayout(), ReadSplit{50, parts}));
    EXPECT_TRUE(SameSeries(read.get(), whole.get())) << parts;
  }
}

}  // namespace
