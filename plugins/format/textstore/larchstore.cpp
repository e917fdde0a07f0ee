// larchstore: the text/CSV format plug-in. The store itself lives in
// textstore_core, which the text-file source shares; its dialog commands show
// the layout dialog (English texts) on the application's UI thread only.
#include <memory>

#include "base/ui/widget_thread.h"
#include "plugins/format/storecommon/format_entry.h"
#include "plugins/format/textstore/text_store_plugin.h"
#include "plugins/format/textstore/ui/layout_dialog.h"

namespace {

class LayoutDialogOnScreen : public textstore::LayoutDialogPort {
 public:
  bool CanShow() const override { return OnWidgetThread(); }
  std::optional<textstore::TextLayout> Ask(const textstore::TextLayout& start,
                                           const std::string& target) override {
    return textstore::AskLayout(start, target, textstore::LayoutLanguage::English);
  }
  void TellUnreadable(const std::string& folder, const std::string& why) override {
    textstore::TellUnreadableLayout(folder, why, textstore::LayoutLanguage::English);
  }
  void TellNotWritten(const std::string& folder, const std::string& why) override {
    textstore::TellUnwrittenLayout(folder, why, textstore::LayoutLanguage::English);
  }
};

std::unique_ptr<storecommon::FormatPlugin> MakeTextStore() {
  return std::make_unique<textstore::TextStorePlugin>(std::make_unique<LayoutDialogOnScreen>());
}

}  // namespace

MB_FORMAT_INFO(LarchInfo);
MB_FORMAT_HANDLE(LarchHandle);

int LarchInfo(TFormatInfo* info) noexcept { return storecommon::FormatInfoEntry(info, &MakeTextStore); }
void* LarchHandle(int cmd, void* arg) noexcept { return storecommon::FormatHandleEntry(cmd, arg); }
