#include "plugins/format/storecommon/format_entry.h"

#include <atomic>
#include <cstdlib>

#include "base/file_io.h"

namespace storecommon {
namespace {

// Per module: the static library is linked into each plug-in with hidden
// symbols, so every module has its own.
std::mutex g_infoMu;
std::atomic<FormatPlugin*> g_plugin{nullptr};
// The record as the first info call filled it. Its blocks live as long as the
// module; this aligned copy keeps them visibly reachable for a leak checker
// (the packed record's pointers sit unaligned).
TFormatInfo g_info{};
struct InfoBlocks {
  char* name;
  char* mask;
};
InfoBlocks g_infoBlocks{};

void* OnRequest(FormatPlugin& plugin, int cmd, TFormatRequest& req) {
  if (cmd == fcInfo) {
    req.First = 0;
    req.Last = 0;
    req.Data = nullptr;
  }
  const TickerRef ref{std::string(FixedText(req.Dir)), std::string(FixedText(req.Ticker))};
  // Without a folder every file name would be taken from the working directory.
  if (ref.dir.empty()) return nullptr;
  void* data = req.Data;
  auto lock = plugin.Lock();
  switch (cmd) {
    case fcRename:
      if (data) plugin.Rename(ref, static_cast<const char*>(data));
      return nullptr;
    case fcDelete:
      plugin.Delete(ref);
      return nullptr;
    case fcInfo: {
      InfoAnswer s = plugin.Info(ref);
      req.First = s.first;
      req.Last = s.last;
      req.Data = s.values.release();
      return nullptr;
    }
    case fcAppend:
      plugin.Append(ref, static_cast<const TBarSeries*>(data));
      return nullptr;
    case fcWrite:
      plugin.Write(ref, static_cast<const TBarSeries*>(data));
      return nullptr;
    case fcRead:
      return plugin.Read(ref).release();
    default:
      return nullptr;
  }
}

}  // namespace

InfoAnswer WithLastValues(TDateTime first, TDateTime last, float lastClose, float changePercent) {
  InfoAnswer s{first, last, LastValuesPtr(NewLastValues())};
  if (s.values) {
    s.values->LastClose = lastClose;
    s.values->ChangePercent = changePercent;
  }
  return s;
}

bool FillFormatInfo(TFormatInfo* info, const FormatSpec& spec) {
  if (!info) return false;
  char* name = MallocString(spec.name);
  char* mask = MallocString(spec.fileMask);
  if (!name || !mask) {
    std::free(name);
    std::free(mask);
    return false;
  }
  info->Kind = kFormatKind;
  info->Name = name;
  info->FileMask = mask;
  info->HasOptions = spec.hasOptions ? 1 : 0;
  return true;
}

void* DispatchFormatCommand(FormatPlugin* plugin, int cmd, void* arg) noexcept {
  if (!plugin || !arg) return nullptr;
  // A folder or a file given as an empty text (the commands that take one
  // as their argument) is refused as the data commands refuse an empty Dir;
  // the ticker list is then empty, never null.
  const bool noPath = (cmd == fcListTickers || cmd == fcOptions || cmd == fcOpenFile) &&
                      *static_cast<const char*>(arg) == '\0';
  try {
    if (noPath) return cmd == fcListTickers ? NewTickerList({}) : nullptr;
    switch (cmd) {
      case fcRename:
      case fcDelete:
      case fcInfo:
      case fcAppend:
      case fcWrite:
      case fcRead:
        return OnRequest(*plugin, cmd, *static_cast<TFormatRequest*>(arg));
      case fcListTickers: {
        auto lock = plugin->Lock();
        return plugin->ListTickers(static_cast<const char*>(arg)).release();
      }
      case fcSaveFile: {
        auto lock = plugin->Lock();
        plugin->SaveFile(static_cast<const TBarSeries*>(arg));
        return nullptr;
      }
      case fcOptions:
        plugin->Options(static_cast<const char*>(arg));
        return nullptr;
      case fcOpenFile:
        return plugin->OpenFile(static_cast<const char*>(arg)).release();
      default:
        return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}

int FormatInfoEntry(TFormatInfo* info, FormatFactory make) noexcept {
  if (!info) return 0;
  try {
    std::lock_guard<std::mutex> lock(g_infoMu);
    // A store rolls a write past the file-size limit back; the signal would
    // end the process before it could.
    IgnoreFileSizeSignal();
    if (!g_plugin.load()) {
      std::unique_ptr<FormatPlugin> made = make();
      if (!made) return 0;
      TFormatInfo filled{};
      if (!FillFormatInfo(&filled, made->Spec())) return 0;
      g_info = filled;
      g_infoBlocks = {filled.Name, filled.FileMask};
      g_plugin.store(made.release());  // lives until the process ends
    }
    *info = g_info;
    return 1;
  } catch (...) {
    return 0;
  }
}

void* FormatHandleEntry(int cmd, void* arg) noexcept {
  return DispatchFormatCommand(g_plugin.load(), cmd, arg);
}

}  // namespace storecommon
