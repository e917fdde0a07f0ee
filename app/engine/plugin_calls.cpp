/*
 * Wraps the host's source and format plug-in calls with typed requests. Each call copies its const
 * strings into local mutable strings, because the plug-in API takes char*. Each call also wraps
 * any returned pointer in an owning smart pointer (BarSeriesPtr, TickerListPtr, CStringPtr,
 * LastValuesPtr), so the caller never frees plug-in memory itself. Format requests built by
 * FormatRequest are skipped when dir or ticker does not fit its fixed field. Skipped calls give an
 * empty result, a null result or a default view.
 */
#include "app/engine/plugin_calls.h"

#include "app/engine/plugin_host.h"
#include "plugin_api/date_helpers.h"

namespace {

// A request for dir and ticker; false when either does not fit its field.
bool FormatRequest(const std::string& dir, const std::string& ticker, TFormatRequest& req) {
  if (!PluginCalls::FitsField(dir) || !PluginCalls::FitsField(ticker)) return false;
  // Resets the request so Data, First and Last start zeroed before the copies.
  req = TFormatRequest{};
  CopyFixed255(req.Dir, dir);
  CopyFixed255(req.Ticker, ticker);
  return true;
}

}  // namespace

std::optional<std::string> PluginCalls::TickerInfo(int source, const TListRecord& list,
                                                   const std::string& ticker) const {
  // The copy lives until the call returns, so the plug-in may read it through the request's
  // pointer.
  std::string t = ticker;
  // The dates are 0 because an info request asks for no range.
  TSourceRequest req{const_cast<TListRecord*>(&list), t.data(), 0, 0};
  CStringPtr text(static_cast<char*>(host_.CallSource(source, scTickerInfo, &req)));
  // A null answer gives nullopt, which tells "no answer" apart from empty text.
  if (!text) return std::nullopt;
  return std::string(text.get());
}

BarSeriesPtr PluginCalls::GetBars(int source, const TListRecord& list, const std::string& ticker,
                                  TDateTime from, TDateTime to) const {
  std::string t = ticker;
  TSourceRequest req{const_cast<TListRecord*>(&list), t.data(), from, to};
  // A null answer passes through as an empty BarSeriesPtr.
  return BarSeriesPtr(static_cast<TBarSeries*>(host_.CallSource(source, scGetBars, &req)));
}

void PluginCalls::SourceSettings(int source) const { host_.CallSource(source, scSettings, nullptr); }

TickerListPtr PluginCalls::SourceTickers(int source, const std::string& platform) const {
  std::string p = platform;
  return TickerListPtr(static_cast<TTickerList*>(host_.CallSource(source, scTickerList, p.data())));
}

void PluginCalls::FormatOptions(int format, const std::string& dir) const {
  std::string d = dir;
  host_.CallFormat(format, fcOptions, d.data());
}

void PluginCalls::Rename(int format, const std::string& dir, const std::string& ticker,
                         const std::string& newName) const {
  TFormatRequest req;
  // The new name must fit its field too; otherwise nothing is renamed and the caller is not told.
  if (!FormatRequest(dir, ticker, req) || !FitsField(newName)) return;
  std::string n = newName;
  req.Data = n.data();
  host_.CallFormat(format, fcRename, &req);
}

void PluginCalls::Delete(int format, const std::string& dir, const std::string& ticker) const {
  TFormatRequest req;
  if (FormatRequest(dir, ticker, req)) host_.CallFormat(format, fcDelete, &req);
}

StoredTickerView PluginCalls::Info(int format, const std::string& dir, const std::string& ticker) const {
  StoredTickerView s;
  TFormatRequest req;
  // The format index and the field sizes are checked before calling, so a bad request returns the
  // view unfilled.
  if (format == kNoIndex || !FormatRequest(dir, ticker, req)) return s;
  host_.CallFormat(format, fcInfo, &req);
  // The plug-in returns the last values through req.Data, and owning them here frees them after
  // the copy below.
  LastValuesPtr values(static_cast<TLastValues*>(req.Data));
  // The dates are rounded to the second to match the second-truncated spans used when asking for
  // bars.
  s.first = RoundDateTimeToSecond(req.First);
  s.last = RoundDateTimeToSecond(req.Last);
  s.hasValues = values != nullptr;
  if (values) s.values = *values;
  return s;
}

TickerListPtr PluginCalls::ListTickers(int format, const std::string& dir) const {
  std::string d = dir;
  return TickerListPtr(static_cast<TTickerList*>(host_.CallFormat(format, fcListTickers, d.data())));
}

void PluginCalls::Append(int format, const std::string& dir, const std::string& ticker,
                         const TBarSeries& bars) const {
  TFormatRequest req;
  if (!FormatRequest(dir, ticker, req)) return;
  req.Data = const_cast<TBarSeries*>(&bars);
  // A request whose fields do not fit is dropped silently, so callers check the result through
  // Info, as PeriodDownload does with StoredHolds.
  host_.CallFormat(format, fcAppend, &req);
}

void PluginCalls::Write(int format, const std::string& dir, const std::string& ticker,
                        const TBarSeries& bars) const {
  TFormatRequest req;
  if (!FormatRequest(dir, ticker, req)) return;
  req.Data = const_cast<TBarSeries*>(&bars);
  host_.CallFormat(format, fcWrite, &req);
}

BarSeriesPtr PluginCalls::Read(int format, const std::string& dir, const std::string& ticker) const {
  TFormatRequest req;
  // A misfit request gives null, the same as an answer without bars.
  if (!FormatRequest(dir, ticker, req)) return nullptr;
  return BarSeriesPtr(static_cast<TBarSeries*>(host_.CallFormat(format, fcRead, &req)));
}

BarSeriesPtr PluginCalls::OpenFile(int format, const std::string& path) const {
  std::string p = path;
  // A path has no field-size check, unlike dir and ticker.
  return BarSeriesPtr(static_cast<TBarSeries*>(host_.CallFormat(format, fcOpenFile, p.data())));
}

void PluginCalls::SaveFile(int format, const TBarSeries& bars) const {
  host_.CallFormat(format, fcSaveFile, const_cast<TBarSeries*>(&bars));
}
