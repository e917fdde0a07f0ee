/*
 * Implements the scripted source and format around one shared Script, plus a FakeSleeper. Every
 * plug-in call is appended to Script::calls under Script::m. Bar requests can be parked on
 * Script::cv until Release clears holdGetBars, and inGetBars, maxInGetBars and heldGetBars let a
 * test see how many run at once. Reset empties the script between tests. FakeSleeper counts pauses
 * and, while held, parks the caller until Hold(false) or a cancel.
 */
#include "tests/support/scripted_plugins.h"

#include <algorithm>
#include <thread>

#include "app/engine/plugin_host.h"
#include "plugin_api/mbapi_helpers.h"

// A function-local static, so the plug-in callbacks, whose only arguments are the command and the
// request, reach the same Script as the test.
Script& TheScript() {
  static Script s;
  return s;
}

void Script::Release() {
  std::lock_guard<std::mutex> lock(m);
  holdGetBars = false;
  cv.notify_all();
}

int Script::Count(int cmd) {
  std::lock_guard<std::mutex> lock(m);
  return static_cast<int>(
      std::count_if(calls.begin(), calls.end(), [cmd](const ScriptedCall& c) { return c.cmd == cmd; }));
}

std::vector<ScriptedCall> Script::CallsOf(int cmd) {
  std::lock_guard<std::mutex> lock(m);
  std::vector<ScriptedCall> out;
  for (const ScriptedCall& c : calls)
    if (c.cmd == cmd) out.push_back(c);
  return out;
}

void Script::Reset() {
  std::lock_guard<std::mutex> lock(m);
  stored.clear();
  answers.clear();
  calls.clear();
  inGetBars = maxInGetBars = heldGetBars = 0;
  holdGetBars = false;
  getBarsDelay = std::chrono::milliseconds(0);
}

namespace {

char kSourceName[] = "ScriptSource";
char kFormatName[] = "ScriptFormat";
char kMask[] = "*.script";
char kHistory[] = "History";
// These are non-const static arrays, so the pointers placed in the info structs stay valid after
// the call returns.
char* kPlatforms[] = {kHistory};
std::uint8_t kFrames[] = {tfDay};

int SourceInfo(TSourceInfo* i) {
  i->Kind = kSourceKind;
  i->Name = kSourceName;
  i->PlatformCount = 1;
  i->Platforms = kPlatforms;
  i->TimeFrameCount = 1;
  i->TimeFrames = kFrames;
  return 1;
}

int FormatInfo(TFormatInfo* i) {
  i->Kind = kFormatKind;
  i->Name = kFormatName;
  i->FileMask = kMask;
  return 1;
}

TBarSeries* Answer(const std::vector<TDateTime>& dates) {
  TBarSeries* s = NewBarSeries(static_cast<std::int32_t>(dates.size()));
  for (std::size_t k = 0; k < dates.size(); ++k) {
    s->Date[k] = dates[k];
    // Close numbers the bars from 1, so three dates give closes 1, 2 and 3.
    s->Close[k] = static_cast<float>(k + 1);
  }
  return s;
}

void* SourceHandle(int cmd, void* arg) {
  Script& s = TheScript();
  auto* req = static_cast<TSourceRequest*>(arg);
  if (cmd == scTickerInfo) {
    std::lock_guard<std::mutex> lock(s.m);
    s.calls.push_back({cmd, req->Ticker});
    return MallocString(std::string("about ") + req->Ticker);
  }
  if (cmd != scGetBars) return nullptr;
  std::unique_lock<std::mutex> lock(s.m);
  s.calls.push_back({cmd, req->Ticker, req->From});
  s.maxInGetBars = std::max(s.maxInGetBars, ++s.inGetBars);
  // The call is counted and announced on cv before it waits, so a test can wait until N calls are
  // parked; maxInGetBars keeps the peak of inGetBars for overlap checks.
  ++s.heldGetBars;
  s.cv.notify_all();
  s.cv.wait(lock, [&] { return !s.holdGetBars; });
  --s.heldGetBars;
  auto delay = s.getBarsDelay;
  // The mutex is dropped for the delay, so other calls, Release and the test's reads are not
  // blocked meanwhile.
  lock.unlock();
  if (delay.count() > 0) std::this_thread::sleep_for(delay);  // a slow vendor, not a wait for a thread
  lock.lock();
  --s.inGetBars;
  auto it = s.answers.find(req->Ticker);
  // A ticker without an entry in answers gets null, meaning no bars.
  return it == s.answers.end() ? nullptr : Answer(it->second);
}

void* FormatHandle(int cmd, void* arg) {
  Script& s = TheScript();
  auto* req = static_cast<TFormatRequest*>(arg);
  std::lock_guard<std::mutex> lock(s.m);
  const std::string ticker(FixedText(req->Ticker));
  s.calls.push_back({cmd, ticker});
  if (cmd == fcInfo) {
    auto it = s.stored.find(ticker);
    // A zero date counts as nothing stored, the same as a missing entry.
    if (it == s.stored.end() || it->second == 0) return nullptr;
    // The reported span ends at the stored date and starts 10 earlier, so a stored 45000 gives
    // First 44990 and Last 45000.
    req->First = it->second - 10;
    req->Last = it->second;
    TLastValues* v = NewLastValues();
    v->LastClose = 10;
    v->ChangePercent = 1;
    req->Data = v;
  } else if (cmd == fcAppend) {
    auto* bars = static_cast<TBarSeries*>(req->Data);
    // stored keeps the last date of each append; the logged from is the first appended date, or 0
    // for a null or empty series.
    if (bars && bars->Count > 0) s.stored[ticker] = bars->Date[bars->Count - 1];
    s.calls.back().from = bars && bars->Count > 0 ? bars->Date[0] : 0;
  } else if (cmd == fcDelete) {
    s.stored.erase(ticker);
  }
  return nullptr;
}

}  // namespace

// Short-circuit: the format is not bound when binding the source fails.
bool BindScriptedPlugins(PluginHost& host) {
  return host.BindSourceForTest(SourceInfo, SourceHandle) >= 0 &&
         host.BindFormatForTest(FormatInfo, FormatHandle) >= 0;
}

bool FakeSleeper::sleepFor(std::chrono::milliseconds, const std::function<bool()>& cancelled) {
  std::unique_lock<std::mutex> lock(m_);
  ++pauses_;
  ++waiting_;
  cv_.notify_all();
  // Returns at once unless held. The predicate only sees a cancel when cv_ is notified, which is
  // what wake() is for.
  cv_.wait(lock, [&] { return !hold_ || cancelled(); });
  --waiting_;
  // True means the pause ran to its end; false reports a cancel.
  return !cancelled();
}

void FakeSleeper::wake() {
  std::lock_guard<std::mutex> lock(m_);
  cv_.notify_all();
}

void FakeSleeper::Hold(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  hold_ = on;
  cv_.notify_all();
}

int FakeSleeper::Pauses() {
  std::lock_guard<std::mutex> lock(m_);
  return pauses_;
}

int FakeSleeper::Waiting() {
  std::lock_guard<std::mutex> lock(m_);
  return waiting_;
}
