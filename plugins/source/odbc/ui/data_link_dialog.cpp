/*
 * Lets the user build an ODBC connection string from a data source or a driver plus database and
 * user fields, or type it whole. Field edits call ShowFieldsInString, which rewrites the string
 * edit. Edits to the string call ShowStringInFields, which refills the fields. The syncing_ flag
 * stops each from triggering the other. The password lives only in its own field: it is kept out
 * of the visible string and added back by ConnectString.
 */
#include "plugins/source/odbc/ui/data_link_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "plugins/source/odbc/core/connect_string.h"
#include "plugins/source/odbc/core/odbc_client.h"
#include "plugins/source/odbc/ui/odbc_dialog_support.h"

namespace odbc {

namespace {

constexpr const char* kDsn = "DSN";
constexpr const char* kDriver = "DRIVER";
constexpr const char* kDatabase = "Database";
constexpr const char* kUser = "UID";
constexpr const char* kPassword = "PWD";

// Removes every attribute that IsPasswordKey recognises, whatever its key's spelling, so no
// password reaches the visible string.
Attributes WithoutPasswords(Attributes attrs) {
  std::erase_if(attrs, [](const Attribute& a) { return IsPasswordKey(a.key); });
  return attrs;
}

void FillCombo(QComboBox* combo, const std::vector<CatalogueEntry>& entries) {
  for (const CatalogueEntry& e : entries) combo->addItem(Qs(e.name));
}

// Shows text in the combo, adding it when the list does not hold it; empty
// text shows nothing chosen.
void ShowInCombo(QComboBox* combo, const std::string& text) {
  // Index -1 shows no choice; clearing the edit text matters for the editable driver combo, which
  // would otherwise keep its old text.
  if (text.empty()) {
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    return;
  }
  // A data source or driver that is not installed is added, so the string's value still shows as
  // chosen.
  int at = combo->findText(Qs(text));
  if (at < 0) {
    combo->addItem(Qs(text));
    at = combo->count() - 1;
  }
  combo->setCurrentIndex(at);
}

}  // namespace

DataLinkDialog::DataLinkDialog(const std::string& connectString, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("ODBC Data Source"));
  useDataSourceButton = new QRadioButton(QStringLiteral("Use data source name:"), this);
  dataSourceCombo = new QComboBox(this);
  useDriverButton = new QRadioButton(QStringLiteral("Use driver:"), this);
  driverCombo = new QComboBox(this);
  driverCombo->setEditable(true);  // a driver may also be named by its library path
  databaseEdit = new QLineEdit(this);
  userEdit = new QLineEdit(this);
  passwordEdit = new QLineEdit(this);
  passwordEdit->setEchoMode(QLineEdit::Password);
  connectStringEdit = new QLineEdit(this);
  testButton = new QPushButton(QStringLiteral("Test Connection"), this);
  okButton = new QPushButton(QStringLiteral("OK"), this);
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  okButton->setDefault(true);

  auto* form = new QFormLayout;
  form->addRow(useDataSourceButton, dataSourceCombo);
  form->addRow(useDriverButton, driverCombo);
  form->addRow(QStringLiteral("Database:"), databaseEdit);
  form->addRow(QStringLiteral("User name:"), userEdit);
  form->addRow(QStringLiteral("Password:"), passwordEdit);
  form->addRow(QStringLiteral("Connection string:"), connectStringEdit);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(testButton);
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* root = new QVBoxLayout(this);
  root->addLayout(form);
  root->addLayout(buttons);
  resize(520, sizeHint().height());

  // The environment lives only for the listing. If it throws, both combos stay empty.
  try {
    const Environment env;
    FillCombo(dataSourceCombo, env.DataSources());
    FillCombo(driverCombo, env.Drivers());
  } catch (const Error&) {
    // No driver manager: the string can still be typed by hand.
  }

  // The lists come filled with their first entry chosen; what shows chosen
  // must be what the string holds, so the string decides.
  const Attributes attrs = ParseConnectString(connectString);
  // When several password keys occur, the last one fills the field.
  for (const Attribute& a : attrs)
    if (IsPasswordKey(a.key)) passwordEdit->setText(Qs(a.value));
  connectStringEdit->setText(Qs(ComposeConnectString(WithoutPasswords(attrs))));
  // Driver mode is the default; ShowStringInFields switches to data source mode only when the
  // string names a DSN.
  useDriverButton->setChecked(true);
  ShowStringInFields();
  dataSourceCombo->setPlaceholderText(QStringLiteral("(choose a data source)"));
  driverCombo->lineEdit()->setPlaceholderText(QStringLiteral("(choose a driver)"));

  // The signals are connected after the fields are filled, so the setup above does not rewrite the
  // string it was read from.
  auto rebuild = [this] { ShowFieldsInString(); };
  connect(useDataSourceButton, &QRadioButton::toggled, this, rebuild);
  connect(dataSourceCombo, &QComboBox::currentTextChanged, this, rebuild);
  connect(driverCombo, &QComboBox::currentTextChanged, this, rebuild);
  // textEdited fires only on user typing, but the combos' currentTextChanged also fires when code
  // sets them, which is why the syncing_ guard is needed.
  connect(databaseEdit, &QLineEdit::textEdited, this, rebuild);
  connect(userEdit, &QLineEdit::textEdited, this, rebuild);
  connect(connectStringEdit, &QLineEdit::textEdited, this, [this] { ShowStringInFields(); });
  connect(testButton, &QPushButton::clicked, this, [this] { TestConnection(); });
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void DataLinkDialog::ShowFieldsInString() {
  if (syncing_) return;
  // The string is parsed first so that keys without a field, such as a port, survive the rewrite.
  // DSN and DRIVER are set as alternatives according to the radio buttons.
  Attributes attrs = ParseConnectString(connectStringEdit->text().toStdString());
  const bool byName = useDataSourceButton->isChecked();
  SetAttribute(attrs, kDsn, byName ? dataSourceCombo->currentText().toStdString() : "");
  SetAttribute(attrs, kDriver, byName ? "" : driverCombo->currentText().toStdString());
  SetAttribute(attrs, kDatabase, databaseEdit->text().toStdString());
  SetAttribute(attrs, kUser, userEdit->text().toStdString());
  syncing_ = true;
  connectStringEdit->setText(Qs(ComposeConnectString(WithoutPasswords(attrs))));
  syncing_ = false;
}

void DataLinkDialog::ShowStringInFields() {
  if (syncing_) return;
  // Setting the radio buttons and combos below emits signals that would call ShowFieldsInString
  // and rewrite the string mid-read; the flag turns those calls into no-ops.
  syncing_ = true;
  const Attributes attrs = ParseConnectString(connectStringEdit->text().toStdString());
  const std::string dsn = AttributeValue(attrs, kDsn);
  const std::string driver = AttributeValue(attrs, kDriver);
  // A string with neither key leaves the radio buttons as they are.
  if (!dsn.empty())
    useDataSourceButton->setChecked(true);
  else if (!driver.empty())
    useDriverButton->setChecked(true);
  ShowInCombo(dataSourceCombo, dsn);
  ShowInCombo(driverCombo, driver);
  databaseEdit->setText(Qs(AttributeValue(attrs, kDatabase)));
  userEdit->setText(Qs(AttributeValue(attrs, kUser)));
  syncing_ = false;
}

// A non-empty password field replaces every password attribute in the string with one PWD entry.
// For example, DSN=x with the password s gives DSN=x and PWD=s. An empty field leaves the string
// as typed.
std::string DataLinkDialog::ConnectString() const {
  Attributes attrs = ParseConnectString(connectStringEdit->text().toStdString());
  const std::string password = passwordEdit->text().toStdString();
  if (!password.empty()) {
    attrs = WithoutPasswords(std::move(attrs));
    SetAttribute(attrs, kPassword, password);
  }
  return ComposeConnectString(attrs);
}

// Connects with a fresh environment; the connection and environment end with the try block. The
// error text passes through HidePasswords with the composed string before it is shown.
void DataLinkDialog::TestConnection() {
  const std::string cs = ConnectString();
  try {
    const Environment env;
    const Connection conn(env, cs);
    ShowOdbcMessage(this, QStringLiteral("Test connection succeeded."), MsgKind::Info);
  } catch (const std::exception& e) {
    ShowOdbcMessage(this, QStringLiteral("Test connection failed:\n") + Qs(HidePasswords(e.what(), cs)),
                    MsgKind::Error);
  }
}

}  // namespace odbc
