// "ODBC Source Settings": the connection string (built by the data-link
// dialog), the table, and the column of each of the seven bar parameters.
//
// The dialog edits a copy of the source's settings and learns table and
// column names through a connection of its own. Only "OK" hands the copy to
// the running source (under its lock) and to "odbc.ini"; "Cancel" and Esc
// leave both as they were.
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_UI_ODBC_SETTINGS_DIALOG_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_UI_ODBC_SETTINGS_DIALOG_H

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "plugins/source/odbc/core/odbc_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace odbc {

class OdbcSource;

class SettingsDialog : public QDialog {
 public:
  explicit SettingsDialog(OdbcSource& source, QWidget* parent = nullptr);

  // "Change": the data-link dialog, started from the current string; a new
  // string fills the table and column lists anew. Tests replace the prompt.
  using Prompt = std::function<bool(std::string* connectString)>;
  void SetPrompt(Prompt prompt) { prompt_ = std::move(prompt); }
  void ChangeConnection();
  // The table chosen in the list: its columns.
  void ChooseTable();
  // The parameter chosen in the list: the columns it may take.
  void ChooseParameter();
  // The column chosen for the chosen parameter.
  void ChooseColumn();
  void ClearColumn();
  void ClearAllColumns();
  void EditAliases();
  // "OK": the settings into "odbc.ini" and into the running source.
  void Confirm();

  // What the dialog holds now (tests).
  const SourceSettings& Edited() const { return edited_; }
  const std::string& ConnectString() const { return connectString_; }

  QLineEdit* connectionEdit;  // the string, its password masked
  QPushButton* changeButton;
  QComboBox* tableCombo;
  QListWidget* parameterList;
  QComboBox* columnCombo;
  QListWidget* columnList;
  QPushButton* clearButton;
  QPushButton* clearAllButton;
  QPushButton* aliasButton;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  // Tables of the dialog's connection into the table list, selecting
  // `table` when listed (else the first, when firstAsFallback), and the
  // selected table's columns. Throws odbc::Error.
  void FillLists(const std::string& table, bool firstAsFallback);
  void ShowColumns(const std::vector<std::string>& columns);
  void ShowConnectString();
  int ChosenParameter() const;

  OdbcSource& source_;
  SourceSettings edited_;
  std::string connectString_;  // plain text; the edit shows it masked
  Prompt prompt_;
};

// scSettings: the dialog, shown modally on the UI thread of a widget
// application (elsewhere nothing is shown).
void ShowSettingsDialog(OdbcSource& source);

}  // namespace odbc

#endif
