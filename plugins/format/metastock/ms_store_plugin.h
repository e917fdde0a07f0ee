// The MetaStock store as a format plug-in: the store's commands on the shared
// frame, the dialogs reached through a port (the module wires in the Qt
// dialogs, tests a fake), and the ticker picked by fcOpenFile for
// fcSaveFile. The frame holds the plug-in lock around every data command;
// the dialog commands take it only around their file work, never while a
// dialog is shown. The folder lock of each command (ms_folder.h) keeps other
// processes out as well.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_MS_STORE_PLUGIN_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_MS_STORE_PLUGIN_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugins/format/metastock/core/ms_layout.h"
#include "plugins/format/storecommon/format_entry.h"

namespace metastock {

class StoreDialogs {
 public:
  virtual ~StoreDialogs() = default;
  // The options dialog opened on layout; true when confirmed, with the
  // chosen layout in it. False also where no dialog can be shown.
  virtual bool EditOptions(MsLayout& layout) = 0;
  // The ticker picker with names; true with a selected name in picked.
  virtual bool PickTicker(const std::vector<std::string>& names, std::string& picked) = 0;
};

class MetaStockPlugin : public storecommon::FormatPlugin {
 public:
  // dialogs may be null: fcOptions and fcOpenFile then do nothing.
  explicit MetaStockPlugin(std::unique_ptr<StoreDialogs> dialogs);

  // Kind 102, Name "Meta Stock", FileMask "MASTER", HasOptions 1.
  const storecommon::FormatSpec& Spec() const override;

  void Rename(const storecommon::TickerRef& t, std::string_view newTicker) override;
  void Delete(const storecommon::TickerRef& t) override;
  storecommon::InfoAnswer Info(const storecommon::TickerRef& t) override;
  TickerListPtr ListTickers(std::string_view dir) override;
  void Append(const storecommon::TickerRef& t, const TBarSeries* bars) override;
  void Write(const storecommon::TickerRef& t, const TBarSeries* bars) override;
  BarSeriesPtr Read(const storecommon::TickerRef& t) override;
  // Writes to the picked ticker once; nothing when none is picked.
  void SaveFile(const TBarSeries* bars) override;

  // Writes the confirmed layout into the folder's settings; no folder, no
  // dialog.
  void Options(std::string_view dir) override;
  // Null unless path names a file "MASTER" (any letter case) and a ticker
  // of it is picked; a cancelled pick forgets the earlier one.
  BarSeriesPtr OpenFile(std::string_view path) override;

 private:
  struct Picked {
    std::string folder, ticker;
  };
  std::unique_ptr<StoreDialogs> dialogs_;
  std::optional<Picked> picked_;  // under the plug-in lock
};

}  // namespace metastock

#endif
