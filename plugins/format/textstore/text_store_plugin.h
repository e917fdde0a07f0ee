// The text/CSV store as a format plug-in: the store's commands on the
// shared frame. Every data command reads the layout and the data file afresh;
// the frame holds the plug-in lock around each.
//
// The dialog commands reach the layout dialog through a port, so that they
// are tested without a display. fcOptions edits a folder's layout; fcOpenFile
// lets the user describe one file's layout, reads the file and keeps it (path
// and layout) for the one fcSaveFile that follows. The kept file is the
// plug-in's only state between commands, touched under the plug-in lock; no
// lock is held while the dialog is shown.
#ifndef MIRABAR_PLUGINS_FORMAT_TEXTSTORE_TEXT_STORE_PLUGIN_H
#define MIRABAR_PLUGINS_FORMAT_TEXTSTORE_TEXT_STORE_PLUGIN_H

#include <memory>
#include <optional>
#include <string>

#include "plugins/format/storecommon/format_entry.h"
#include "plugins/format/textstore/core/text_layout.h"

namespace textstore {

// What the store asks of the layout dialog.
class LayoutDialogPort {
 public:
  virtual ~LayoutDialogPort() = default;
  // Whether a dialog may be shown on this thread; otherwise the dialog
  // commands do nothing and answer 0 / null.
  virtual bool CanShow() const = 0;
  // The dialog on target, starting from start: the layout on OK, nothing on Cancel.
  virtual std::optional<TextLayout> Ask(const TextLayout& start, const std::string& target) = 0;
  // In place of the dialog on a folder whose settings file cannot be read:
  // why (ReadFolderLayout) for the user.
  virtual void TellUnreadable(const std::string& folder, const std::string& why) = 0;
  // After OK, when the folder's settings file could not be written: why
  // (the folder held by another process, or the write's error) for the user.
  virtual void TellNotWritten(const std::string& folder, const std::string& why) = 0;
};

class TextStorePlugin : public storecommon::FormatPlugin {
 public:
  // Without a port the dialog commands answer 0 / null.
  explicit TextStorePlugin(std::unique_ptr<LayoutDialogPort> dialog = nullptr);
  ~TextStorePlugin() override;

  // Kind 102, Name "Text/CSV", FileMask "*.txt;*.csv", HasOptions 1.
  const storecommon::FormatSpec& Spec() const override;

  void Rename(const storecommon::TickerRef& t, std::string_view newTicker) override;
  void Delete(const storecommon::TickerRef& t) override;
  storecommon::InfoAnswer Info(const storecommon::TickerRef& t) override;
  TickerListPtr ListTickers(std::string_view dir) override;
  void Append(const storecommon::TickerRef& t, const TBarSeries* bars) override;
  void Write(const storecommon::TickerRef& t, const TBarSeries* bars) override;
  BarSeriesPtr Read(const storecommon::TickerRef& t) override;

  // OK writes all fifteen keys into the folder's "_format_.ini" (atomically,
  // every other key kept), under the lock; Cancel changes nothing. A settings
  // file that cannot be read is not replaced: the user is told why instead.
  void Options(std::string_view dir) override;
  // OK keeps (path, layout) and reads the file as fcRead does (null when it
  // holds nothing, the file kept all the same); Cancel keeps nothing.
  BarSeriesPtr OpenFile(std::string_view path) override;
  // Writes the bars to the kept file in its layout (a header first when the
  // layout asks; letter N writes the file's name without folder and
  // extension), replacing it whole, then keeps nothing, written or not.
  void SaveFile(const TBarSeries* bars) override;

  // The kept file's path, for tests ("" when none); takes the lock.
  std::string KeptPath();

 private:
  struct KeptFile {
    std::string path;
    TextLayout layout;
  };
  std::unique_ptr<LayoutDialogPort> dialog_;
  std::optional<KeptFile> kept_;
};

}  // namespace textstore

#endif
