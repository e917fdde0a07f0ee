/*
 * Carries out each call of the shared format frame with the matching store command, passing the
 * ticker reference's folder and ticker. Spec gives the format's name, mask and options flag. Info
 * turns the store's StoredRange into the frame's StoredState, and it allocates a last-values block
 * only when the range has one.
 */
#include "text_store_plugin.h"

#include "text_store.h"

namespace textfmt {

using format_common::StoredState;
using format_common::TickerRef;

const format_common::FormatSpec& TextStorePlugin::Spec() const {
  static const format_common::FormatSpec spec{"Text/CSV", "*.txt;*.csv", true};
  return spec;
}

void TextStorePlugin::Rename(const TickerRef& t, std::string_view newTicker) {
  StoreRename(t.dir, t.ticker, newTicker);
}

void TextStorePlugin::Delete(const TickerRef& t) { StoreDelete(t.dir, t.ticker); }

StoredState TextStorePlugin::Info(const TickerRef& t) {
  const StoredRange r = StoreInfo(t.dir, t.ticker);
  StoredState s{r.first, r.last, nullptr};
  if (!r.hasLastValues) return s;
  s.values.reset(NewLastValues());
  // When NewLastValues gives null, the state carries only the first and last dates.
  if (s.values) {
    s.values->LastClose = r.lastClose;
    s.values->ChangePercent = r.changePercent;
  }
  return s;
}

TickerListPtr TextStorePlugin::ListTickers(std::string_view dir) {
  return TickerListPtr(NewTickerList(StoreTickers(dir)));
}

void TextStorePlugin::Append(const TickerRef& t, const TBarSeries* bars) {
  StoreAppend(t.dir, t.ticker, bars);
}

void TextStorePlugin::Write(const TickerRef& t, const TBarSeries* bars) {
  StoreWrite(t.dir, t.ticker, bars);
}

BarSeriesPtr TextStorePlugin::Read(const TickerRef& t) { return StoreRead(t.dir, t.ticker); }

}  // namespace textfmt
