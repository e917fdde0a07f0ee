/*
 * Shows the store's two dialogs with Qt, each modal through exec() and only when OnUiThread holds.
 * A false answer leaves the caller's argument untouched.
 */
#include "plugins/format/metastock/ui/qt_store_dialogs.h"

#include <QApplication>
#include <QThread>

#include "plugins/format/metastock/ui/ms_options_dialog.h"
#include "plugins/format/metastock/ui/ticker_picker_dialog.h"

namespace metastock {

bool OnUiThread() {
  // qobject_cast gives null when no application exists or it is only a QCoreApplication.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QThread::currentThread() == app->thread();
}

bool QtStoreDialogs::EditOptions(MsLayout& layout) {
  if (!OnUiThread()) return false;
  MsOptionsDialog dialog(layout);
  if (dialog.exec() != QDialog::Accepted) return false;
  layout = dialog.layout();
  return true;
}

bool QtStoreDialogs::PickTicker(const std::vector<std::string>& names, std::string& picked) {
  if (!OnUiThread()) return false;
  TickerPickerDialog dialog(names);
  if (dialog.exec() != QDialog::Accepted) return false;
  const std::optional<std::string> ticker = dialog.selectedTicker();
  // OK with no name selected counts as no pick.
  if (!ticker) return false;
  picked = *ticker;
  return true;
}

}  // namespace metastock
