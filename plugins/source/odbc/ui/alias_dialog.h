// "Alternative Names": edits [alt_tickers] of "odbc.ini", one row per alias,
// the ticker as the host's list names it and as the table writes it.
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_UI_ALIAS_DIALOG_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_UI_ALIAS_DIALOG_H

#include <QDialog>
#include <string>

class QPushButton;
class QTableWidget;

namespace odbc {

class AliasDialog : public QDialog {
 public:
  explicit AliasDialog(std::string settingsPath, QWidget* parent = nullptr);

  // One more empty row at the end.
  void AddRow();
  // Writes the section anew from the rows that name both tickers (a row
  // whose table name was cleared drops its alias) and closes; a file that
  // cannot be written is reported and the dialog stays open.
  void Save();

  QTableWidget* aliasGrid;
  QPushButton* addRowButton;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  std::string settingsPath_;
};

}  // namespace odbc

#endif
