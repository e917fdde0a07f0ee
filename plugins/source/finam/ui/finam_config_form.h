// The Finam settings form: the frame's settings with the volume and ticker
// buttons, the site login with its test, and the alias table. Created by
// scSettings on the UI thread, shown modally and destroyed when it closes;
// no plug-in lock is held while it or one of its dialogs is shown.
#ifndef MIRABAR_PLUGINS_SOURCE_FINAM_UI_FINAM_CONFIG_FORM_H
#define MIRABAR_PLUGINS_SOURCE_FINAM_UI_FINAM_CONFIG_FORM_H

#include <memory>

#include "plugins/source/webframe/ui/config_form.h"

class QTableWidget;
class QTabWidget;

namespace webframe {
class HttpClient;
}  // namespace webframe

namespace finam {

class FinamSource;

class SettingsForm : public webframe::KeyPreviewDialog, public webframe::FrameControls {
 public:
  explicit SettingsForm(FinamSource& source, QWidget* parent = nullptr);
  ~SettingsForm() override;

  // The proxy controls follow useProxyCheck, the login controls loginCheck.
  void EnableCheckedControls();
  // "OK": the eleven [main] keys and the alias table into "finam.ini" and
  // into memory. A port that is no integer shows the conversion error and
  // closes the form with nothing saved.
  void OkClick();
  // "Тикеры": the ticker form.
  void TickersClick();
  // "Корректировка объёмов": the volume dialog, whose OK saves at once,
  // whatever becomes of this form.
  void VolumeClick();
  // "Проверить": logs in with the name and password as typed, with the
  // form's own client, and says whether the site let them in.
  void LoginTestClick();
  // "Добавить": a new alias row from the new-alias dialog.
  void AddAliasClick();
  // "Удалить": removes the selected alias row.
  void DeleteAliasClick();

  QTabWidget* pages;
  // Page "Основные": the frame's controls and
  QPushButton* volumeButton;
  QPushButton* tickersButton;
  // Page "Регистрация"
  QCheckBox* loginCheck;
  QGroupBox* loginGroup;
  QLabel* userLabel;
  QLineEdit* userEdit;  // site user name
  QLabel* passwordLabel;
  QLineEdit* passwordEdit;  // site password, masked
  QPushButton* loginTestButton;
  QLabel* loginStatus;  // the status during the login test
  QLabel* loginNote;    // the explanation
  // Page "Псевдонимы": one row per alias, the ticker and the vendor's code
  QTableWidget* aliasTable;
  QPushButton* addAliasButton;
  QPushButton* deleteAliasButton;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  QWidget* BuildMainPage();
  QWidget* BuildLoginPage();
  QWidget* BuildAliasPage();
  void Connect();
  void ShowValues();

  FinamSource& source_;
  std::unique_ptr<webframe::HttpClient> http_;  // the login test's own client
};

// scSettings of the Finam plug-in.
void ShowFinamSettingsForm(FinamSource& source);

}  // namespace finam

#endif
