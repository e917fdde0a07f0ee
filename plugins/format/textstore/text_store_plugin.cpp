#include "plugins/format/textstore/text_store_plugin.h"

#include <fcntl.h>

#include <filesystem>

#include "base/folder_lock.h"
#include "plugins/format/textstore/core/text_store.h"

namespace textstore {

namespace {
// Why a settings file was not written while someone else holds its folder.
constexpr const char* kFolderHeld = "another process keeps the folder busy";
}  // namespace

using storecommon::InfoAnswer;
using storecommon::TickerRef;

namespace {

std::string FolderOf(const std::string& file) {
  const std::string folder = std::filesystem::path(file).parent_path().string();
  return folder.empty() ? "." : folder;
}

}  // namespace

TextStorePlugin::TextStorePlugin(std::unique_ptr<LayoutDialogPort> dialog) : dialog_(std::move(dialog)) {}

TextStorePlugin::~TextStorePlugin() = default;

const storecommon::FormatSpec& TextStorePlugin::Spec() const {
  static const storecommon::FormatSpec spec{"Text/CSV", "*.txt;*.csv", true};
  return spec;
}

void TextStorePlugin::Rename(const TickerRef& t, std::string_view newTicker) {
  StoreRename(t.dir, t.ticker, newTicker);
}

void TextStorePlugin::Delete(const TickerRef& t) { StoreDelete(t.dir, t.ticker); }

InfoAnswer TextStorePlugin::Info(const TickerRef& t) {
  const TextStoredRange r = StoreInfo(t.dir, t.ticker);
  if (!r.hasLastValues) return InfoAnswer{r.first, r.last, nullptr};
  return storecommon::WithLastValues(r.first, r.last, r.lastClose, r.changePercent);
}

TickerListPtr TextStorePlugin::ListTickers(std::string_view dir) {
  return TickerListPtr(NewTickerList(StoreTickers(dir)));
}

// What the contract cannot pass on is dropped here (see FormatPlugin).
void TextStorePlugin::Append(const TickerRef& t, const TBarSeries* bars) {
  (void)StoreAppend(t.dir, t.ticker, bars);
}

void TextStorePlugin::Write(const TickerRef& t, const TBarSeries* bars) {
  (void)StoreWrite(t.dir, t.ticker, bars);
}

BarSeriesPtr TextStorePlugin::Read(const TickerRef& t) { return StoreRead(t.dir, t.ticker); }

void TextStorePlugin::Options(std::string_view dir) {
  if (!dialog_ || !dialog_->CanShow() || dir.empty()) return;
  const std::string folder(dir);
  std::string why;
  const std::optional<TextLayout> start = ReadFolderLayout(folder, AT_FDCWD, &why);
  if (!start) return dialog_->TellUnreadable(folder, why);
  std::optional<TextLayout> chosen = dialog_->Ask(*start, folder);
  if (!chosen) return;
  auto lock = Lock();                   // the other commands read this file
  FolderLock folderLock(folder, true);  // and so do other processes
  if (!folderLock.held()) return dialog_->TellNotWritten(folder, kFolderHeld);
  // Refused, the file kept, when it became unreadable while the dialog was open,
  // or could not be written: the user is told, never left to think it was.
  std::string error;
  if (!WriteTextLayout(folder, *chosen, &error)) dialog_->TellNotWritten(folder, error);
}

BarSeriesPtr TextStorePlugin::OpenFile(std::string_view path) {
  if (!dialog_ || !dialog_->CanShow()) return nullptr;
  const std::string file(path);
  // A file has no settings file under it: the dialog starts from the
  // layout of a folder without one.
  std::optional<TextLayout> chosen = dialog_->Ask(NoFileLayout(), file);
  auto lock = Lock();
  kept_.reset();
  if (!chosen) return nullptr;
  kept_ = KeptFile{file, *chosen};
  FolderLock folderLock(FolderOf(file), false);
  if (!folderLock.held()) return nullptr;
  return ReadBarsFile(kept_->path, kept_->layout);
}

void TextStorePlugin::SaveFile(const TBarSeries* bars) {
  if (!kept_) return;
  const KeptFile file = std::move(*kept_);
  kept_.reset();
  const std::string name = std::filesystem::path(file.path).stem().string();
  FolderLock folderLock(FolderOf(file.path), true);
  if (!folderLock.held()) return;
  (void)WriteBarsFile(file.path, file.layout, name, bars);
}

std::string TextStorePlugin::KeptPath() {
  auto lock = Lock();
  return kept_ ? kept_->path : std::string();
}

}  // namespace textstore
