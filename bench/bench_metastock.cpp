// The MetaStock store: fcRead and fcWrite of whole histories (at most 65534
// bars a ticker) in the daily 7-field layout (28-byte records, a bar a day)
// and the intraday 8-field layout (32 bytes, a bar a minute), the record
// conversion alone, fcInfo against the history's length, and fcAppend of a
// few bars onto short and long histories. fcWrite is measured rewriting a
// ticker's bars in place of the same range (the data file alone changes) and
// with a range that moves (the directory files change too).
//
// Beside them, in the same run, the floors that no store can go below on
// this machine: the record bytes copied in memory (for the conversion), the
// data file's bytes read into freshly allocated columns of the series' size
// (for fcRead: the host owns the result, so its memory is always new), and
// the data file's bytes put in place by the same staged replace fcWrite uses
// (temporary file, flush, rename; for fcWrite).
//
// fcRead's result belongs to the host, so its memory is new to the store on
// every call. Whether it is also new to the process depends on the
// allocator: here freed memory stays with the process (as in a program whose
// heap holds other objects), and the reads are measured again with every
// free page handed back to the kernel between calls (malloc_trim, outside
// the timing), where a virtual machine's cost of first touching a page shows.
//
// The folders lie under /tmp, or $MB_BENCH_DIR (a RAM disk such as /dev/shm
// shows the store without the disk's flushes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/atomic_replace.h"
#include "base/file_io.h"
#include "bench/textstore_data.h"
#include "plugin_api/date_helpers.h"
#include "plugins/format/metastock/core/ms_data.h"
#include "plugins/format/metastock/core/ms_directory.h"
#include "plugins/format/metastock/core/ms_folder.h"
#include "plugins/format/metastock/core/ms_layout.h"
#include "plugins/format/metastock/core/ms_store.h"
#include "plugins/format/metastock/ms_store_plugin.h"

using namespace metastock;

namespace {

void* StoreCommand(int cmd, void* arg) {
  static MetaStockPlugin store(nullptr);
  return storecommon::DispatchFormatCommand(&store, cmd, arg);
}

// The two layouts measured, each in a folder of its own (a folder's first
// ticker sets the layout of the others).
struct Layout {
  const char* label;
  MsLayout layout;
  const LayoutShape* shape;
  const char* folder;
};
const Layout kLayouts[] = {{"daily, 7 fields", {'D', 7, 0}, &kDaily7, "daily/"},
                           {"intraday, 8 fields", {'I', 8, 1}, &kIntraday8, "intraday/"}};

const Layout& LayoutOf(const benchmark::State& state) {
  return kLayouts[static_cast<std::size_t>(state.range(1))];
}

std::string FolderOf(const Layout& l) {
  const std::string dir = BenchFolder() + l.folder;
  if (mkdir(dir.c_str(), 0755) == 0 && !WriteOptions(dir, l.layout))
    throw std::runtime_error("cannot write the layout of " + dir);
  return dir;
}

TFormatRequest Request(const std::string& dir, const std::string& ticker, void* data = nullptr) {
  TFormatRequest r{};
  CopyFixed255(r.Dir, dir);
  CopyFixed255(r.Ticker, ticker);
  r.Data = data;
  return r;
}

// Bars [first, first + count): one a minute from 2000-01-03 in the intraday
// layout, one a day from 1900-01-01 in the daily one.
BarSeriesPtr Bars(const Layout& l, std::int64_t first, std::int64_t count) {
  BarSeriesPtr s = WalkBars(first, static_cast<std::int32_t>(count));
  if (l.shape->time < 0)
    for (std::int32_t i = 0; i < s->Count; ++i)
      s->Date[i] = EncodeDate(1900, 1, 1) + static_cast<double>(first + i);
  return s;
}

// A ticker of `bars` bars, made once.
std::string Ready(const Layout& l, std::int64_t bars) {
  const std::string ticker = "M" + std::to_string(bars);
  const std::string dir = FolderOf(l);
  if (StoreInfo(dir, ticker).hasLastValues) return ticker;
  BarSeriesPtr s = Bars(l, 0, bars);
  TFormatRequest r = Request(dir, ticker, s.get());
  StoreCommand(fcWrite, &r);
  return ticker;
}

// The data file's bytes as fcWrite wrote them.
std::string DataBytes(const Layout& l, std::int64_t bars) {
  const std::string ticker = Ready(l, bars), dir = FolderOf(l);
  std::string master, data;
  if (ReadFileHead(dir + "MASTER", SIZE_MAX, master) != ReadResult::kOk)
    throw std::runtime_error("cannot read MASTER of " + dir);
  const Directory d = Directory::Parse(kMaster, master);
  const long i = d.findSymbol(ticker);
  if (i < 0 || ReadFileHead(dir + DataFileName(d.fileNumber(static_cast<std::size_t>(i))), SIZE_MAX, data) !=
                   ReadResult::kOk)
    throw std::runtime_error("cannot read the data file of " + ticker);
  return data;
}

void BarsPerSecond(benchmark::State& state, std::int64_t bars) {
  state.SetItemsProcessed(state.iterations() * bars);
  state.SetBytesProcessed(state.iterations() * bars * LayoutOf(state).shape->recordBytes());
  state.counters["bars/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * bars), benchmark::Counter::kIsRate);
  state.SetLabel(LayoutOf(state).label);
}

void BothLayouts(benchmark::internal::Benchmark* b) {
  b->Args({kMaxBars, 0})->Args({kMaxBars, 1})->Unit(benchmark::kMicrosecond);
}

// Both layouts, with freed memory kept (0) and handed back (1).
void BothLayoutsBothMemories(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bars", "layout", "new pages"});
  for (int memory : {0, 1}) b->Args({kMaxBars, 0, memory})->Args({kMaxBars, 1, memory});
  b->Unit(benchmark::kMicrosecond);
}

void HandBackFreedPages(benchmark::State& state) {
  if (state.range(2) == 0) return;
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

void BM_Read(benchmark::State& state) {
  const Layout& l = LayoutOf(state);
  const std::string ticker = Ready(l, state.range(0)), dir = FolderOf(l);
  for (auto _ : state) {
    TFormatRequest r = Request(dir, ticker);
    BarSeriesPtr s(static_cast<TBarSeries*>(StoreCommand(fcRead, &r)));
    benchmark::DoNotOptimize(s.get());
    s.reset();
    HandBackFreedPages(state);
  }
  BarsPerSecond(state, state.range(0));
}
BENCHMARK(BM_Read)->Apply(BothLayoutsBothMemories);

// The floor of fcRead: the file's bytes from the page cache, and as many
// bytes as the series holds written once into new columns.
void BM_ReadFloor(benchmark::State& state) {
  const Layout& l = LayoutOf(state);
  const std::string bytes = DataBytes(l, state.range(0));
  const std::string path = FolderOf(l) + "floor.dat";
  if (!AtomicReplace(path, bytes)) return state.SkipWithError("the file could not be written");
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::vector<char> buf(bytes.size());
  for (auto _ : state) {
    FileHandle fd = OpenRegularFile(path);
    if (!ReadExactly(fd.get(), buf.data(), buf.size(), 0)) {
      state.SkipWithError("the file could not be read");
      break;
    }
    BarSeriesPtr s(NewBarSeriesToFill(n));
    const std::size_t f = static_cast<std::size_t>(n) * 4;
    std::memcpy(s->Date, buf.data(), 2 * f);
    for (float* column : {s->Open, s->High, s->Low, s->Close, s->Volume, s->OpenInt})
      std::memcpy(column, buf.data() + f, f);
    benchmark::DoNotOptimize(s.get());
    s.reset();
    HandBackFreedPages(state);
  }
  BarsPerSecond(state, state.range(0));
}
BENCHMARK(BM_ReadFloor)->Apply(BothLayoutsBothMemories);

void BM_Write(benchmark::State& state) {
  const Layout& l = LayoutOf(state);
  BarSeriesPtr s = Bars(l, 0, state.range(0));
  const std::string ticker = Ready(l, state.range(0)), dir = FolderOf(l);
  for (auto _ : state) {
    TFormatRequest r = Request(dir, ticker, s.get());
    StoreCommand(fcWrite, &r);
  }
  BarsPerSecond(state, state.range(0));
}
BENCHMARK(BM_Write)->Apply(BothLayouts);

// fcWrite whose bars start on another day at every call, as a period
// download's first write does: the data file and both directory files
// change, so the three go in place through the folder's change record.
void BM_WriteNewRange(benchmark::State& state) {
  const Layout& l = LayoutOf(state);
  const std::int64_t day = l.shape->time < 0 ? 1 : 1440;
  const BarSeriesPtr series[] = {Bars(l, 0, state.range(0)), Bars(l, day, state.range(0))};
  const std::string ticker = Ready(l, state.range(0)), dir = FolderOf(l);
  std::size_t k = 0;
  for (auto _ : state) {
    TFormatRequest r = Request(dir, ticker, series[++k % 2].get());
    StoreCommand(fcWrite, &r);
  }
  BarsPerSecond(state, state.range(0));
}
BENCHMARK(BM_WriteNewRange)->Apply(BothLayouts);

// The floor of fcWrite: the same bytes put in place by a staged replace.
void BM_WriteFloor(benchmark::State& state) {
  const Layout& l = LayoutOf(state);
  const std::string bytes = DataBytes(l, state.range(0));
  const std::string path = FolderOf(l) + "floor.dat";
  for (auto _ : state)
    if (!AtomicReplace(path, bytes)) {
      state.SkipWithError("the file could not be written");
      break;
    }
  BarsPerSecond(state, state.range(0));
}
BENCHMARK(BM_WriteFloor)->Apply(BothLayouts);

// The records alone, in memory: what reading and writing cost besides the
// files, against a copy of the same bytes.
void BM_Decode(benchmark::State& state) {
  const Layout& l = LayoutOf(state);
  const auto n = static_cast<std::int32_t>(state.range(0));
  BarSeriesPtr s = Bars(l, 0, n);
  std::vector<std::uint8_t> records(static_cast<std::size_t>(n) *
                                    static_cast<std::size_t>(l.shape->recordBytes()));
  EncodeBars(*s, 0, n, *l.shape, records.data());
  BarSeriesPtr out(NewBarSeries(n));
  for (auto _ : state) {
    DecodeBars(records.data(), n, *l.shape, *out);
    benchmark::ClobberMemory();
  }
  BarsPerSecond(state, n);
}
BENCHMARK(BM_Decode)->Apply(BothLayouts);

void BM_Encode(benchmark::State& state) {
  const Layout& l = LayoutOf(state);
  const auto n = static_cast<std::int32_t>(state.range(0));
  BarSeriesPtr s = Bars(l, 0, n);
  std::vector<std::uint8_t> records(static_cast<std::size_t>(n) *
                                    static_cast<std::size_t>(l.shape->recordBytes()));
  for (auto _ : state) {
    EncodeBars(*s, 0, n, *l.shape, records.data());
    benchmark::ClobberMemory();
  }
  BarsPerSecond(state, n);
}
BENCHMARK(BM_Encode)->Apply(BothLayouts);

void BM_CopyFloor(benchmark::State& state) {
  const Layout& l = LayoutOf(state);
  const std::size_t bytes =
      static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(l.shape->recordBytes());
  std::vector<std::uint8_t> from(bytes, 1), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  BarsPerSecond(state, state.range(0));
}
BENCHMARK(BM_CopyFloor)->Apply(BothLayouts);

// Three records whatever the history.
void BM_Info(benchmark::State& state) {
  const Layout& l = kLayouts[1];
  const std::string ticker = Ready(l, state.range(0)), dir = FolderOf(l);
  for (auto _ : state) {
    TFormatRequest r = Request(dir, ticker);
    StoreCommand(fcInfo, &r);
    std::free(r.Data);
  }
}
BENCHMARK(BM_Info)->Arg(1000)->Arg(10000)->Arg(kMaxBars)->Unit(benchmark::kMicrosecond);

// An update's merge: the last stored bar again, unchanged, and `new` bars
// behind it. The file is cut back between runs, outside the timing.
void Append(benchmark::State& state, bool changeLast) {
  const Layout& l = kLayouts[1];
  const std::int64_t stored = state.range(0), added = state.range(1);
  const std::string ticker = Ready(l, stored), dir = FolderOf(l);
  BarSeriesPtr s = Bars(l, stored - 1, added + 1);
  if (changeLast) s->Close[0] += 1;
  BarSeriesPtr original = Bars(l, stored - 1, 1);
  for (auto _ : state) {
    TFormatRequest r = Request(dir, ticker, s.get());
    StoreCommand(fcAppend, &r);
    state.PauseTiming();
    TFormatRequest back = Request(dir, ticker, original.get());
    StoreCommand(fcAppend, &back);  // the history as it was
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * added);
}

void BM_AppendBehind(benchmark::State& state) { Append(state, false); }
BENCHMARK(BM_AppendBehind)
    ->Args({1000, 10})
    ->Args({kMaxBars - 100, 10})
    ->Args({kMaxBars - 100, 90})
    ->Unit(benchmark::kMicrosecond);

// The last stored bar changed: the data file is written anew.
void BM_AppendChangedTail(benchmark::State& state) { Append(state, true); }
BENCHMARK(BM_AppendChangedTail)->Args({1000, 10})->Args({kMaxBars - 100, 10})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process (see the top of the file).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
