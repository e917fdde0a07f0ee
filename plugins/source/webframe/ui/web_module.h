// The module entry of a web source: one line in the vendor's module file,
//   MB_WEB_SOURCE_MODULE(google::GoogleSource, webframe::ShortForm(texts));
// names the source class (constructed with a base folder and a clock) and
// what scSettings shows. The plug-in reads its files from the working
// directory, which the host makes the program folder.
#ifndef MIRABAR_PLUGINS_SOURCE_WEBFRAME_UI_WEB_MODULE_H
#define MIRABAR_PLUGINS_SOURCE_WEBFRAME_UI_WEB_MODULE_H

#include <memory>

#include "base/clock.h"
#include "plugins/source/sourcecommon/source_entry.h"
#include "plugins/source/webframe/core/web_source.h"
#include "plugins/source/webframe/ui/config_form.h"

namespace webframe {

// scSettings showing the short form with these texts.
inline WebSource::SettingsDialog ShortForm(ShortFormTexts texts) {
  return [texts = std::move(texts)](WebSource& source) { ShowShortSettingsForm(source, texts); };
}

template <class Source>
std::unique_ptr<sourcecommon::SourcePlugin> MakeWebSource(WebSource::SettingsDialog dialog) {
  auto source = std::make_unique<Source>("", std::make_shared<SystemClock>());
  source->SetSettingsDialog(std::move(dialog));
  return source;
}

}  // namespace webframe

#define MB_WEB_SOURCE_MODULE(Source, ...)                                                                    \
  MB_SOURCE_INFO(WebModuleInfo);                                                                             \
  MB_SOURCE_HANDLE(WebModuleHandle);                                                                         \
  int WebModuleInfo(TSourceInfo* info) noexcept {                                                            \
    return sourcecommon::SourceInfoEntry(info, [] { return webframe::MakeWebSource<Source>(__VA_ARGS__); }); \
  }                                                                                                          \
  void* WebModuleHandle(int cmd, void* arg) noexcept { return sourcecommon::SourceHandleEntry(cmd, arg); }

#endif
