// Our own data-link dialog: builds an ODBC connection string from an
// installed driver (with a database) or a data source name, a user and a
// password, shows the rest of the string for editing, and tests it.
#ifndef MIRABAR_PLUGINS_SOURCE_ODBC_UI_DATA_LINK_DIALOG_H
#define MIRABAR_PLUGINS_SOURCE_ODBC_UI_DATA_LINK_DIALOG_H

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace odbc {

class DataLinkDialog : public QDialog {
 public:
  // Starts from connectString (plain text); its password goes to the
  // password field and never shows in the string field.
  explicit DataLinkDialog(const std::string& connectString, QWidget* parent = nullptr);

  // The string as built: the string field's attributes, the password added.
  std::string ConnectString() const;

  // Rebuilds the string field from the fields above it.
  void ShowFieldsInString();
  // Takes the fields from a string typed by hand.
  void ShowStringInFields();
  // Connects once with ConnectString() and tells the result.
  void TestConnection();

  QRadioButton* useDataSourceButton;
  QComboBox* dataSourceCombo;
  QRadioButton* useDriverButton;
  QComboBox* driverCombo;
  QLineEdit* databaseEdit;
  QLineEdit* userEdit;
  QLineEdit* passwordEdit;  // masked
  QLineEdit* connectStringEdit;
  QPushButton* testButton;
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  bool syncing_ = false;
};

}  // namespace odbc

#endif
