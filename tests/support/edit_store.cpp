/*
 * Serves two in-process test format plug-ins from one mutex-guarded state: stored series keyed
 * "dir|ticker", a file handed out for fcOpenFile, the last saved bars and a log of calls.
 * BindEditStores registers both once with the host, and each handle routes to Handle with its
 * plug-in name. Handle takes the lock, reads folder and ticker from request commands, acts on the
 * command and appends the call. Tests seed bars with Store or DailyEditBars and compare results
 * through Stored, Calls and the operator== on bars.
 */
#include "tests/support/edit_store.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/engine/plugin_host.h"
#include "plugin_api/mbapi_helpers.h"

// One state for the whole program, made on the first call; the plug-in handles and the tests reach
// the same object.
EditStoreState& TheEditStore() {
  static EditStoreState s;
  return s;
}

// Back to the defaults under the lock, with lastValues true again and the read hook cleared.
void EditStoreState::Reset() {
  std::lock_guard<std::mutex> lock(m);
  stored.clear();
  file.clear();
  saved.clear();
  lastValues = true;
  refuseWrites = false;
  openedPath.clear();
  onRead = nullptr;
  calls.clear();
}

// Returns a copy made under the lock, so callers can walk it while handles keep appending.
std::vector<EditCall> EditStoreState::Calls() {
  std::lock_guard<std::mutex> lock(m);
  return calls;
}

// Takes the lock only through Calls, and std::mutex is not recursive, so it must not be called
// while m is held.
std::vector<int> EditStoreState::Commands() {
  std::vector<int> out;
  for (const EditCall& c : Calls()) out.push_back(c.cmd);
  return out;
}

EditBars EditStoreState::Stored(const std::string& dir, const std::string& ticker) {
  std::lock_guard<std::mutex> lock(m);
  // Same key form as Handle: dir "d" and ticker "ABC" give "d|ABC"; an absent key reads as empty,
  // like a ticker with no bars.
  auto it = stored.find(dir + "|" + ticker);
  return it == stored.end() ? EditBars{} : it->second;
}

void EditStoreState::Store(const std::string& dir, const std::string& ticker, const EditBars& bars) {
  std::lock_guard<std::mutex> lock(m);
  stored[dir + "|" + ticker] = bars;
}

EditBars BarsOf(const TBarSeries& s) {
  EditBars out;
  for (int i = 0; i < s.Count; ++i)
    out.push_back({s.Date[i], s.Open[i], s.High[i], s.Low[i], s.Close[i], s.Volume[i], s.OpenInt[i]});
  return out;
}

// The caller owns the returned series, as it owns one a plug-in's fcRead hands out.
TBarSeries* SeriesOf(const EditBars& bars) { return sourcecommon::ToSeries(bars).release(); }

namespace sourcecommon {

// Exact float equality on all seven fields, with no tolerance.
bool operator==(const Bar& a, const Bar& b) {
  return a.date == b.date && a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close &&
         a.volume == b.volume && a.openInt == b.openInt;
}

}  // namespace sourcecommon

// For example, n 3 and price 10 give closes 10, 11, 12 on first, first+1, first+2 with volumes
// 100, 101, 102; n of 0 or less gives no bars.
EditBars DailyEditBars(TDateTime first, int n, float price) {
  EditBars out;
  for (int k = 0; k < n; ++k) {
    const float p = price + static_cast<float>(k);
    out.push_back({first + k, p, p, p, p, 100.0f + static_cast<float>(k), 7});
  }
  return out;
}

namespace {

// Non-const arrays with linkage, so their addresses can be template arguments of Info.
char g_storeName[] = "EditStore";
char g_storeMask[] = "*.bars";
char g_plainName[] = "EditPlain";
char g_plainMask[] = "*.plain";

template <char* Name, char* Mask>
int Info(TFormatInfo* info) {
  info->Kind = kFormatKind;
  info->Name = Name;
  info->FileMask = Mask;
  return 1;
}

void* Handle(const std::string& plugin, int cmd, void* arg) {
  EditStoreState& s = TheEditStore();
  std::lock_guard<std::mutex> lock(s.m);
  EditCall call;
  call.plugin = plugin;
  call.cmd = cmd;
  auto* req = static_cast<TFormatRequest*>(arg);
  // Only codes from fcRename to fcRead carry a TFormatRequest; for others arg is a path or a
  // series, so dir and ticker stay empty.
  const bool request = cmd >= fcRename && cmd <= fcRead;
  if (request) {
    call.dir = std::string(FixedText(req->Dir));
    call.ticker = std::string(FixedText(req->Ticker));
  }
  const std::string key = call.dir + "|" + call.ticker;
  void* result = nullptr;
  switch (cmd) {
    case fcWrite: {
      const auto* bars = static_cast<const TBarSeries*>(req->Data);
      call.count = bars->Count;
      // With refuseWrites the count is still logged, but the old bars stay.
      if (!s.refuseWrites) s.stored[key] = BarsOf(*bars);
      break;
    }
    case fcInfo: {
      // Notes whether the caller left Data set, then clears it, so the caller gets null unless a
      // last-values block is handed out.
      call.dataSet = req->Data != nullptr;
      req->Data = nullptr;
      auto it = s.stored.find(key);
      if (it != s.stored.end() && !it->second.empty()) {
        req->First = it->second.front().date;
        req->Last = it->second.back().date;
        if (s.lastValues) {
          // Allocated with calloc so the caller can release it with free, as
          // FormatModule::LastStored does.
          auto* v = static_cast<TLastValues*>(std::calloc(1, sizeof(TLastValues)));
          v->LastClose = it->second.back().close;
          v->ChangePercent = 1.5f;
          req->Data = v;
        }
      }
      break;
    }
    case fcRead: {
      // operator[] makes an empty entry when the ticker has none, so the hook can add bars that
      // this same read then returns.
      if (s.onRead) s.onRead(s.stored[key]);
      auto it = s.stored.find(key);
      // An empty or absent series reads as null, not as a series of zero bars.
      if (it != s.stored.end() && !it->second.empty()) result = SeriesOf(it->second);
      break;
    }
    case fcOpenFile:
      call.dir = static_cast<const char*>(arg);
      s.openedPath = call.dir;
      if (!s.file.empty()) result = SeriesOf(s.file);
      break;
    case fcSaveFile: {
      const auto* bars = static_cast<const TBarSeries*>(arg);
      call.count = bars->Count;
      // Refused: the count is logged, but saved and the file on disk stay as they were.
      if (s.refuseWrites) break;
      s.saved = BarsOf(*bars);
      // The file on disk changes as a real store's would: its old version
      // gives way to a new one.
      const std::string staged = s.openedPath + ".new";
      // When the opened path's folder is missing, the stream fails to open and the rename fails,
      // leaving nothing behind.
      std::ofstream(staged) << "bars " << bars->Count << "\n";
      std::rename(staged.c_str(), s.openedPath.c_str());
      break;
    }
    default:
      break;
  }
  // Every command, known or not, is logged in arrival order after its effects.
  s.calls.push_back(call);
  return result;
}

void* StoreHandle(int cmd, void* arg) { return Handle("EditStore", cmd, arg); }
void* PlainHandle(int cmd, void* arg) { return Handle("EditPlain", cmd, arg); }

}  // namespace

EditStoreIndexes BindEditStores(PluginHost& host) {
  // The lambda runs on the first call only; later calls, even with another host, return the first
  // binding's indexes.
  static EditStoreIndexes bound = [&] {
    EditStoreIndexes i;
    i.store = host.BindFormatForTest(&Info<g_storeName, g_storeMask>, &StoreHandle);
    i.plain = host.BindFormatForTest(&Info<g_plainName, g_plainMask>, &PlainHandle);
    return i;
  }();
  return bound;
}
