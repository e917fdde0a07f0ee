#include "config_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

#include "ini_file.h"
#include "messages.h"
#include "number_text.h"
#include "web_source.h"

namespace {

QString FromStd(const std::string& s) { return QString::fromStdString(s); }

std::string ToStd(const QString& s) { return s.toStdString(); }

// A template is one line; a line break typed into the memo would break the file.
std::string OneLine(const QString& text) {
  QString t = text;
  t.remove(QLatin1Char('\r'));
  t.remove(QLatin1Char('\n'));
  return ToStd(t);
}

}  // namespace

ShortFormTexts RussianShortFormTexts(const QString& caption) {
  ShortFormTexts t;
  t.caption = caption;
  t.keepTemp = QStringLiteral("Не удалять временные файлы");
  t.timeout = QStringLiteral("Таймаут ожидания ответа (сек.):");
  t.useProxy = QStringLiteral("Соединяться через Proxy - сервер");
  t.server = QStringLiteral("Сервер:");
  t.user = QStringLiteral("Имя:");
  t.password = QStringLiteral("Пароль:");
  t.cancel = QStringLiteral("Отмена");
  return t;
}

TFormConfig::TFormConfig(WebSource& source, ShortFormTexts texts, QWidget* parent)
    : QDialog(parent), source_(source), texts_(std::move(texts)) {
  setWindowTitle(texts_.caption);
  BuildControls();
  LoadValues();
  CheckBox2Click();
  if (texts_.cancelFocused) Button4->setFocus();
}

void TFormConfig::BuildControls() {
  auto* root = new QVBoxLayout(this);
  root->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
  Label9 = new QLabel(texts_.url, this);
  Memo1 = new QPlainTextEdit(this);
  CheckBox9 = new QCheckBox(texts_.keepTemp, this);
  Label17 = new QLabel(texts_.timeout, this);
  UpDown3 = new QSpinBox(this);
  UpDown3->setRange(0, 100);
  UpDown3->setSingleStep(1);
  CheckBox2 = new QCheckBox(texts_.useProxy, this);
  GroupBox2 = new QGroupBox(this);
  Label5 = new QLabel(texts_.server, GroupBox2);
  Edit3 = new QLineEdit(GroupBox2);
  Edit4 = new QLineEdit(GroupBox2);
  Label7 = new QLabel(texts_.user, GroupBox2);
  Edit5 = new QLineEdit(GroupBox2);
  Label8 = new QLabel(texts_.password, GroupBox2);
  Edit6 = new QLineEdit(GroupBox2);
  Edit6->setEchoMode(QLineEdit::Password);
  Button1 = new QPushButton(texts_.ok, this);
  Button4 = new QPushButton(texts_.cancel, this);
  Button1->setAutoDefault(false);
  Button4->setAutoDefault(false);

  auto* timeoutRow = new QHBoxLayout;
  timeoutRow->addWidget(Label17);
  timeoutRow->addWidget(UpDown3);
  auto* grid = new QGridLayout(GroupBox2);
  grid->addWidget(Label5, 0, 0);
  grid->addWidget(Edit3, 0, 1);
  grid->addWidget(Edit4, 0, 2);
  grid->addWidget(Label7, 1, 0);
  grid->addWidget(Edit5, 1, 1, 1, 2);
  grid->addWidget(Label8, 2, 0);
  grid->addWidget(Edit6, 2, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button4);
  root->addWidget(Label9);
  root->addWidget(Memo1);
  root->addWidget(CheckBox9);
  root->addLayout(timeoutRow);
  root->addWidget(CheckBox2);
  root->addWidget(GroupBox2);
  root->addLayout(buttons);

  connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormConfig::LoadValues() {
  std::shared_ptr<const FrameSettings> s = source_.Frame();
  CheckBox9->setChecked(s->notDelTemp);
  UpDown3->setValue(s->connectTimeout);
  CheckBox2->setChecked(s->proxy.enabled);
  Edit3->setText(FromStd(s->proxy.server));
  Edit4->setText(QString::number(s->proxy.port));
  Edit5->setText(FromStd(s->proxy.user));
  Edit6->setText(FromStd(s->proxy.password));
  Memo1->setPlainText(FromStd(s->url));
}

void TFormConfig::CheckBox2Click() {
  const bool on = CheckBox2->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(Edit4),
                     static_cast<QWidget*>(Edit5), static_cast<QWidget*>(Edit6),
                     static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label7),
                     static_cast<QWidget*>(Label8)})
    w->setEnabled(on);
}

void TFormConfig::Button1Click() {
  try {
    int port = 0;
    if (!ParseIntText(ToStd(Edit4->text()), &port)) {
      ShowMessageText(this, QStringLiteral("'%1' is not a valid integer value.").arg(Edit4->text()),
                      MsgKind::Error);
      reject();
      return;
    }
    FrameSettings s;
    s.notDelTemp = CheckBox9->isChecked();
    s.connectTimeout = UpDown3->value();
    s.proxy.enabled = CheckBox2->isChecked();
    s.proxy.server = ToStd(Edit3->text());
    s.proxy.port = port;
    s.proxy.user = ToStd(Edit5->text());
    s.proxy.password = ToStd(Edit6->text());
    s.url = OneLine(Memo1->toPlainText());
    IniFile ini(source_.SettingsPath());
    std::string error;
    if (!WriteFrameSettings(ini, s, texts_.urlFirst, &error) || !ini.UpdateFile(&error)) {
      ShowMessageText(this, FromStd(error), MsgKind::Error);
      return;
    }
    source_.ReplaceFrame(std::move(s));
    accept();
  } catch (const std::exception& e) {
    ShowMessageText(this, QString::fromUtf8(e.what()), MsgKind::Error);
  }
}

void TFormConfig::FormKeyPress(int key) {
  if (key == Qt::Key_Escape) reject();
}

void TFormConfig::keyPressEvent(QKeyEvent* e) {
  FormKeyPress(e->key());
  if (e->key() != Qt::Key_Escape) QDialog::keyPressEvent(e);
}

void ShowShortSettingsForm(WebSource& source, const ShortFormTexts& texts) {
  // Widgets only on the host's UI thread; a host without one gets no dialog.
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) return;
  auto form = std::make_unique<TFormConfig>(source, texts);
  form->exec();
}
