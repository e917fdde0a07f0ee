// The data editor on 10 million bars, offscreen: how long until the first
// rows are painted once the series is read, how long scrolling to the end and
// paging take to repaint, and how much memory the grid adds to the series.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include "app/engine/app_context.h"
#include "app/tools/editor/bar_table_model.h"
#include "app/tools/editor/data_editor_window.h"
#include "app/tools/editor/write_back.h"

namespace {

constexpr int kBars = 10'000'000;

// asStored: columns as the file stores hand them out (NewBarSeriesToFill:
// huge pages, made present), rather than zero-filled ones in small pages.
BarSeriesPtr TenMillionBars(bool asStored = false) {
  BarSeriesPtr s(asStored ? NewBarSeriesToFill(kBars) : NewBarSeries(kBars));
  for (int i = 0; i < kBars; ++i) {
    s->OpenInt[i] = 0;
    s->Date[i] = 40000 + i / 1440.0;
    s->Open[i] = s->High[i] = s->Low[i] = s->Close[i] = 100.0f + static_cast<float>(i % 1000) / 8;
    s->Volume[i] = static_cast<float>(i % 5000);
  }
  return s;
}

double HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

// Resident memory: what the process really holds. The heap figure above also
// counts address space reserved but never touched (Qt rounds the header's
// per-row list up to a power of two).
double ResidentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double SeriesBytes() { return kBars * (sizeof(double) + 6.0 * sizeof(float)); }

DataEditorWindow& Editor() {
  static AppContext program;
  static DataEditorWindow* editor = new DataEditorWindow(nullptr, program);
  return *editor;
}

// Opened once for the scrolling benchmarks.
DataEditorWindow& OpenEditor() {
  DataEditorWindow& e = Editor();
  if (e.model->Count() != kBars) e.model->SetSeries(TenMillionBars());
  if (!e.isVisible()) {
    e.show();
    QApplication::processEvents();
  }
  return e;
}

// From the series in memory (the store's read done) to the first rows
// painted, in a window of its own each time, so that what the grid keeps per
// row is counted afresh.
void BM_OpenTenMillionBars(benchmark::State& state) {
  static AppContext program;
  double extra = 0, resident = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* e = new DataEditorWindow(nullptr, program);
    BarSeriesPtr bars = TenMillionBars();
    const double before = HeapBytes(), residentBefore = ResidentBytes();
    state.ResumeTiming();
    e->model->SetSeries(std::move(bars));
    e->show();
    e->grid->viewport()->repaint();
    state.PauseTiming();
    extra = HeapBytes() - before;
    resident = ResidentBytes() - residentBefore;
    delete e;
    state.ResumeTiming();
  }
  state.counters["series_MB"] = SeriesBytes() / 1e6;
  state.counters["heap_extra_MB"] = extra / 1e6;
  state.counters["resident_extra_MB"] = resident / 1e6;
  state.counters["resident_bytes_per_row"] = resident / kBars;
}
BENCHMARK(BM_OpenTenMillionBars)->Unit(benchmark::kMillisecond)->Iterations(3);

// Jumps between the first and the last bar, each jump repainted.
void BM_ScrollToEnd(benchmark::State& state) {
  DataEditorWindow& e = OpenEditor();
  bool end = false;
  for (auto _ : state) {
    end = !end;
    if (end)
      e.grid->scrollToBottom();
    else
      e.grid->scrollToTop();
    e.grid->viewport()->repaint();
  }
  state.counters["top_row"] = e.grid->rowAt(0);
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond);

// One page down, repainted.
void BM_PageDown(benchmark::State& state) {
  DataEditorWindow& e = OpenEditor();
  e.grid->scrollToTop();
  QScrollBar* bar = e.grid->verticalScrollBar();
  for (auto _ : state) {
    if (bar->value() >= bar->maximum()) bar->setValue(0);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    e.grid->viewport()->repaint();
  }
  state.counters["top_row"] = e.grid->rowAt(0);
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);

// The stamp the write-back checks the stored series by: taken once when the
// editor reads, once on OK over the series read again (besides that read).
void BM_StampTenMillionBars(benchmark::State& state) {
  const BarSeriesPtr bars = TenMillionBars();
  for (auto _ : state) benchmark::DoNotOptimize(StampOf(bars.get()));
  state.counters["bars_per_s"] =
      benchmark::Counter(static_cast<double>(kBars) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StampTenMillionBars)->Unit(benchmark::kMillisecond)->Iterations(3);

// Add, Ins and Del on the first bar, the one that moves every other, as the
// buttons do them in the open editor. Each operation is undone outside the
// timing (Del by Ins, Add and Ins by Del), so the series keeps its length.
template <void (DataEditorWindow::*Operation)(), void (DataEditorWindow::*Undo)()>
void BM_RowOperation(benchmark::State& state) {
  DataEditorWindow& e = OpenEditor();
  // The room the first insert on a series reserves is in place: these are
  // the operations after it (BM_FirstAdd times the first).
  e.grid->setCurrentIndex(e.model->index(0, BarTableModel::CloseColumn));
  e.AddClicked();
  e.DeleteClicked();
  for (auto _ : state) {
    e.grid->setCurrentIndex(e.model->index(0, BarTableModel::CloseColumn));
    (e.*Operation)();
    e.grid->viewport()->repaint();
    state.PauseTiming();
    e.grid->setCurrentIndex(e.model->index(0, BarTableModel::CloseColumn));
    (e.*Undo)();
    state.ResumeTiming();
  }
  state.counters["bars"] = e.model->Count();
}
// The first Add (or Del) on a series as read, whose columns have no room to
// spare and whose rows the view has not yet had to count one by one.
// A series read by a store lies in huge pages that its first insert frees
// column by column, so each new column after the first reuses freshly freed
// memory (BM_FirstAddStored); fresh memory costs far more in this machine.
template <void (DataEditorWindow::*Operation)(), bool asStored = false>
void BM_FirstOperation(benchmark::State& state) {
  DataEditorWindow& e = OpenEditor();
  for (auto _ : state) {
    state.PauseTiming();
    e.model->SetSeries(TenMillionBars(asStored));
    e.grid->setCurrentIndex(e.model->index(0, BarTableModel::CloseColumn));
    QApplication::processEvents();
    state.ResumeTiming();
    (e.*Operation)();
    e.grid->viewport()->repaint();
  }
}
BENCHMARK(BM_FirstOperation<&DataEditorWindow::AddClicked>)
    ->Name("BM_FirstAdd")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_FirstOperation<&DataEditorWindow::AddClicked, true>)
    ->Name("BM_FirstAddStored")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_FirstOperation<&DataEditorWindow::DeleteClicked>)
    ->Name("BM_FirstDel")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(BM_RowOperation<&DataEditorWindow::AddClicked, &DataEditorWindow::DeleteClicked>)
    ->Name("BM_Add")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_RowOperation<&DataEditorWindow::InsertClicked, &DataEditorWindow::DeleteClicked>)
    ->Name("BM_Ins")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_RowOperation<&DataEditorWindow::DeleteClicked, &DataEditorWindow::InsertClicked>)
    ->Name("BM_Del")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
