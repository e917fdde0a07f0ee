/*
 * Implements the modal settings form. Three tab pages are built first, then each button is wired
 * through Guarded, so an exception becomes a message box. The fields are filled from the source's
 * current settings. OK gathers the frame values, login and alias rows and saves them in one call.
 * The volume dialog saves on its own OK. The login test uses a client built once, when the form
 * opens.
 */
#include "plugins/source/finam/ui/finam_config_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "plugins/source/finam/core/finam_settings.h"
#include "plugins/source/finam/core/finam_site.h"
#include "plugins/source/finam/core/finam_source.h"
#include "plugins/source/finam/ui/finam_form_util.h"
#include "plugins/source/finam/ui/finam_tickers.h"
#include "plugins/source/finam/ui/finam_vol_dialog.h"
#include "plugins/source/webframe/core/http_client.h"
#include "plugins/source/webframe/ui/config_form.h"

namespace finam {

namespace {

QPushButton* NewButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setAutoDefault(false);
  return b;
}

// An exception must not leave a slot: Qt would end the program.
void Guarded(SettingsForm* form, void (SettingsForm::*handler)()) {
  try {
    (form->*handler)();
  } catch (const std::exception& e) {
    // e.what() is read as UTF-8 text.
    ShowFinamMessage(form, QString::fromUtf8(e.what()), MsgKind::Error);
  }
}

// A ticker fits a key of the alias section when it is not empty and holds
// no '=', which would move the rest of it into the code.
bool FitsAliasKey(const QString& ticker) { return !ticker.isEmpty() && !ticker.contains(QLatin1Char('=')); }

}  // namespace

SettingsForm::SettingsForm(FinamSource& source, QWidget* parent)
    : webframe::KeyPreviewDialog(parent), source_(source) {
  setWindowTitle(QStringLiteral("FINAM"));
  pages = new QTabWidget(this);
  pages->addTab(BuildMainPage(), QStringLiteral("Основные"));
  pages->addTab(BuildLoginPage(), QStringLiteral("Регистрация"));
  pages->addTab(BuildAliasPage(), QStringLiteral("Псевдонимы"));
  pages->setCurrentIndex(0);
  // The registration page's wrapped note would size the fixed form by that
  // page alone: the pages keep the room of the largest one.
  pages->setMinimumSize(pages->sizeHint());
  okButton = NewButton(QStringLiteral("OK"), this);
  cancelButton = NewButton(QStringLiteral("Отмена"), this);
  auto* root = new QVBoxLayout(this);
  root->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
  root->addWidget(pages);
  root->addLayout(webframe::ButtonRow(okButton, cancelButton));
  Connect();

  // The values are filled before the enabling pass, so the enabled state follows the loaded check
  // boxes.
  ShowValues();
  EnableCheckedControls();
  // The client takes the site address as stored when the form opens, not anything edited since.
  http_ =
      std::make_unique<webframe::HttpClient>(FinamLoginClientConfig(*source_.Frame(), source_.Own()->site));
  cancelButton->setFocus();
}

SettingsForm::~SettingsForm() = default;

QWidget* SettingsForm::BuildMainPage() {
  auto* page = new QWidget;
  QVBoxLayout* column = BuildFrameControls(page, webframe::RussianShortFormTexts(QStringLiteral("FINAM")));
  // The frame controls' column becomes the page layout. The row inserted below goes into that same
  // column.
  page->setLayout(column);
  volumeButton = NewButton(QStringLiteral("Корректировка объёмов"), page);
  tickersButton = NewButton(QStringLiteral("Тикеры"), page);
  auto* row = new QHBoxLayout;
  row->addWidget(volumeButton);
  row->addWidget(tickersButton);
  column->insertLayout(3, row);  // under the URL template and its note
  return page;
}

QWidget* SettingsForm::BuildLoginPage() {
  auto* page = new QWidget;
  loginCheck = new QCheckBox(QStringLiteral("Регистрироваться на сайте"), page);
  loginGroup = new QGroupBox(page);
  userLabel = new QLabel(QStringLiteral("Имя:"), loginGroup);
  userEdit = new QLineEdit(loginGroup);
  passwordLabel = new QLabel(QStringLiteral("Пароль:"), loginGroup);
  passwordEdit = new QLineEdit(loginGroup);
  passwordEdit->setEchoMode(QLineEdit::Password);
  auto* grid = new QGridLayout(loginGroup);
  grid->addWidget(userLabel, 0, 0);
  grid->addWidget(userEdit, 0, 1);
  grid->addWidget(passwordLabel, 1, 0);
  grid->addWidget(passwordEdit, 1, 1);
  loginTestButton = NewButton(QStringLiteral("Проверить"), page);
  loginStatus = NewStatusPanel(page);
  loginNote = new QLabel(QStringLiteral("Клиенты компании, зарегистрированные на её сайте, могут "
                                        "получать данные без 15-минутной задержки."),
                         page);
  loginNote->setWordWrap(true);
  // Disabled only to gray the note out.
  loginNote->setEnabled(false);
  auto* column = new QVBoxLayout(page);
  column->addWidget(loginCheck);
  column->addWidget(loginGroup);
  column->addWidget(loginTestButton, 0, Qt::AlignLeft);
  column->addWidget(loginStatus);
  column->addWidget(loginNote);
  column->addStretch();
  return page;
}

QWidget* SettingsForm::BuildAliasPage() {
  auto* page = new QWidget;
  aliasTable = NewValueGrid(page, QStringLiteral("Тикер"), QStringLiteral("Имя на сервере FINAM"));
  addAliasButton = NewButton(QStringLiteral("Добавить"), page);
  deleteAliasButton = NewButton(QStringLiteral("Удалить"), page);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addAliasButton);
  buttons->addWidget(deleteAliasButton);
  buttons->addStretch();
  auto* column = new QVBoxLayout(page);
  column->addWidget(aliasTable);
  column->addLayout(buttons);
  return page;
}

void SettingsForm::Connect() {
  // Every Build* call must have run first, since these pointers are read here. useProxyCheck comes
  // from the frame controls.
  const std::pair<QAbstractButton*, void (SettingsForm::*)()> handlers[] = {
      {useProxyCheck, &SettingsForm::EnableCheckedControls},
      {loginCheck, &SettingsForm::EnableCheckedControls},
      {okButton, &SettingsForm::OkClick},
      {tickersButton, &SettingsForm::TickersClick},
      {volumeButton, &SettingsForm::VolumeClick},
      {loginTestButton, &SettingsForm::LoginTestClick},
      {addAliasButton, &SettingsForm::AddAliasClick},
      {deleteAliasButton, &SettingsForm::DeleteAliasClick}};
  for (const auto& [button, handler] : handlers)
    connect(button, &QAbstractButton::clicked, this, [this, h = handler] { Guarded(this, h); });
  // Cancel closes the form directly, with nothing to guard.
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsForm::ShowValues() {
  ShowFrameValues(*source_.Frame());
  std::shared_ptr<const FinamSettings> own = source_.Own();
  loginCheck->setChecked(own->authEnable);
  userEdit->setText(FromStd(own->authName));
  passwordEdit->setText(FromStd(own->authPassword));
  webframe::ShowPasswordProblem(passwordEdit, own->authPasswordProblem);
  for (const auto& [ticker, code] : *source_.Aliases())
    AppendGridRow(aliasTable, FromStd(ticker), FromStd(code));
}

void SettingsForm::EnableCheckedControls() {
  EnableProxyControls();
  const bool login = loginCheck->isChecked();
  // The casts give the initializer list a single element type.
  for (QWidget* w : {static_cast<QWidget*>(userEdit), static_cast<QWidget*>(passwordEdit),
                     static_cast<QWidget*>(userLabel), static_cast<QWidget*>(passwordLabel),
                     static_cast<QWidget*>(loginTestButton)})
    w->setEnabled(login);
}

void SettingsForm::OkClick() {
  webframe::FrameSettings frame;
  // When a frame value cannot be read, the form closes as cancelled with nothing saved.
  if (!ReadFrameValues(this, &frame)) {
    reject();
    return;
  }
  // Name and password are taken as typed even when login is unchecked.
  const FinamAuth auth{loginCheck->isChecked(), ToStd(userEdit->text()), ToStd(passwordEdit->text())};
  webframe::AliasTable aliases;
  for (int row = 0; row < aliasTable->rowCount(); ++row)
    aliases.emplace_back(ToStd(aliasTable->item(row, 0)->text()), ToStd(aliasTable->item(row, 1)->text()));
  std::string error;
  if (!SaveFinamSettings(source_, std::move(frame), auth, std::move(aliases), &error)) {
    ShowFinamMessage(this, FromStd(error), MsgKind::Error);
    // On a failed save the form stays open, so the user can retry or cancel.
    return;
  }
  accept();
}

void SettingsForm::TickersClick() {
  TickerForm form(source_, this);
  form.exec();
}

void SettingsForm::VolumeClick() {
  VolumeDialog dlg(this);
  std::shared_ptr<const FinamSettings> own = source_.Own();
  dlg.digitsSpin->setValue(own->volTrunc);
  dlg.tickersEdit->setText(FromStd(own->divTickers));
  // A cancelled dialog saves nothing.
  if (dlg.exec() != QDialog::Accepted) return;
  std::string error;
  // This save does not wait for the form's OK, so a later Cancel does not undo it.
  if (!SaveVolumeSettings(source_, dlg.digitsSpin->value(), ToStd(dlg.tickersEdit->text()), &error))
    ShowFinamMessage(this, FromStd(error), MsgKind::Error);
}

void SettingsForm::LoginTestClick() {
  // The status is painted before the login call blocks the UI thread.
  ShowStatus(loginStatus, QStringLiteral("Please wait..."));
  const bool unlocked =
      FinamLoginTest(*http_, source_.Own()->site, ToStd(userEdit->text()), ToStd(passwordEdit->text()));
  loginStatus->hide();
  if (unlocked)
    ShowFinamMessage(this, QStringLiteral("Access - unlock."), MsgKind::Info);
  else
    ShowFinamMessage(this, QStringLiteral("Access - denied."), MsgKind::Error);
}

void SettingsForm::AddAliasClick() {
  NewAliasDialog dlg(source_.BasePath("finam.dat"), this);
  if (dlg.exec() != QDialog::Accepted) return;
  // Trimmed, so "  SBER " is stored as "SBER".
  const QString ticker = dlg.tickerEdit->text().trimmed();
  const QString code = SelectedKey(dlg.codeTable);
  // An empty ticker, one with '=', or no selected code adds nothing, and no message is shown.
  if (!FitsAliasKey(ticker) || code.isEmpty()) return;
  AppendGridRow(aliasTable, ticker, code);
}

void SettingsForm::DeleteAliasClick() {
  const int row = SelectedRow(aliasTable);
  if (row >= 0) aliasTable->removeRow(row);
}

void ShowFinamSettingsForm(FinamSource& source) {
  // Off the widget thread nothing is shown.
  if (!OnWidgetThread()) return;
  auto form = std::make_unique<SettingsForm>(source);
  form->exec();
}

}  // namespace finam
