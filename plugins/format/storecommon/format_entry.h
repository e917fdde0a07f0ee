// The info entry and the command dispatcher shared by every format plug-in.
//
// A store derives from FormatPlugin and overrides the commands it offers; the
// others keep the defaults, which answer as a store with nothing stored does
// (0 / null, no change). A module defines its two exports with
// MB_FORMAT_INFO and MB_FORMAT_HANDLE and forwards them to FormatInfoEntry
// and FormatHandleEntry:
//
//   MB_FORMAT_INFO(MyInfo);
//   MB_FORMAT_HANDLE(MyHandle);
//   int MyInfo(TFormatInfo* info) noexcept { return storecommon::FormatInfoEntry(info, &Make); }
//   void* MyHandle(int cmd, void* arg) noexcept { return storecommon::FormatHandleEntry(cmd,
//   arg); }
//
// The plug-in object is made inside the first info call (never by a static
// constructor: the host may unload a module whose info entry never ran) and
// lives until the process ends.
//
// What the dispatcher does, so that a store need not:
//   - a null argument, an unknown code, or a command before the info call
//     gives 0 / null; no exception leaves;
//   - fcInfo starts from First = Last = 0 and Data = null (the caller's Data
//     may be stale), and Data is set only from what Info hands back;
//   - fcRename with a null new name does nothing;
//   - an empty folder (Dir, or the folder or file that fcListTickers,
//     fcOptions and fcOpenFile take) is refused before a store sees it: no
//     file of the working directory is read or written, and fcListTickers
//     answers an empty list;
//   - the plug-in lock is held for the whole of every data command (fcRename
//     to fcRead and fcSaveFile), so two commands never meet on one data file;
//   - the dialog commands (fcOptions, fcOpenFile) run without it: a store
//     takes Lock() itself around the part that touches files, and never holds
//     it while a dialog is shown;
//   - results are owning types; only the dispatcher releases them to the host.
#ifndef MIRABAR_PLUGINS_FORMAT_STORECOMMON_FORMAT_ENTRY_H
#define MIRABAR_PLUGINS_FORMAT_STORECOMMON_FORMAT_ENTRY_H

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "plugin_api/mbapi.h"
#include "plugin_api/mbapi_helpers.h"

namespace storecommon {

// What a store tells the host about itself.
struct FormatSpec {
  std::string name;
  std::string fileMask;
  bool hasOptions = false;
};

// One ticker of a data folder, as the data commands get it (the fields of
// TFormatRequest, cut at their NUL).
struct TickerRef {
  std::string dir;
  std::string ticker;
};

// What fcInfo reports: 0 / 0 / no values when nothing is stored.
struct InfoAnswer {
  TDateTime first = 0, last = 0;
  LastValuesPtr values;
};

// A stored range with its last values (a calloc'd block; none when memory
// runs out).
[[nodiscard]] InfoAnswer WithLastValues(TDateTime first, TDateTime last, float lastClose,
                                        float changePercent);

class FormatPlugin {
 public:
  virtual ~FormatPlugin() = default;
  virtual const FormatSpec& Spec() const = 0;

  // Data commands, called with the plug-in lock held. bars may be null or
  // hold Count below 1: a store treats that as no data. Rename, Delete,
  // Append, Write and SaveFile return nothing because the contract's
  // fcRename, fcDelete, fcAppend, fcWrite and fcSaveFile give the host no
  // result: a store's adapter drops its core's answer there, explicitly.
  virtual void Rename(const TickerRef&, std::string_view /*newTicker*/) {}
  virtual void Delete(const TickerRef&) {}
  virtual InfoAnswer Info(const TickerRef&) { return {}; }
  virtual TickerListPtr ListTickers(std::string_view /*dir*/) { return nullptr; }
  virtual void Append(const TickerRef&, const TBarSeries* /*bars*/) {}
  virtual void Write(const TickerRef&, const TBarSeries* /*bars*/) {}
  virtual BarSeriesPtr Read(const TickerRef&) { return nullptr; }
  virtual void SaveFile(const TBarSeries* /*bars*/) {}

  // Dialog commands, called without the lock (the host calls them on its UI
  // thread; a store shows nothing elsewhere).
  virtual void Options(std::string_view /*dir*/) {}
  virtual BarSeriesPtr OpenFile(std::string_view /*path*/) { return nullptr; }

  // The plug-in lock, for a dialog command's file work.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock(mu_); }

 protected:
  // The lock's mutex itself, for a store that tries it or waits on it.
  std::mutex& LockMutex() { return mu_; }

 private:
  std::mutex mu_;
};

// Fills the info record with copies that are never released. False when
// memory runs out (the record is then left as it was).
[[nodiscard]] bool FillFormatInfo(TFormatInfo* info, const FormatSpec& spec);

// The handle entry's work on a given plug-in (see the list at the top).
void* DispatchFormatCommand(FormatPlugin* plugin, int cmd, void* arg) noexcept;

// The module's one plug-in: made by make() at the first info call and
// described in info; later calls describe it again from the same blocks.
using FormatFactory = std::unique_ptr<FormatPlugin> (*)();
int FormatInfoEntry(TFormatInfo* info, FormatFactory make) noexcept;
void* FormatHandleEntry(int cmd, void* arg) noexcept;

}  // namespace storecommon

#endif
