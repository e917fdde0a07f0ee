// The lists of "mb.ini" as the host holds them: one record per list with its
// tickers, rebuilt whole whenever the lists change.
#ifndef MIRABAR_APP_ENGINE_LISTS_H
#define MIRABAR_APP_ENGINE_LISTS_H

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin_api/mbapi.h"

class IniFile;
class PluginHost;

#pragma pack(push, 1)
// The host's record of one ticker; it never crosses to a plug-in.
struct TTickerRecord {
  char Ticker[kFixedText];
  char Info[kFixedText];  // scTickerInfo's text, or "no plugin"
  TLastValues Last;       // kNoValue where the format plug-in gave none
};
#pragma pack(pop)
static_assert(sizeof(TTickerRecord) == 526);

struct ListData {
  // Storage behind the record's strings: set once, never reallocated.
  std::string name, dir, source, platform, format;
  TListRecord Record{};
  std::vector<TTickerRecord> Tickers;
  // Per ticker: the earlier ticker of the list whose data file it would
  // share, or empty. Such a ticker is not updated: its bars would replace
  // the other's.
  std::vector<std::string> SharesDataFileWith;
  // Read by the list's update thread; written on the UI thread only.
  std::atomic<bool> CheckedFlag{true};
};

using ListTable = std::vector<std::unique_ptr<ListData>>;

// A worker's own copy of a list's record: the names are copied into the
// worker's strings, which the record points into (the worker keeps them);
// Format and Checked stay unset.
TListRecord WorkerListRecord(const ListData& list, std::string& name, std::string& dir, std::string& source,
                             std::string& platform);

// For each name, the first earlier name of names that is another name but
// would have the same data file (the stores name a ticker's file by
// SanitizeFileName: "EUR/USD" and "EUR-USD" share one); empty where there
// is none.
std::vector<std::string> EarlierSharingDataFile(const std::vector<std::string>& names);
// The name of names, other than symbol itself, whose data file would be
// symbol's: the stores name a ticker's file by SanitizeFileName, so "EUR/USD"
// and "EUR-USD" would share one and each would overwrite the other's bars.
// Empty when there is none.
std::string SharingDataFile(const std::vector<std::string>& names, const std::string& symbol);
// Two names of names that would share a data file; empty names when no two do.
std::pair<std::string, std::string> FirstSharingDataFile(const std::vector<std::string>& names);
// The refusal of two tickers of one list that would share a data file.
QString SharedDataFileText(const std::string& a, const std::string& b);

// Builds the records of every list named in [main] lists, in order; status
// gets each list's name before it is built.
ListTable ReadLists(const IniFile& ini, const PluginHost& host,
                    const std::function<void(const std::string&)>& status = {});

// "%.4f (%+6.2f%%)" of the last close and change; empty when either is the
// no-value sentinel.
QString LastPriceText(const TLastValues& last);

#endif
