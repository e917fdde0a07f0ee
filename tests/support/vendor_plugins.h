// In-process plug-ins for the tests of the period download and the list
// dialogs: two sources and two formats bound with PluginHost::Bind*ForTest,
// sharing one Vendor that scripts the answers, keeps the stored bars and
// records every call. scGetBars, or one ticker's fcRead, can be held on a latch.
//   "Vendor"  source: platforms History, Second; time frames DAY, MIN1 (and
//             the code 42, which the host ignores); lists tickers.
//   "DayOnly" source: platform Main; time frame DAY only; no ticker listing.
//   "Store"   format with options; "Plain" format without. Both keep their
//             bars in Vendor::stored, per folder and ticker, and read them
//             back (dates and closes).
#ifndef MIRABAR_TESTS_SUPPORT_VENDOR_PLUGINS_H
#define MIRABAR_TESTS_SUPPORT_VENDOR_PLUGINS_H

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plugin_api/mbapi.h"

class PluginHost;

struct VendorCall {
  std::string plugin;  // "Vendor", "DayOnly", "Store" or "Plain"
  int cmd = 0;
  std::string ticker;          // scTickerList, fcOptions, fcListTickers: the text argument
  TDateTime from = 0, to = 0;  // scGetBars
  std::string dir;             // format commands
  std::string target;          // fcRename: the new name
  int count = 0;               // fcWrite, fcAppend: bars handed in
};

struct Vendor {
  std::mutex m;
  std::condition_variable cv;
  // scGetBars: the answer (new'd as a plug-in hands it out), or null.
  std::function<TBarSeries*(const std::string& ticker, TDateTime from, TDateTime to)> answer;
  std::vector<std::string> tickerList;  // scTickerList
  std::vector<std::string> listed;      // fcListTickers, besides the stored tickers
  // Stored bars (date -> close) per "dir|ticker".
  std::map<std::string, std::map<TDateTime, float>> stored;
  std::vector<VendorCall> calls;
  // fcWrite, fcAppend, fcRename and fcDelete change nothing, as in a folder
  // the store may not write.
  bool refuseWrites = false;
  bool holdGetBars = false;
  std::string holdOnly;  // when set, only this ticker's requests are held
  std::string holdRead;  // when set, fcRead of this ticker is held
  int held = 0;          // calls waiting on the latch now

  void Reset();
  void Hold(const std::string& only = std::string());
  void HoldRead(const std::string& ticker);
  void Release();
  // Waits (with a deadline) until n calls are held; false on timeout.
  bool WaitHeld(int n);
  int Count(int cmd);
  std::vector<VendorCall> CallsOf(int cmd);
  std::map<TDateTime, float> Stored(const std::string& dir, const std::string& ticker);
};

Vendor& TheVendor();

struct VendorIndexes {
  int vendor = -1, dayOnly = -1, store = -1, plain = -1;
};
// Binds the four plug-ins into host, in the order of the fields.
VendorIndexes BindVendorPlugins(PluginHost& host);

// A series as a plug-in hands it out: one bar per date, close = date.
TBarSeries* VendorBars(const std::vector<TDateTime>& dates);
// One daily bar per day of [from, to].
TBarSeries* DailyBars(TDateTime from, TDateTime to);

#endif
