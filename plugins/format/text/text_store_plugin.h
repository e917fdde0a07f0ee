// The text/CSV store as a format plug-in: the store's commands on the
// shared frame. Every data command reads the layout and the data file afresh;
// the frame holds the plug-in lock around each.
#ifndef MIRABAR_FORMAT_TEXT_TEXT_STORE_PLUGIN_H
#define MIRABAR_FORMAT_TEXT_TEXT_STORE_PLUGIN_H

#include "format_entry.h"

namespace textfmt {

class TextStorePlugin : public format_common::FormatPlugin {
 public:
  // Kind 102, Name "Text/CSV", FileMask "*.txt;*.csv", HasOptions 1.
  const format_common::FormatSpec& Spec() const override;

  void Rename(const format_common::TickerRef& t, std::string_view newTicker) override;
  void Delete(const format_common::TickerRef& t) override;
  format_common::StoredState Info(const format_common::TickerRef& t) override;
  TickerListPtr ListTickers(std::string_view dir) override;
  void Append(const format_common::TickerRef& t, const TBarSeries* bars) override;
  void Write(const format_common::TickerRef& t, const TBarSeries* bars) override;
  BarSeriesPtr Read(const format_common::TickerRef& t) override;
};

}  // namespace textfmt

#endif
