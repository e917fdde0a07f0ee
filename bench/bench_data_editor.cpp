// The data editor on 10 million bars, offscreen: how long until the first
// rows are painted once the series is read, how long scrolling to the end and
// paging take to repaint, and how much memory the grid adds to the series.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include "bar_table_model.h"
#include "data_editor_window.h"
#include "plugin_host.h"

namespace {

constexpr int kBars = 10'000'000;

BarSeriesPtr TenMillionBars() {
  BarSeriesPtr s(NewBarSeries(kBars));
  for (int i = 0; i < kBars; ++i) {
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

double SeriesBytes() { return kBars * (sizeof(double) + 6.0 * sizeof(float)); }

DataEditorWindow& Editor() {
  static PluginHost host;
  static DataEditorWindow* editor = new DataEditorWindow(nullptr, host);
  return *editor;
}

// Opened once for the scrolling benchmarks.
DataEditorWindow& OpenEditor() {
  DataEditorWindow& e = Editor();
  if (e.model->Count() != kBars) {
    e.model->SetSeries(TenMillionBars());
    e.show();
    QApplication::processEvents();
  }
  return e;
}

// From the series in memory (the store's read done) to the first rows painted.
void BM_OpenTenMillionBars(benchmark::State& state) {
  DataEditorWindow& e = Editor();
  e.hide();
  double extra = 0;
  for (auto _ : state) {
    state.PauseTiming();
    e.model->TakeSeries();
    BarSeriesPtr bars = TenMillionBars();
    const double before = HeapBytes();
    state.ResumeTiming();
    e.model->SetSeries(std::move(bars));
    e.show();
    e.grid->viewport()->repaint();
    state.PauseTiming();
    extra = HeapBytes() - before;
    e.hide();
    state.ResumeTiming();
  }
  state.counters["series_MB"] = SeriesBytes() / 1e6;
  state.counters["grid_extra_MB"] = extra / 1e6;
  state.counters["bytes_per_row"] = extra / kBars;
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
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
