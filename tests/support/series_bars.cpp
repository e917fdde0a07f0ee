/*
 * Converts between SeriesBar rows and a TBarSeries's column arrays, and builds a format request
 * that names a folder and a ticker.
 */
#include "tests/support/series_bars.h"

BarSeriesPtr SeriesOfBars(const std::vector<SeriesBar>& bars) {
  // The series is sized to the row count up front, so column index i holds row i.
  BarSeriesPtr s(NewBarSeries(static_cast<std::int32_t>(bars.size())));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    s->Date[i] = bars[i].date;
    s->Open[i] = bars[i].open;
    s->High[i] = bars[i].high;
    s->Low[i] = bars[i].low;
    s->Close[i] = bars[i].close;
    s->Volume[i] = bars[i].volume;
    s->OpenInt[i] = bars[i].openInt;
  }
  return s;
}

std::vector<SeriesBar> BarsOfSeries(const TBarSeries* s) {
  std::vector<SeriesBar> bars;
  // A null series ends the loop at once and yields no rows.
  for (std::int32_t i = 0; s && i < s->Count; ++i)
    bars.push_back({s->Date[i], s->Open[i], s->High[i], s->Low[i], s->Close[i], s->Volume[i], s->OpenInt[i]});
  return bars;
}

TFormatRequest FormatRequest(const std::string& dir, const std::string& ticker, void* data) {
  TFormatRequest r{};
  CopyFixed255(r.Dir, dir);
  CopyFixed255(r.Ticker, ticker);
  r.Data = data;
  return r;
}
