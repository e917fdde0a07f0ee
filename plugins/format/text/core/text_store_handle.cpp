/*
 * Provides the format's two exported entries. TextStoreInfo fills the info record, and
 * TextStoreHandle routes each command to OnRequest or ListTickers, turning any exception into a
 * null result. OnRequest copies the folder and ticker out of the request and clears fcInfo's
 * outputs. It then runs one store command while holding StoreLock, the single mutex that
 * ListTickers takes as well.
 */
#include "text_store_handle.h"

#include <mutex>
#include <string>

#include "mbapi_helpers.h"
#include "text_store.h"

namespace {

// A function-local static is built on first use, and its initialisation is thread-safe.
std::mutex& StoreLock() {
  static std::mutex m;
  return m;
}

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
  const std::string dir(FixedText(req.Dir)), ticker(FixedText(req.Ticker));
  // The caller's Data may be stale: fcInfo never hands it back unless it made it.
  if (cmd == fcInfo) {
    req.First = 0;
    req.Last = 0;
    req.Data = nullptr;
  }
  // Read after the fcInfo reset, so fcInfo sees null here.
  void* data = req.Data;
  std::lock_guard<std::mutex> lock(StoreLock());
  switch (cmd) {
    case fcRename:
      // fcRename's Data carries the new ticker as a C string; null means nothing is renamed.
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

int TextStoreInfo(TFormatInfo* info) noexcept {
  // Static, so the pointers put into info stay valid after the call returns.
  static char name[] = "Text/CSV";
  static char mask[] = "*.txt;*.csv";
  if (!info) return 0;
  info->Kind = kFormatKind;
  info->Name = name;
  info->FileMask = mask;
  info->HasOptions = 1;
  return 1;
}

void* TextStoreHandle(int cmd, void* arg) noexcept {
  // A null argument gives null for every command.
  if (!arg) return nullptr;
  try {
    switch (cmd) {
      case fcRename:
      case fcDelete:
      case fcInfo:
      case fcAppend:
      case fcWrite:
      case fcRead: return OnRequest(cmd, *static_cast<TFormatRequest*>(arg));
      case fcListTickers: return ListTickers(static_cast<const char*>(arg));
      default: return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}
