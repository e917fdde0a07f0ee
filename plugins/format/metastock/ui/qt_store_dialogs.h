// The store's dialogs as Qt shows them: modal, with no owner window, and only
// on the application's UI thread. Anywhere else (a worker thread, a process
// without a QApplication) no dialog opens and the command does nothing.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_UI_QT_STORE_DIALOGS_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_UI_QT_STORE_DIALOGS_H

#include "plugins/format/metastock/ms_store_plugin.h"

namespace metastock {

class QtStoreDialogs : public StoreDialogs {
 public:
  bool EditOptions(MsLayout& layout) override;
  bool PickTicker(const std::vector<std::string>& names, std::string& picked) override;
};

// True on the thread of a QApplication (widgets need one).
bool OnUiThread();

}  // namespace metastock

#endif
