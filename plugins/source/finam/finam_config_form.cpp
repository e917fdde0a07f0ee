/*
 * The settings dialog has a main tab with the frame controls and buttons for the volume settings
 * and the ticker list, a login tab and an alias tab. The constructor builds the pages, routes each
 * button through Guarded, shows the source's current values and then makes the HTTP client the
 * login test uses. OK saves the frame, login and aliases together, while the volume dialog saves
 * on its own at once.
 */
#include "finam_config_form.h"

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

#include "finam_form_util.h"
#include "finam_settings.h"
#include "finam_site.h"
#include "finam_source.h"
#include "finam_tickers.h"
#include "finam_vol_dialog.h"
#include "http_client.h"

namespace finam {

namespace {

// The button is not auto-default, so a focused button does not become the dialog's default for
// Enter.
QPushButton* NewButton(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setAutoDefault(false);
  return b;
}

// An exception must not leave a slot: Qt would end the program.
void Guarded(TFormConfig* form, void (TFormConfig::*handler)()) {
  // Only std::exception is caught; its what() text shows as an error and the slot returns.
  try {
    (form->*handler)();
  } catch (const std::exception& e) {
    ShowFinamMessage(form, QString::fromUtf8(e.what()), MsgKind::Error);
  }
}

// A ticker fits a key of the alias section when it is not empty and holds
// no '=', which would move the rest of it into the code.
bool FitsAliasKey(const QString& ticker) {
  // "GAZ=X" is refused, and so is an empty ticker.
  return !ticker.isEmpty() && !ticker.contains(QLatin1Char('='));
}

}  // namespace

TFormConfig::TFormConfig(FinamSource& source, QWidget* parent)
    : KeyPreviewDialog(parent), source_(source) {
  setWindowTitle(QStringLiteral("FINAM"));
  PageControl1 = new QTabWidget(this);
  PageControl1->addTab(BuildMainPage(), QStringLiteral("Основные"));
  PageControl1->addTab(BuildLoginPage(), QStringLiteral("Регистрация"));
  PageControl1->addTab(BuildAliasPage(), QStringLiteral("Псевдонимы"));
  PageControl1->setCurrentIndex(0);
  Button1 = NewButton(QStringLiteral("OK"), this);
  Button4 = NewButton(QStringLiteral("Отмена"), this);
  auto* root = new QVBoxLayout(this);
  root->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
  root->addWidget(PageControl1);
  root->addLayout(ButtonRow(Button1, Button4));
  Connect();

  // Values come first and then the enable pass, so the login fields follow the loaded check box.
  ShowValues();
  CheckBox2Click();
  // The client is built from the frame and site as they stand when the dialog opens.
  http_ = std::make_unique<HttpClient>(FinamLoginClientConfig(*source_.Frame(), source_.Own()->site));
  // Cancel has the focus when the dialog opens.
  Button4->setFocus();
}

TFormConfig::~TFormConfig() = default;

QWidget* TFormConfig::BuildMainPage() {
  auto* page = new QWidget;
  QVBoxLayout* column = BuildFrameControls(page, RussianShortFormTexts(QStringLiteral("FINAM")));
  page->setLayout(column);
  Button3 = NewButton(QStringLiteral("Корректировка объёмов"), page);
  Button2 = NewButton(QStringLiteral("Тикеры"), page);
  auto* row = new QHBoxLayout;
  row->addWidget(Button3);
  row->addWidget(Button2);
  column->insertLayout(2, row);  // under the URL template
  return page;
}

QWidget* TFormConfig::BuildLoginPage() {
  auto* page = new QWidget;
  CheckBox1 = new QCheckBox(QStringLiteral("Регистрироваться на сайте"), page);
  GroupBox1 = new QGroupBox(page);
  Label2 = new QLabel(QStringLiteral("Имя:"), GroupBox1);
  Edit8 = new QLineEdit(GroupBox1);
  Label3 = new QLabel(QStringLiteral("Пароль:"), GroupBox1);
  Edit9 = new QLineEdit(GroupBox1);
  Edit9->setEchoMode(QLineEdit::Password);
  auto* grid = new QGridLayout(GroupBox1);
  grid->addWidget(Label2, 0, 0);
  grid->addWidget(Edit8, 0, 1);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(Edit9, 1, 1);
  Button5 = NewButton(QStringLiteral("Проверить"), page);
  Panel1 = NewStatusPanel(page);
  Label1 = new QLabel(QStringLiteral("Клиенты компании, зарегистрированные на её сайте, могут "
                                     "получать данные без 15-минутной задержки."),
                      page);
  Label1->setWordWrap(true);
  Label1->setEnabled(false);
  auto* column = new QVBoxLayout(page);
  column->addWidget(CheckBox1);
  column->addWidget(GroupBox1);
  column->addWidget(Button5, 0, Qt::AlignLeft);
  column->addWidget(Panel1);
  column->addWidget(Label1);
  column->addStretch();
  return page;
}

QWidget* TFormConfig::BuildAliasPage() {
  auto* page = new QWidget;
  ValueListEditor1 =
      NewValueGrid(page, QStringLiteral("Тикер"), QStringLiteral("Имя на сервере FINAM"));
  Button6 = NewButton(QStringLiteral("Добавить"), page);
  Button7 = NewButton(QStringLiteral("Удалить"), page);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button6);
  buttons->addWidget(Button7);
  buttons->addStretch();
  auto* column = new QVBoxLayout(page);
  column->addWidget(ValueListEditor1);
  column->addLayout(buttons);
  return page;
}

void TFormConfig::Connect() {
  // Both check boxes run the same handler, which updates the proxy controls and the login fields
  // together; Cancel goes straight to reject, without Guarded.
  const std::pair<QAbstractButton*, void (TFormConfig::*)()> handlers[] = {
      {CheckBox2, &TFormConfig::CheckBox2Click}, {CheckBox1, &TFormConfig::CheckBox2Click},
      {Button1, &TFormConfig::Button1Click},     {Button2, &TFormConfig::Button2Click},
      {Button3, &TFormConfig::Button3Click},     {Button5, &TFormConfig::Button5Click},
      {Button6, &TFormConfig::Button6Click},     {Button7, &TFormConfig::Button7Click}};
  for (const auto& [button, handler] : handlers)
    connect(button, &QAbstractButton::clicked, this, [this, h = handler] { Guarded(this, h); });
  connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormConfig::ShowValues() {
  ShowFrameValues(*source_.Frame());
  std::shared_ptr<const FinamSettings> own = source_.Own();
  CheckBox1->setChecked(own->authEnable);
  Edit8->setText(FromStd(own->authName));
  Edit9->setText(FromStd(own->authPassword));
  for (const auto& [ticker, code] : *source_.Aliases())
    AppendGridRow(ValueListEditor1, FromStd(ticker), FromStd(code));
}

void TFormConfig::CheckBox2Click() {
  EnableProxyControls();
  const bool login = CheckBox1->isChecked();
  // GroupBox1 itself stays enabled; only its fields and the test button follow CheckBox1.
  for (QWidget* w : {static_cast<QWidget*>(Edit8), static_cast<QWidget*>(Edit9),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                     static_cast<QWidget*>(Button5)})
    w->setEnabled(login);
}

void TFormConfig::Button1Click() {
  FrameSettings frame;
  // Frame values that cannot be read close the dialog without saving anything.
  if (!ReadFrameValues(this, &frame)) {
    reject();
    return;
  }
  const FinamAuth auth{CheckBox1->isChecked(), ToStd(Edit8->text()), ToStd(Edit9->text())};
  AliasTable aliases;
  // Each grid row becomes an alias pair in row order: the ticker, then the server code.
  for (int row = 0; row < ValueListEditor1->rowCount(); ++row)
    aliases.emplace_back(ToStd(ValueListEditor1->item(row, 0)->text()),
                         ToStd(ValueListEditor1->item(row, 1)->text()));
  std::string error;
  if (!SaveFinamSettings(source_, std::move(frame), auth, std::move(aliases), &error)) {
    // A failed save keeps the dialog open with its values.
    ShowFinamMessage(this, FromStd(error), MsgKind::Error);
    return;
  }
  accept();
}

void TFormConfig::Button2Click() {
  TFormTikers form(source_, this);
  form.exec();
}

void TFormConfig::Button3Click() {
  TVolSetDlg dlg(this);
  std::shared_ptr<const FinamSettings> own = source_.Own();
  dlg.UpDown1->setValue(own->volTrunc);
  dlg.Edit2->setText(FromStd(own->divTickers));
  // Volume settings are saved here at once, whatever OK or Cancel on the main dialog does later.
  if (dlg.exec() != QDialog::Accepted) return;
  std::string error;
  if (!SaveVolumeSettings(source_, dlg.UpDown1->value(), ToStd(dlg.Edit2->text()), &error))
    ShowFinamMessage(this, FromStd(error), MsgKind::Error);
}

void TFormConfig::Button5Click() {
  // The test returns only with its result, so the dialog waits while the panel shows.
  ShowStatus(Panel1, QStringLiteral("Please wait..."));
  const bool unlocked =
      FinamLoginTest(*http_, source_.Own()->site, ToStd(Edit8->text()), ToStd(Edit9->text()));
  Panel1->hide();
  if (unlocked)
    ShowFinamMessage(this, QStringLiteral("Access - unlock."), MsgKind::Info);
  else
    ShowFinamMessage(this, QStringLiteral("Access - denied."), MsgKind::Error);
}

void TFormConfig::Button6Click() {
  // The picker reads the dictionary file by its path.
  TTikersDlg dlg(source_.BasePath("finam.dat"), this);
  if (dlg.exec() != QDialog::Accepted) return;
  const QString ticker = dlg.Edit1->text().trimmed();
  const QString code = SelectedKey(dlg.ValueListEditor1);
  // A ticker that would not fit a key, or no chosen code, adds no row and shows no message.
  if (!FitsAliasKey(ticker) || code.isEmpty()) return;
  AppendGridRow(ValueListEditor1, ticker, code);
}

void TFormConfig::Button7Click() {
  const int row = SelectedRow(ValueListEditor1);
  // With no selection the row is negative and nothing is removed.
  if (row >= 0) ValueListEditor1->removeRow(row);
}

void ShowFinamSettingsForm(FinamSource& source) {
  // Off the widget thread the call returns without showing anything.
  if (!OnWidgetThread()) return;
  // The form has no parent widget and lives until exec returns.
  auto form = std::make_unique<TFormConfig>(source);
  form->exec();
}

}  // namespace finam
