/*
 * Builds the host's list records from the ini's list sections and finds tickers of one list that
 * would land in the same data file. ReadLists turns each section into a heap-held ListData whose
 * TListRecord string fields point into that ListData's own strings, and it resolves the source,
 * platform and format indexes through the plugin host. WorkerListRecord gives a worker a record
 * whose strings live in the worker's own storage instead. The sharing checks compare names after
 * SanitizeFileName, and LastPriceText formats a ticker's last close and change.
 */
#include "app/engine/lists.h"

#include <algorithm>
#include <unordered_map>

#include "app/engine/list_sections.h"
#include "app/engine/plugin_host.h"
#include "base/comma_text.h"
#include "base/ini_file.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugin_api/text_fields.h"

namespace {

// Mutable pointer into s's buffer, as the record's char* fields need; it stays valid only while s
// is not modified or destroyed.
char* Text(std::string& s) { return s.data(); }

}  // namespace

std::vector<std::string> EarlierSharingDataFile(const std::vector<std::string>& names) {
  std::vector<std::string> earlier(names.size());
  std::unordered_map<std::string, std::size_t> firstByFile;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // emplace keeps the first index seen for each file name. For {"EUR/USD","EUR-USD","EUR/USD"}
    // the result is {"", "EUR/USD", ""}: an exact repeat of the same name is not reported.
    const auto [at, added] = firstByFile.emplace(SanitizeFileName(names[i]), i);
    if (!added && names[at->second] != names[i]) earlier[i] = names[at->second];
  }
  return earlier;
}

std::string SharingDataFile(const std::vector<std::string>& names, const std::string& symbol) {
  const std::string file = SanitizeFileName(symbol);
  // May return a name that comes before or after symbol in names.
  for (const std::string& n : names)
    if (n != symbol && SanitizeFileName(n) == file) return n;
  return {};
}

std::pair<std::string, std::string> FirstSharingDataFile(const std::vector<std::string>& names) {
  const std::vector<std::string> earlier = EarlierSharingDataFile(names);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!earlier[i].empty()) return {earlier[i], names[i]};
  return {};
}

QString SharedDataFileText(const std::string& a, const std::string& b) {
  return QString("Тикеры «%1» и «%2» хранились бы в одном файле данных.")
      .arg(QString::fromStdString(a), QString::fromStdString(b));
}

ListTable ReadLists(const IniFile& ini, const PluginHost& host,
                    const std::function<void(const std::string&)>& status) {
  ListTable lists;
  const ListSections sections(ini);
  for (const std::string& name : sections.Names()) {
    if (status) status("make list: " + name);
    ListSection section = sections.Read(name);
    // Held by unique_ptr so the ListData never moves when the table grows, which keeps the
    // record's pointers into its strings valid.
    auto l = std::make_unique<ListData>();
    l->name = name;
    l->dir = std::move(section.dir);
    l->source = std::move(section.source);
    l->platform = std::move(section.platform);
    l->format = std::move(section.format);
    TListRecord& r = l->Record;
    // Set only after the strings were moved into l; taken before the moves they would point into
    // section's strings.
    r.Name = Text(l->name);
    r.Dir = Text(l->dir);
    r.Source = Text(l->source);
    r.Platform = Text(l->platform);
    r.Format = Text(l->format);
    r.SourceIndex = host.FindSource(l->source);
    // The platform is looked up within the source just found, so SourceIndex must be set first.
    r.PlatformIndex = host.FindPlatform(r.SourceIndex, l->platform);
    r.TimeFrame = TimeFrameFromText(section.timeFrame);
    r.FormatIndex = host.FindFormat(l->format);
    for (const std::string& symbol : section.tickers) {
      TTickerRecord t{};
      CopyFixed255(t.Ticker, symbol);
      // All four values are no-value until the format plug-in reports some, so LastPriceText shows
      // nothing.
      t.Last = {kNoValue, kNoValue, kNoValue, kNoValue};
      l->Tickers.push_back(t);
    }
    // Built from section.tickers in the same order as Tickers, so index i of both describes the
    // same ticker.
    l->SharesDataFileWith = EarlierSharingDataFile(section.tickers);
    r.TickerCount = static_cast<std::int32_t>(l->Tickers.size());
    const bool checked = sections.Checked(name);
    r.Checked = checked ? 1 : 0;
    // Kept both as the record's int and as the atomic that the update thread reads.
    l->CheckedFlag = checked;
    lists.push_back(std::move(l));
  }
  return lists;
}

TListRecord WorkerListRecord(const ListData& list, std::string& name, std::string& dir, std::string& source,
                             std::string& platform) {
  name = list.name;
  dir = list.dir;
  source = list.source;
  platform = list.platform;
  const TListRecord& r = list.Record;
  // Zero-initialized, so Format and Checked stay unset; the pointers are valid only while the
  // caller's strings live unchanged.
  TListRecord copy{};
  copy.Name = name.data();
  copy.Dir = dir.data();
  copy.Source = source.data();
  copy.Platform = platform.data();
  copy.SourceIndex = r.SourceIndex;
  copy.PlatformIndex = r.PlatformIndex;
  copy.TimeFrame = r.TimeFrame;
  copy.FormatIndex = r.FormatIndex;
  copy.TickerCount = r.TickerCount;
  return copy;
}

QString LastPriceText(const TLastValues& last) {
  const float close = last.LastClose, change = last.ChangePercent;
  // Exact comparison with the sentinel, which was stored as is.
  if (close == kNoValue || change == kNoValue) return QString();
  return QString::asprintf("%.4f (%+6.2f%%)", static_cast<double>(close), static_cast<double>(change));
}
