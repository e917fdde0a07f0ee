// larchstore: the text/CSV format plug-in. The store itself lives in
// textfmt_core, which the text-file source shares; its dialog commands show
// the layout dialog (English texts) on the application's UI thread only.
#include <memory>

#include "plugins/format/common/format_entry.h"
#include "plugins/format/text/ui/layout_dialog.h"
#include "plugins/format/text/text_store_plugin.h"
#include "base/ui/widget_thread.h"

namespace {

class LayoutDialogOnScreen : public textfmt::LayoutDialogPort {
 public:
  bool CanShow() const override { return OnWidgetThread(); }
  std::optional<textfmt::TextLayout> Ask(const textfmt::TextLayout& start,
                                         const std::string& target) override {
    return textfmt::AskLayout(start, target, textfmt::LayoutLanguage::English);
  }
  void TellUnreadable(const std::string& folder, const std::string& why) override {
    textfmt::TellUnreadableLayout(folder, why, textfmt::LayoutLanguage::English);
  }
};

std::unique_ptr<format_common::FormatPlugin> MakeTextStore() {
  return std::make_unique<textfmt::TextStorePlugin>(std::make_unique<LayoutDialogOnScreen>());
}

}  // namespace

MB_FORMAT_INFO(LarchInfo);
MB_FORMAT_HANDLE(LarchHandle);

int LarchInfo(TFormatInfo* info) noexcept {
  return format_common::FormatInfoEntry(info, &MakeTextStore);
}
void* LarchHandle(int cmd, void* arg) noexcept { return format_common::FormatHandleEntry(cmd, arg); }
