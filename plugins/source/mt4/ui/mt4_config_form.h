// The settings dialog of the MetaTrader 4 source: the folders that hold the
// terminal's history files, one a line. Created by scSettings on the UI
// thread, shown modally and destroyed when it closes.
#ifndef MIRABAR_PLUGINS_SOURCE_MT4_UI_MT4_CONFIG_FORM_H
#define MIRABAR_PLUGINS_SOURCE_MT4_UI_MT4_CONFIG_FORM_H

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace localframe {
class LocalFileSource;
}

namespace mt4 {

class HistoryFoldersDialog : public QDialog {
 public:
  explicit HistoryFoldersDialog(localframe::LocalFileSource& source, QWidget* parent = nullptr);

  // "OK": the lines become the source's folder list and are saved; the
  // dialog closes only when the file was written.
  void OkClick();

  QLabel* promptLabel;
  QPlainTextEdit* folderMemo;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  localframe::LocalFileSource& source_;
};

// scSettings: the dialog, modal.
void ShowHistoryFolders(localframe::LocalFileSource& source);

}  // namespace mt4

#endif
