#include "base/ui/modal_dialogs.h"

#include <QDialog>
#include <QString>
#include <mutex>

#include "base/ini_file.h"
#include "base/ui/messages.h"

namespace {

std::mutex g_hookMutex;
DialogHook g_dialogHook;

DialogHook CurrentHook() {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  return g_dialogHook;
}

}  // namespace

int ExecModal(QDialog& d) {
  if (DialogHook hook = CurrentHook()) return hook(d);
  return d.exec();
}

void SetDialogHook(DialogHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_dialogHook = std::move(hook);
}

bool SaveSettingsFile(const IniFile& ini, QWidget* owner) {
  std::string error;
  if (ini.UpdateFile(&error)) return true;
  ShowMessageText(owner,
                  QString("Не удалось записать файл настроек %1:\n%2")
                      .arg(QString::fromStdString(ini.path()), QString::fromStdString(error)),
                  MsgKind::Error);
  return false;
}
