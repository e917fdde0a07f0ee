/*
 * Adapts the MetaStock store's functions to the shared FormatPlugin commands. Each data command
 * passes the TickerRef's folder and ticker to a Store call and drops any answer the host cannot
 * receive. The dialog commands do their file work under Lock() and call the StoreDialogs port with
 * the lock released. OpenFile records the folder and ticker the user picked in picked_, and
 * SaveFile uses that record once. picked_ is read and written only under the plug-in lock, whether
 * the dispatcher holds it (SaveFile) or OpenFile takes it.
 */
#include "plugins/format/metastock/ms_store_plugin.h"

#include <filesystem>

#include "base/encoding.h"
#include "plugins/format/metastock/core/ms_folder.h"
#include "plugins/format/metastock/core/ms_store.h"

namespace metastock {

using storecommon::InfoAnswer;
using storecommon::TickerRef;

MetaStockPlugin::MetaStockPlugin(std::unique_ptr<StoreDialogs> dialogs) : dialogs_(std::move(dialogs)) {}

const storecommon::FormatSpec& MetaStockPlugin::Spec() const {
  // Built on the first call and kept for the plug-in's life; the final true is hasOptions, which
  // makes the host offer fcOptions.
  static const storecommon::FormatSpec spec{"Meta Stock", "MASTER", true};
  return spec;
}

// What the contract cannot pass on is dropped here (see FormatPlugin).
void MetaStockPlugin::Rename(const TickerRef& t, std::string_view newTicker) {
  (void)StoreRename(t.dir, t.ticker, newTicker);
}

void MetaStockPlugin::Delete(const TickerRef& t) { (void)StoreDelete(t.dir, t.ticker); }

InfoAnswer MetaStockPlugin::Info(const TickerRef& t) {
  const MsStoredRange r = StoreInfo(t.dir, t.ticker);
  // Without last values the answer carries only the range; otherwise WithLastValues allocates the
  // block, which is null when memory runs out.
  if (!r.hasLastValues) return InfoAnswer{r.first, r.last, nullptr};
  return storecommon::WithLastValues(r.first, r.last, r.lastClose, r.changePercent);
}

TickerListPtr MetaStockPlugin::ListTickers(std::string_view dir) {
  return TickerListPtr(NewTickerList(StoreTickers(dir)));
}

void MetaStockPlugin::Append(const TickerRef& t, const TBarSeries* bars) {
  (void)StoreAppend(t.dir, t.ticker, bars);
}

void MetaStockPlugin::Write(const TickerRef& t, const TBarSeries* bars) {
  (void)StoreWrite(t.dir, t.ticker, bars);
}

BarSeriesPtr MetaStockPlugin::Read(const TickerRef& t) { return BarSeriesPtr(StoreRead(t.dir, t.ticker)); }

void MetaStockPlugin::SaveFile(const TBarSeries* bars) {
  if (!picked_) return;
  // The record is copied and cleared before the write, so a second SaveFile with no new OpenFile
  // in between writes nothing, even when this write fails.
  const Picked picked = *picked_;
  picked_.reset();
  (void)StoreWrite(picked.folder, picked.ticker, bars);
}

void MetaStockPlugin::Options(std::string_view dir) {
  // With no dialog port, or a dir that FolderGiven refuses, no dialog opens and nothing is read or
  // written.
  if (!dialogs_ || !FolderGiven(dir)) return;
  MsLayout layout = ReadOptions(dir);
  // The dialog runs with no lock held; a cancelled or unshowable dialog leaves the folder's
  // settings as they were.
  if (!dialogs_->EditOptions(layout)) return;
  auto lock = Lock();
  // A failed write is not told (the text store's dialog says so): the dialog
  // shows the old values again next time.
  (void)WriteOptions(dir, layout);
}

BarSeriesPtr MetaStockPlugin::OpenFile(std::string_view path) {
  if (!dialogs_) return nullptr;
  const std::filesystem::path file(path);
  // For example "/data/ms/Master" passes and "/data/ms/XMASTER" does not.
  if (!SameTextCi(file.filename().string(), "MASTER")) return nullptr;
  // A bare "MASTER" with no parent is taken from the current folder ".".
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
  const std::string master(path);
  std::vector<std::string> names;
  {
    // The lock is released at the end of this block, before the picker opens.
    auto lock = Lock();
    names = StoreTickers(folder, master);
  }
  std::string ticker;
  const bool chosen = dialogs_->PickTicker(names, ticker);
  // The lock is taken again to update picked_ and read; a cancel clears the earlier pick, so a
  // later SaveFile writes nothing.
  auto lock = Lock();
  if (!chosen) {
    picked_.reset();
    return nullptr;
  }
  picked_ = Picked{folder, ticker};
  // The read uses the same MASTER path that the names were listed from.
  return BarSeriesPtr(StoreRead(folder, ticker, master));
}

}  // namespace metastock
