/*
 * Builds a ListData whose Record points into the object's own name and dir strings. The record
 * therefore stays valid only while the returned object lives and those strings are not reassigned.
 */
#include "tests/support/test_list.h"

#include "plugin_api/mbapi_helpers.h"

std::unique_ptr<ListData> MakeTestList(const std::string& name, const std::string& dir,
                                       const std::vector<std::string>& tickers, int source, int format,
                                       bool checked) {
  auto l = std::make_unique<ListData>();
  l->name = name;
  l->dir = dir;
  l->Record.Name = l->name.data();
  l->Record.Dir = l->dir.data();
  l->Record.SourceIndex = static_cast<std::uint8_t>(source);
  l->Record.FormatIndex = static_cast<std::uint8_t>(format);
  l->Record.PlatformIndex = 0;
  l->Record.TimeFrame = tfDay;
  for (const std::string& t : tickers) {
    // r{} zero-initialises the record before the ticker text goes into its fixed-size field.
    TTickerRecord r{};
    CopyFixed255(r.Ticker, t);
    l->Tickers.push_back(r);
  }
  l->Record.TickerCount = static_cast<int>(tickers.size());
  l->CheckedFlag = checked;
  l->Record.Checked = checked ? 1 : 0;
  return l;
}
