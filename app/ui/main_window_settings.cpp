// The main window's buttons for the program settings and the about box.
#include <QDialog>
#include <QToolButton>

#include "app/engine/app_context.h"
#include "app/engine/settings.h"
#include "app/ui/about_box.h"
#include "app/ui/main_window.h"
#include "app/ui/settings_dialog.h"
#include "base/ui/messages.h"

void MainWindow::OnSettings() {
  if (UpdateRunning()) ShowMessage(this, kMsgNotDuringUpdate, MsgKind::Info);
  if (settingsDialog->exec() == QDialog::Accepted) Updates->RenewNextUpdate();
  // Whatever the user chose: the button may have differed from the setting.
  autoUpdateButton->setChecked(ctx_.settings.auto_update);
  OnAutoUpdateButton();
}

void MainWindow::OnAbout() { aboutBox->exec(); }
