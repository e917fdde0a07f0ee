// The short settings form of the web sources: URL template, temporary files,
// time-out and proxy. Created by scSettings on the UI thread, shown modally
// and destroyed when it closes; no plug-in lock is held while it is shown.
#ifndef MIRABAR_SOURCE_WEB_CONFIG_FORM_H
#define MIRABAR_SOURCE_WEB_CONFIG_FORM_H

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class WebSource;

// The texts of one plug-in's form and its small differences.
struct ShortFormTexts {
  QString caption;  // the display name followed by " settings"
  QString url = QStringLiteral("URL:");
  QString keepTemp = QStringLiteral("Don't delete temporary files");
  QString timeout = QStringLiteral("Wait timeout of the answer (sec):");
  QString useProxy = QStringLiteral("Use Proxy Server");
  QString server = QStringLiteral("Server:");
  QString user = QStringLiteral("User:");
  QString password = QStringLiteral("Password:");
  QString ok = QStringLiteral("OK");
  QString cancel = QStringLiteral("Cancel");
  bool urlFirst = false;       // "OK" writes url before the other keys
  bool cancelFocused = false;  // "Cancel" has the focus when the form opens
};

// The same form with Russian texts.
ShortFormTexts RussianShortFormTexts(const QString& caption);

class TFormConfig : public QDialog {
 public:
  TFormConfig(WebSource& source, ShortFormTexts texts, QWidget* parent = nullptr);

  // Enables the proxy edits and their labels exactly when CheckBox2 is checked.
  void CheckBox2Click();
  // "OK": checks the port, writes the eight keys to the settings file and
  // takes them into memory. A port that is no integer shows the conversion
  // error and closes the form with nothing saved.
  void Button1Click();
  // Esc closes the form like "Cancel".
  void FormKeyPress(int key);

  QLabel* Label9;
  QPlainTextEdit* Memo1;
  QCheckBox* CheckBox9;
  QLabel* Label17;
  QSpinBox* UpDown3;  // the time-out edit with its up-down control
  QCheckBox* CheckBox2;
  QGroupBox* GroupBox2;
  QLabel* Label5;
  QLineEdit* Edit3;  // proxy server
  QLineEdit* Edit4;  // proxy port
  QLabel* Label7;
  QLineEdit* Edit5;  // proxy user
  QLabel* Label8;
  QLineEdit* Edit6;  // proxy password, masked
  QPushButton* Button1;
  QPushButton* Button4;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BuildControls();
  void LoadValues();

  WebSource& source_;
  ShortFormTexts texts_;
};

// scSettings of a plug-in with the short form.
void ShowShortSettingsForm(WebSource& source, const ShortFormTexts& texts);

#endif
