// Eight host threads inside one local source at once get what one thread
// gets: the text-file source and the MetaTrader 4 source keep every
// command's state to the call and share only the lists of the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/source/mt4/core/mt4_source.h"
#include "plugins/source/textfiles/core/text_source.h"
#include "tests/source/mt4/hst_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One command's input; a `to` of 0 is the open request that runs to the end of the data.
struct Request {
  std::string ticker;
  TDateTime from, to;
};

// Everything a command handed out, as text, so that results compare whole.
std::string Answer(sourcecommon::SourcePlugin& source, std::uint8_t timeFrame, const Request& r) {
  // The list record is zeroed and only its time frame is set, so the source can tell requests
  // apart only by their time frame, ticker and dates.
  TListRecord list{};
  list.TimeFrame = timeFrame;
  // TSourceRequest takes a non-const char*; the string outlives the call, so the pointer stays
  // valid.
  TSourceRequest req{&list, const_cast<char*>(r.ticker.c_str()), r.from, r.to};
  std::string out;
  // The info text is owned here and printed as "(null)" when absent, so a missing info still
  // compares as text.
  CStringPtr info(source.TickerInfo(req));
  out += info ? info.get() : "(null)";
  BarSeriesPtr s(source.GetBars(req));
  // A null series becomes " null", which keeps "not found" distinct from an empty series.
  if (!s) return out + " null";
  // Each bar is rendered with all its values except OpenInt, so any difference in a bar changes
  // the string.
  for (std::int32_t i = 0; i < s->Count; ++i)
    out += " " + std::to_string(s->Date[i]) + "/" + std::to_string(s->Open[i]) + "/" +
           std::to_string(s->High[i]) + "/" + std::to_string(s->Low[i]) + "/" + std::to_string(s->Close[i]) +
           "/" + std::to_string(s->Volume[i]);
  return out;
}

// The single-threaded baseline; each command runs on its own before any thread starts.
std::vector<std::string> Serially(sourcecommon::SourcePlugin& source, std::uint8_t tf,
                                  const std::vector<Request>& rs) {
  std::vector<std::string> out;
  for (const Request& r : rs) out.push_back(Answer(source, tf, r));
  return out;
}

// Eight threads, each asking every request several times from its own
// starting point; every answer must be the serial one.
void ExpectSameFromEightThreads(sourcecommon::SourcePlugin& source, std::uint8_t tf,
                                const std::vector<Request>& rs) {
  const std::vector<std::string> expected = Serially(source, tf, rs);
  // Counts the answers that contain a '/', which every rendered bar adds, so that a fixture giving
  // no bars cannot pass trivially.
  const auto withBars = std::count_if(expected.begin(), expected.end(),
                                      [](const std::string& a) { return a.find('/') != std::string::npos; });
  EXPECT_GT(withBars, static_cast<long>(rs.size() / 2)) << "the fixture must give bars";
  TickerListPtr names(source.ListTickers("History"));
  const std::vector<std::string> tickers = TickerNames(names.get());
  // One counter per thread; each thread writes only its own slot, so the counters need no locking.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t k = 0; k < rs.size() * 3; ++k) {
        // Staggers the threads by 7 requests: with 90 requests (five tickers with 18 each), thread
        // 3 starts at request 21, and each thread runs 270 commands.
        const std::size_t i = (k + static_cast<std::size_t>(t) * 7) % rs.size();
        if (Answer(source, tf, rs[i]) != expected[i]) ++mismatches[t];
        // A ticker list is asked for between commands, so scans and commands interleave; every
        // list must equal the one taken before the threads started.
        TickerListPtr again(source.ListTickers("History"));
        if (TickerNames(again.get()) != tickers) ++mismatches[t];
      }
    });
  // All threads are joined before the counters are read.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// For each ticker there are nine starts, from first-2 to first+38 in steps of 5, and each is asked
// both open and as a three-day span, which makes 18 requests per ticker.
std::vector<Request> Requests(const std::vector<std::string>& tickers, TDateTime first) {
  std::vector<Request> rs;
  for (const std::string& t : tickers)
    for (TDateTime from = first - 2; from < first + 40; from += 5) {
      rs.push_back({t, from, 0});
      rs.push_back({t, from, from + 3});
    }
  return rs;
}

TEST(LocalSourcesConcurrently, TextFileSourceAnswersEightThreadsAsOne) {
  TempDir tmp;
  for (const char* dir : {"a", "b"}) {
    fs::create_directories(tmp.file(dir));
    WriteFileBytes(tmp.file(dir) + "/_format_.ini",
                   "[main]\ncolumns=DTOHLCV\ndel_date=47\ndel_time=58\nformat_date=5\nskip_line=1\n");
  }
  const std::vector<std::string> tickers = {"AAA", "BBB", "CCC", "DDD"};
  // The tickers alternate between the folders (AAA and CCC go in a, BBB and DDD in b); each file
  // holds 28 days of four bars at 10, 12, 14 and 16 o'clock, with the open set to the ticker's
  // number so the files differ.
  for (std::size_t n = 0; n < tickers.size(); ++n) {
    std::string file = "DATE,TIME,OPEN,HIGH,LOW,CLOSE,VOL\r\n";
    for (int day = 1; day <= 28; ++day)
      for (int hour = 10; hour < 18; hour += 2)
        file += "2010/02/" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "," +
                std::to_string(hour) + ":00," + std::to_string(n + 1) + "," + std::to_string(day) + ",1," +
                std::to_string(hour) + ",100\r\n";
    WriteFileBytes(tmp.file(n % 2 ? "b/" : "a/") + tickers[n] + ".txt", file);
  }
  // The folders are joined with a trailing '|', the form the settings file keeps them in.
  WriteFileBytes(tmp.file("text.ini"), "[main]\ndirs=" + tmp.file("a") + "|" + tmp.file("b") + "|\n");
  textfiles::TextFileSource source(tmp.path());
  ASSERT_EQ(source.Load(), 1);
  std::vector<std::string> asked = tickers;
  // An unknown ticker's null answers must also be the same on every thread.
  asked.push_back("missing");
  ExpectSameFromEightThreads(source, tfMin60, Requests(asked, EncodeDateTime(2010, 2, 1, 0, 0, 0)));
}

// Three hourly files, eight records a day, with each ticker's times shifted by its index in
// seconds so the files give different bars; DAILY has a period of a day.
TEST(LocalSourcesConcurrently, HistorySourceAnswersEightThreadsAsOne) {
  TempDir tmp;
  const std::vector<std::string> tickers = {"EURUSD", "GBPUSD", "USDJPY"};
  for (std::size_t n = 0; n < tickers.size(); ++n) {
    HstContent c{400, 60, {}};
    for (int day = 1; day <= 28; ++day)
      for (int hour = 0; hour < 24; hour += 3) c.rows.push_back(RowAt(UnixTime(2010, 2, day, hour) + int(n)));
    WriteHst(tmp.file(tickers[n] + ".hst"), c);
  }
  WriteHst(tmp.file("DAILY.hst"), {400, 1440, {RowAt(UnixTime(2010, 2, 1))}});
  WriteFileBytes(tmp.file("mt4.ini"), "[main]\ndirs=" + tmp.path() + "|\n");
  mt4::HistorySource source(tmp.path());
  ASSERT_EQ(source.Load(), 1);
  std::vector<std::string> asked = tickers;
  asked.push_back("DAILY");  // another period: not found for this list
  // Period 60 serves the tfHour list.
  ExpectSameFromEightThreads(source, tfHour, Requests(asked, EncodeDateTime(2010, 2, 1, 0, 0, 0)));
}

}  // namespace
