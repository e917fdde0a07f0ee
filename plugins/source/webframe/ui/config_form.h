// The short settings form of the web sources: URL template, temporary files,
// time-out and proxy. Created by scSettings on the UI thread, shown modally
// and destroyed when it closes; no plug-in lock is held while it is shown.
#ifndef MIRABAR_PLUGINS_SOURCE_WEBFRAME_UI_CONFIG_FORM_H
#define MIRABAR_PLUGINS_SOURCE_WEBFRAME_UI_CONFIG_FORM_H

#include <QDialog>
#include <QString>
#include <string>

#include "base/ui/widget_thread.h"

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace webframe {

class WebSource;
struct FrameSettings;

// The texts of one plug-in's form and its small differences.
struct ShortFormTexts {
  QString caption;  // the display name followed by " settings"
  QString url = QStringLiteral("URL:");
  // Shown while the template is empty: nothing can be downloaded then.
  QString emptyUrl = QStringLiteral("No URL template: this source cannot download anything.");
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

// A dialog that sees keys first, so that Esc (key code 27) closes it like
// its cancel button.
class KeyPreviewDialog : public QDialog {
 public:
  using QDialog::QDialog;
  void FormKeyPress(int key);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// The frame's controls (URL template, temporary files, time-out, proxy),
// shared by the short form and the forms of plug-ins with pages of their own.
struct FrameControls {
  // Creates the controls in parent and lays them out in a column, which the
  // caller may add to.
  QVBoxLayout* BuildFrameControls(QWidget* parent, const ShortFormTexts& texts);
  void ShowFrameValues(const FrameSettings& s);
  // Shows emptyUrlNote exactly while the template is empty.
  void ShowEmptyUrlNote();
  // Enables the proxy edits and their labels exactly when useProxyCheck is checked.
  void EnableProxyControls();
  // The values as edited. False when the port is no integer: the conversion
  // error has been shown and *s is unchanged.
  bool ReadFrameValues(QWidget* owner, FrameSettings* s) const;

  QLabel* urlLabel;
  QPlainTextEdit* urlEdit;
  QLabel* emptyUrlNote;  // visible exactly while urlEdit is empty
  QCheckBox* keepTempCheck;
  QLabel* timeoutLabel;
  QSpinBox* timeoutSpin;  // the time-out edit with its up-down control
  QCheckBox* useProxyCheck;
  QGroupBox* proxyGroup;
  QLabel* proxyServerLabel;
  QLineEdit* proxyServerEdit;  // proxy server
  QLineEdit* proxyPortEdit;    // proxy port
  QLabel* proxyUserLabel;
  QLineEdit* proxyUserEdit;  // proxy user
  QLabel* proxyPasswordLabel;
  QLineEdit* proxyPasswordEdit;  // proxy password, masked
};

// "OK" and "Cancel" at the right, neither of them a default button; cancel
// rejects the dialog.
QHBoxLayout* OkCancelRow(QDialog* dialog, const ShortFormTexts& texts, QPushButton** ok,
                         QPushButton** cancel);
// Two buttons at the right of a row (the forms' OK and Cancel).
QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel);

// An empty password field whose stored password did not open says so, and
// why, instead of looking as if none was ever stored.
void ShowPasswordProblem(QLineEdit* edit, const std::string& problem);

class ShortSettingsForm : public KeyPreviewDialog, public FrameControls {
 public:
  ShortSettingsForm(WebSource& source, ShortFormTexts texts, QWidget* parent = nullptr);

  void UseProxyClick() { EnableProxyControls(); }
  // "OK": checks the port, writes the eight keys to the settings file and
  // takes them into memory. A port that is no integer shows the conversion
  // error and closes the form with nothing saved.
  void OkClick();

  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  WebSource& source_;
  ShortFormTexts texts_;
};

// scSettings of a plug-in with the short form.
void ShowShortSettingsForm(WebSource& source, const ShortFormTexts& texts);

}  // namespace webframe

#endif
