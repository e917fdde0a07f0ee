// The main window's buttons for the program settings and the about box.
#include <QDialog>
#include <QToolButton>

#include "settings_dialog.h"
#include "about_box.h"
#include "main_window.h"
#include "settings.h"
#include "messages.h"

void MainWindow::OnSettings() {
  if (UpdateRunning()) ShowMessage(this, 100, MsgKind::Info);
  if (settingsDialog->exec() == QDialog::Accepted)
    Updates->RenewNextUpdate();
  // Whatever the user chose: the button may have differed from the setting.
  autoUpdateButton->setChecked(Settings.auto_update);
  OnAutoUpdateButton();
}

void MainWindow::OnAbout() { aboutBox->exec(); }
