/*
 * Implements the shared Vendor state and four in-process plug-ins. The two source handles lead
 * into Source and the two format handles into Format. Each of these takes Vendor::m, logs a
 * VendorCall and answers from the scripted fields, keeping bars in Vendor::stored under
 * "dir|ticker". A held call raises held, notifies cv so that WaitHeld can see it, and sleeps on cv
 * until Release clears the flags. TheVendor is one process-wide static, so its state carries from
 * test to test until Reset clears it.
 */
#include "tests/support/vendor_plugins.h"

#include <chrono>
#include <cmath>

#include "app/engine/plugin_host.h"
#include "plugin_api/mbapi_helpers.h"

Vendor& TheVendor() {
  // A function-local static is built on first use, with thread-safe initialisation, and is the one
  // instance shared by every plug-in and test.
  static Vendor v;
  return v;
}

// Clears scripts, stored bars, the log and the latch flags under the lock; with answer null,
// scGetBars returns null until a test sets one.
void Vendor::Reset() {
  std::lock_guard<std::mutex> lock(m);
  answer = nullptr;
  tickerList.clear();
  listed.clear();
  stored.clear();
  calls.clear();
  refuseWrites = false;
  holdGetBars = false;
  holdOnly.clear();
  holdRead.clear();
  held = 0;
}

void Vendor::Hold(const std::string& only) {
  std::lock_guard<std::mutex> lock(m);
  holdGetBars = true;
  // An empty only means every ticker's scGetBars is held, since the held() check in Source treats
  // an empty holdOnly as matching all.
  holdOnly = only;
}

void Vendor::HoldRead(const std::string& ticker) {
  std::lock_guard<std::mutex> lock(m);
  holdRead = ticker;
}

void Vendor::Release() {
  std::lock_guard<std::mutex> lock(m);
  holdGetBars = false;
  holdOnly.clear();
  holdRead.clear();
  // notify_all wakes every waiter so each re-checks its own predicate; clearing both kinds of flag
  // releases scGetBars and fcRead latches at once.
  cv.notify_all();
}

bool Vendor::WaitHeld(int n) {
  std::unique_lock<std::mutex> lock(m);
  // The predicate also covers calls that reached the latch before WaitHeld began; after 10 s
  // without n held calls it returns false.
  return cv.wait_for(lock, std::chrono::seconds(10), [&] { return held >= n; });
}

// CallsOf takes m, and std::mutex is not recursive, so neither may be called while m is held.
int Vendor::Count(int cmd) { return static_cast<int>(CallsOf(cmd).size()); }

std::vector<VendorCall> Vendor::CallsOf(int cmd) {
  std::lock_guard<std::mutex> lock(m);
  std::vector<VendorCall> out;
  for (const VendorCall& c : calls)
    if (c.cmd == cmd) out.push_back(c);
  return out;
}

std::map<TDateTime, float> Vendor::Stored(const std::string& dir, const std::string& ticker) {
  std::lock_guard<std::mutex> lock(m);
  auto it = stored.find(dir + "|" + ticker);
  // Returns a copy, which the test can read after the lock is gone; an unknown folder or ticker
  // gives an empty map.
  return it == stored.end() ? std::map<TDateTime, float>{} : it->second;
}

TBarSeries* VendorBars(const std::vector<TDateTime>& dates) {
  // At least one slot is allocated, so an empty date list still yields a series, with Count 0.
  TBarSeries* s = NewBarSeries(static_cast<std::int32_t>(std::max<std::size_t>(dates.size(), 1)));
  s->Count = static_cast<std::int32_t>(dates.size());
  for (std::size_t k = 0; k < dates.size(); ++k) {
    s->Date[k] = dates[k];
    // With close equal to date, each bar names itself, and a test can check stored closes against
    // their dates.
    s->Close[k] = static_cast<float>(dates[k]);
  }
  return s;
}

TBarSeries* DailyBars(TDateTime from, TDateTime to) {
  std::vector<TDateTime> dates;
  // from is floored to a whole day and to is not: DailyBars(10.5, 12.2) gives dates 10, 11 and 12,
  // because 13 > 12.2.
  for (TDateTime d = std::floor(from); d <= to; d += 1) dates.push_back(d);
  return VendorBars(dates);
}

namespace {

// Waits, counted as held, while stillHeld() says so.
template <class Held>
void WaitOnLatch(Vendor& v, std::unique_lock<std::mutex>& lock, Held stillHeld) {
  ++v.held;
  v.cv.notify_all();
  // wait releases m while asleep, so Release, WaitHeld and other plug-in calls can run; held is
  // lowered again under the lock after waking.
  v.cv.wait(lock, [&] { return !stillHeld(); });
  --v.held;
}

char kHistory[] = "History";
char kSecond[] = "Second";
char kMain[] = "Main";
char* kVendorPlatforms[] = {kHistory, kSecond};
char* kDayOnlyPlatforms[] = {kMain};
std::uint8_t kVendorFrames[] = {tfDay, tfMin1, 42};
std::uint8_t kDayOnlyFrames[] = {tfDay};
char kVendorName[] = "Vendor";
char kDayOnlyName[] = "DayOnly";
char kStoreName[] = "Store";
char kPlainName[] = "Plain";
char kMask[] = "*.vnd";

int VendorInfo(TSourceInfo* i) {
  *i = {kSourceKind, kVendorName, 2, kVendorPlatforms, 3, kVendorFrames, 0, 1};
  return 1;
}

int DayOnlyInfo(TSourceInfo* i) {
  *i = {kSourceKind, kDayOnlyName, 1, kDayOnlyPlatforms, 1, kDayOnlyFrames, 0, 0};
  return 1;
}

int StoreInfo(TFormatInfo* i) {
  *i = {kFormatKind, kStoreName, kMask, 1};
  return 1;
}

int PlainInfo(TFormatInfo* i) {
  *i = {kFormatKind, kPlainName, kMask, 0};
  return 1;
}

VendorCall Call(const char* plugin, int cmd, const std::string& ticker) {
  VendorCall c;
  c.plugin = plugin;
  c.cmd = cmd;
  c.ticker = ticker;
  return c;
}

void* Source(const char* plugin, int cmd, void* arg) {
  Vendor& v = TheVendor();
  std::unique_lock<std::mutex> lock(v.m);
  // scTickerList receives plain text rather than a TSourceRequest, so it is handled before the
  // cast.
  if (cmd == scTickerList) {
    v.calls.push_back(Call(plugin, cmd, static_cast<char*>(arg)));
    return NewTickerList(v.tickerList);
  }
  auto* req = static_cast<TSourceRequest*>(arg);
  VendorCall call = Call(plugin, cmd, req->Ticker);
  call.from = req->From;
  call.to = req->To;
  v.calls.push_back(call);
  // scTickerInfo answers with a malloc'd "about <ticker>" text; every other command except
  // scGetBars gets null once it is logged.
  if (cmd == scTickerInfo) return MallocString(std::string("about ") + req->Ticker);
  if (cmd != scGetBars) return nullptr;
  // The lambda re-reads the flags on each wake, so Release, or holdOnly changing to another
  // ticker, ends the wait.
  auto held = [&] { return v.holdGetBars && (v.holdOnly.empty() || v.holdOnly == req->Ticker); };
  if (held()) WaitOnLatch(v, lock, held);
  // answer is copied under the lock and called after unlocking, so a slow answer blocks neither
  // Release nor other plug-in calls.
  auto answer = v.answer;
  lock.unlock();
  return answer ? answer(req->Ticker, req->From, req->To) : nullptr;
}

void* VendorHandle(int cmd, void* arg) { return Source(kVendorName, cmd, arg); }
void* DayOnlyHandle(int cmd, void* arg) { return Source(kDayOnlyName, cmd, arg); }

void Keep(std::map<TDateTime, float>& bars, const TBarSeries* s) {
  // A null series adds nothing; a bar whose date is already present overwrites the earlier close.
  for (std::int32_t k = 0; s && k < s->Count; ++k) bars[s->Date[k]] = s->Close[k];
}

void* StoredInfo(std::map<TDateTime, float>& bars, TFormatRequest* req) {
  // With no bars, the request is left untouched and null is returned.
  if (bars.empty()) return nullptr;
  req->First = bars.begin()->first;
  req->Last = bars.rbegin()->first;
  TLastValues* values = NewLastValues();
  values->LastClose = bars.rbegin()->second;
  return req->Data = values;
}

TBarSeries* StoredBars(const std::map<TDateTime, float>& bars) {
  if (bars.empty()) return nullptr;
  TBarSeries* s = NewBarSeries(static_cast<std::int32_t>(bars.size()));
  std::int32_t k = 0;
  // Map order makes the dates ascend; k advances only after the close is written.
  for (const auto& [date, close] : bars) s->Date[k] = date, s->Close[k++] = close;
  return s;
}

void* Format(const char* plugin, int cmd, void* arg) {
  Vendor& v = TheVendor();
  std::unique_lock<std::mutex> lock(v.m);
  if (cmd == fcOptions || cmd == fcListTickers) {
    // For these two commands the argument is the folder as text, logged in the ticker field.
    const std::string dir = static_cast<char*>(arg);
    v.calls.push_back(Call(plugin, cmd, dir));
    if (cmd == fcOptions) return nullptr;
    std::vector<std::string> names = v.listed;
    for (const auto& [key, bars] : v.stored)
      if (key.rfind(dir + "|", 0) == 0) names.push_back(key.substr(dir.size() + 1));
    return NewTickerList(names);
  }
  auto* req = static_cast<TFormatRequest*>(arg);
  const std::string dir(FixedText(req->Dir)), ticker(FixedText(req->Ticker));
  VendorCall call = Call(plugin, cmd, ticker);
  call.dir = dir;
  auto* bars = static_cast<TBarSeries*>(req->Data);
  // The count is logged before the refuseWrites check, so refused writes still appear in calls
  // with their bar count.
  if (cmd == fcWrite || cmd == fcAppend) call.count = bars ? bars->Count : 0;
  if (cmd == fcRename) call.target = static_cast<char*>(req->Data);
  v.calls.push_back(call);
  const std::string key = dir + "|" + ticker;
  const bool writes = cmd == fcWrite || cmd == fcAppend || cmd == fcRename || cmd == fcDelete;
  // A refused write returns null just as an accepted one does, so only stored shows the
  // difference.
  if (writes && v.refuseWrites) return nullptr;
  switch (cmd) {
    case fcWrite:
      // fcWrite replaces the ticker's bars, while fcAppend merges them by date.
      v.stored[key].clear();
      Keep(v.stored[key], bars);
      break;
    case fcAppend:
      Keep(v.stored[key], bars);
      break;
    case fcInfo:
      // count is checked first so that operator[] does not create an empty entry for an unknown
      // ticker.
      return v.stored.count(key) ? StoredInfo(v.stored[key], req) : nullptr;
    case fcRead:
      if (!v.holdRead.empty() && v.holdRead == ticker)
        WaitOnLatch(v, lock, [&] { return !v.holdRead.empty() && v.holdRead == ticker; });
      return v.stored.count(key) ? StoredBars(v.stored[key]) : nullptr;
    case fcRename:
      // An unknown ticker moves nothing, and the old key is erased either way.
      if (v.stored.count(key)) v.stored[dir + "|" + call.target] = std::move(v.stored[key]);
      v.stored.erase(key);
      break;
    case fcDelete:
      v.stored.erase(key);
      break;
    default:
      break;
  }
  return nullptr;
}

void* StoreHandle(int cmd, void* arg) { return Format(kStoreName, cmd, arg); }
void* PlainHandle(int cmd, void* arg) { return Format(kPlainName, cmd, arg); }

}  // namespace

VendorIndexes BindVendorPlugins(PluginHost& host) {
  VendorIndexes i;
  // The indexes are whatever the host assigns at binding time, in this order.
  i.vendor = host.BindSourceForTest(VendorInfo, VendorHandle);
  i.dayOnly = host.BindSourceForTest(DayOnlyInfo, DayOnlyHandle);
  i.store = host.BindFormatForTest(StoreInfo, StoreHandle);
  i.plain = host.BindFormatForTest(PlainInfo, PlainHandle);
  return i;
}
