/*
 * Runs modal dialogs through an optional test hook, and writes the settings file with an error box
 * on failure. The hook sits in a global guarded by a mutex; ExecModal copies it and calls the copy
 * outside the lock.
 */
#include "base/ui/modal_dialogs.h"

#include <QDialog>
#include <QString>
#include <mutex>

#include "base/ini_file.h"
#include "base/ui/messages.h"

namespace {

std::mutex g_hookMutex;
DialogHook g_dialogHook;

// Returning a copy lets the hook run unlocked, so a hook that calls SetDialogHook does not
// deadlock on the mutex.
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

// Only a failed write shows an Error box, with result.path and result.error.
bool WrittenOrTold(const IniWriteResult& result, QWidget* owner) {
  if (result.written) return true;
  ShowMessageText(owner,
                  QString("Не удалось записать файл настроек %1:\n%2")
                      .arg(QString::fromStdString(result.path), QString::fromStdString(result.error)),
                  MsgKind::Error);
  return false;
}

bool SaveSettingsFile(const IniFile& ini, QWidget* owner) {
  IniWriteResult result{ini.path(), false, {}};
  result.written = ini.UpdateFile(&result.error);
  return WrittenOrTold(result, owner);
}
