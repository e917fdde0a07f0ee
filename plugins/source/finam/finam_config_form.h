// The Finam settings form: the frame's settings with the volume and ticker
// buttons, the site login with its test, and the alias table. Created by
// scSettings on the UI thread, shown modally and destroyed when it closes;
// no plug-in lock is held while it or one of its dialogs is shown.
#ifndef MIRABAR_SOURCE_FINAM_CONFIG_FORM_H
#define MIRABAR_SOURCE_FINAM_CONFIG_FORM_H

#include <memory>

#include "config_form.h"

class FinamSource;
class HttpClient;
class QTableWidget;
class QTabWidget;

namespace finam {

class TFormConfig : public KeyPreviewDialog, public FrameControls {
 public:
  explicit TFormConfig(FinamSource& source, QWidget* parent = nullptr);
  ~TFormConfig() override;

  // The proxy controls follow CheckBox2, the login controls CheckBox1.
  void CheckBox2Click();
  // "OK": the eleven [main] keys and the alias table into "finam.ini" and
  // into memory. A port that is no integer shows the conversion error and
  // closes the form with nothing saved.
  void Button1Click();
  // "Тикеры": the ticker form.
  void Button2Click();
  // "Корректировка объёмов": the volume dialog, whose OK saves at once,
  // whatever becomes of this form.
  void Button3Click();
  // "Проверить": logs in with the name and password as typed, with the
  // form's own client, and says whether the site let them in.
  void Button5Click();
  // "Добавить": a new alias row from the new-alias dialog.
  void Button6Click();
  // "Удалить": removes the selected alias row.
  void Button7Click();

  QTabWidget* PageControl1;
  // Page "Основные": the frame's controls and
  QPushButton* Button3;
  QPushButton* Button2;
  // Page "Регистрация"
  QCheckBox* CheckBox1;
  QGroupBox* GroupBox1;
  QLabel* Label2;
  QLineEdit* Edit8;  // site user name
  QLabel* Label3;
  QLineEdit* Edit9;  // site password, masked
  QPushButton* Button5;
  QLabel* Panel1;  // the status during the login test
  QLabel* Label1;  // the explanation
  // Page "Псевдонимы": one row per alias, the ticker and the vendor's code
  QTableWidget* ValueListEditor1;
  QPushButton* Button6;
  QPushButton* Button7;
  QPushButton* Button1;
  QPushButton* Button4;

 private:
  QWidget* BuildMainPage();
  QWidget* BuildLoginPage();
  QWidget* BuildAliasPage();
  void Connect();
  void ShowValues();

  FinamSource& source_;
  std::unique_ptr<HttpClient> http_;  // the login test's own client
};

// scSettings of the Finam plug-in.
void ShowFinamSettingsForm(FinamSource& source);

}  // namespace finam

#endif
