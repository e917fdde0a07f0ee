/*
 * Routes the format plugin's commands to the MetaStock store commands, holding one process-wide
 * mutex around each so calls from several threads run one at a time. MetaStockHandle is the entry
 * point: it refuses a null argument, dispatches by command code and turns any exception into null.
 * fcOpenFile has the dialogs pick a ticker of a chosen MASTER, remembers that folder and ticker,
 * and reads its bars; a later fcSaveFile writes to that pair once and then forgets it. Dialogs
 * come from SetStoreDialogs; until then options and file picking do nothing.
 */
#include "ms_store_handle.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>

#include "encoding.h"
#include "mbapi_helpers.h"
#include "ms_folder.h"
#include "ms_store.h"

namespace cedar {

namespace {

// Read and set atomically, so SetStoreDialogs may run beside a command; null until set.
std::atomic<StoreDialogs*> g_dialogs{nullptr};

// A function-local static, so the mutex exists on the first call whatever the order of static
// initialization.
std::mutex& StoreLock() {
  static std::mutex m;
  return m;
}

// The folder and ticker of the last fcOpenFile; never freed, so a late call
// at process exit finds it whole.
struct Picked {
  std::string folder, ticker;
};
std::optional<Picked>& PickedState() {
  static auto* picked = new std::optional<Picked>;
  return *picked;
}

// First and Last are always set; Data gets a TLastValues only when at least one bar is stored and
// the block could be made, else it stays null as OnRequest left it.
void Info(TFormatRequest& req, std::string_view dir, std::string_view ticker) {
  const StoredRange r = StoreInfo(dir, ticker);
  req.First = r.first;
  req.Last = r.last;
  if (!r.hasLastValues) return;
  TLastValues* values = NewLastValues();
  if (!values) return;
  values->LastClose = r.lastClose;
  values->ChangePercent = r.changePercent;
  req.Data = values;
}

void* OnRequest(int cmd, TFormatRequest& req) {
  // Names are copied out of the request before the lock is taken; only fcRead hands a result back,
  // every other store result is dropped.
  const std::string dir(FixedText(req.Dir)), ticker(FixedText(req.Ticker));
  // The caller's Data may be stale: fcInfo never hands it back unless it made it.
  if (cmd == fcInfo) {
    req.First = 0;
    req.Last = 0;
    req.Data = nullptr;
  }
  void* data = req.Data;
  std::lock_guard<std::mutex> lock(StoreLock());
  switch (cmd) {
    case fcRename:
      // The new name comes as a C string in Data; with none, nothing is renamed.
      if (data) StoreRename(dir, ticker, static_cast<const char*>(data));
      return nullptr;
    case fcDelete: StoreDelete(dir, ticker); return nullptr;
    case fcInfo: Info(req, dir, ticker); return nullptr;
    case fcAppend: StoreAppend(dir, ticker, static_cast<const TBarSeries*>(data)); return nullptr;
    case fcWrite: StoreWrite(dir, ticker, static_cast<const TBarSeries*>(data)); return nullptr;
    case fcRead: return StoreRead(dir, ticker);
    default: return nullptr;
  }
}

void* ListTickers(const char* folder) {
  std::lock_guard<std::mutex> lock(StoreLock());
  return NewTickerList(StoreTickers(folder));
}

}  // namespace

void SetStoreDialogs(StoreDialogs* dialogs) noexcept { g_dialogs.store(dialogs); }

void EditFolderOptions(const std::string& dir) {
  StoreDialogs* dialogs = g_dialogs.load();
  if (!dialogs) return;
  MsLayout layout = ReadOptions(dir);
  if (!dialogs->EditOptions(layout)) return;
  std::lock_guard<std::mutex> lock(StoreLock());
  WriteOptions(dir, layout);
}

TBarSeries* OpenPickedFile(const std::string& path) {
  StoreDialogs* dialogs = g_dialogs.load();
  if (!dialogs) return nullptr;
  const std::filesystem::path file(path);
  if (!SameTextCi(file.filename().string(), "MASTER")) return nullptr;
  // A bare "MASTER" with no folder part names the current folder.
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(StoreLock());
    names = StoreTickers(folder, path);
  }
  std::string ticker;
  const bool picked = dialogs->PickTicker(names, ticker);
  std::lock_guard<std::mutex> lock(StoreLock());
  auto& state = PickedState();
  // A cancelled pick also forgets the previous one, so a later save writes nothing.
  if (!picked) {
    state.reset();
    return nullptr;
  }
  state = Picked{folder, ticker};
  return StoreRead(folder, ticker, path);
}

bool SavePickedFile(const TBarSeries* bars) {
  std::lock_guard<std::mutex> lock(StoreLock());
  auto& state = PickedState();
  if (!state) return false;
  // Copied and cleared before the write: each pick allows one save, even when that write fails.
  const Picked picked = *state;
  state.reset();
  return StoreWrite(picked.folder, picked.ticker, bars);
}

int MetaStockInfo(TFormatInfo* info) noexcept {
  // Static arrays, so the pointers handed out stay valid after the call returns.
  static char name[] = "Meta Stock";
  static char mask[] = "MASTER";
  if (!info) return 0;
  info->Kind = kFormatKind;
  info->Name = name;
  info->FileMask = mask;
  info->HasOptions = 1;
  return 1;
}

void* MetaStockHandle(int cmd, void* arg) noexcept {
  if (!arg) return nullptr;
  try {
    switch (cmd) {
      case fcOptions: EditFolderOptions(static_cast<const char*>(arg)); return nullptr;
      case fcRename:
      case fcDelete:
      case fcInfo:
      case fcAppend:
      case fcWrite:
      case fcRead: return OnRequest(cmd, *static_cast<TFormatRequest*>(arg));
      case fcListTickers: return ListTickers(static_cast<const char*>(arg));
      case fcOpenFile: return OpenPickedFile(static_cast<const char*>(arg));
      case fcSaveFile: SavePickedFile(static_cast<const TBarSeries*>(arg)); return nullptr;
      default: return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}

}  // namespace cedar
