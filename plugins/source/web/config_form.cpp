/*
 * Short settings form shared by the web sources. FrameControls builds the template memo and the
 * temp-file, timeout and proxy controls, fills them from FrameSettings, and reads them back.
 * TFormConfig puts those controls above an OK/Cancel row and shows the source's current frame. On
 * OK it writes the settings to the source's ini file and only then replaces the source's frame.
 * KeyPreviewDialog turns Esc into reject. ShowShortSettingsForm opens the form modally, and only
 * on the widget thread.
 */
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

// The url and ok texts, and any other fields, keep the values ShortFormTexts starts with.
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

void KeyPreviewDialog::FormKeyPress(int key) {
  if (key == Qt::Key_Escape) reject();
}

void KeyPreviewDialog::keyPressEvent(QKeyEvent* e) {
  FormKeyPress(e->key());
  // Esc is not passed on, because QDialog's own handler would reject a second time.
  if (e->key() != Qt::Key_Escape) QDialog::keyPressEvent(e);
}

QVBoxLayout* FrameControls::BuildFrameControls(QWidget* parent, const ShortFormTexts& texts) {
  Label9 = new QLabel(texts.url, parent);
  Memo1 = new QPlainTextEdit(parent);
  CheckBox9 = new QCheckBox(texts.keepTemp, parent);
  Label17 = new QLabel(texts.timeout, parent);
  UpDown3 = new QSpinBox(parent);
  // The timeout, in seconds, ranges from 0 to 100.
  UpDown3->setRange(0, 100);
  UpDown3->setSingleStep(1);
  CheckBox2 = new QCheckBox(texts.useProxy, parent);
  GroupBox2 = new QGroupBox(parent);
  Label5 = new QLabel(texts.server, GroupBox2);
  // Edit3 holds the proxy server and Edit4 the port, on the same grid row.
  Edit3 = new QLineEdit(GroupBox2);
  Edit4 = new QLineEdit(GroupBox2);
  Label7 = new QLabel(texts.user, GroupBox2);
  Edit5 = new QLineEdit(GroupBox2);
  Label8 = new QLabel(texts.password, GroupBox2);
  Edit6 = new QLineEdit(GroupBox2);
  // The proxy password is shown masked.
  Edit6->setEchoMode(QLineEdit::Password);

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
  auto* column = new QVBoxLayout;
  column->addWidget(Label9);
  column->addWidget(Memo1);
  column->addWidget(CheckBox9);
  column->addLayout(timeoutRow);
  column->addWidget(CheckBox2);
  column->addWidget(GroupBox2);
  return column;
}

void FrameControls::ShowFrameValues(const FrameSettings& s) {
  CheckBox9->setChecked(s.notDelTemp);
  UpDown3->setValue(s.connectTimeout);
  CheckBox2->setChecked(s.proxy.enabled);
  Edit3->setText(FromStd(s.proxy.server));
  Edit4->setText(QString::number(s.proxy.port));
  Edit5->setText(FromStd(s.proxy.user));
  Edit6->setText(FromStd(s.proxy.password));
  // The memo shows only the frame's current template, s.Url().
  Memo1->setPlainText(FromStd(s.Url()));
}

void FrameControls::EnableProxyControls() {
  const bool on = CheckBox2->isChecked();
  // Only the proxy fields and their labels follow the checkbox; the group box itself stays
  // enabled.
  for (QWidget* w : {static_cast<QWidget*>(Edit3), static_cast<QWidget*>(Edit4),
                     static_cast<QWidget*>(Edit5), static_cast<QWidget*>(Edit6),
                     static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label7),
                     static_cast<QWidget*>(Label8)})
    w->setEnabled(on);
}

bool FrameControls::ReadFrameValues(QWidget* owner, FrameSettings* s) const {
  int port = 0;
  // The port is checked before anything is written, so a bad port such as "80a" leaves *s
  // untouched.
  if (!ParseIntText(ToStd(Edit4->text()), &port)) {
    ShowMessageText(owner, QStringLiteral("'%1' is not a valid integer value.").arg(Edit4->text()),
                    MsgKind::Error);
    return false;
  }
  s->notDelTemp = CheckBox9->isChecked();
  s->connectTimeout = UpDown3->value();
  s->proxy.enabled = CheckBox2->isChecked();
  s->proxy.server = ToStd(Edit3->text());
  s->proxy.port = port;
  s->proxy.user = ToStd(Edit5->text());
  s->proxy.password = ToStd(Edit6->text());
  // An empty list gains one entry so that the memo's text goes into urls[0]; the other templates
  // are left as they are.
  if (s->urls.empty()) s->urls.emplace_back();
  s->urls[0] = OneLine(Memo1->toPlainText());
  return true;
}

QHBoxLayout* OkCancelRow(QDialog* dialog, const ShortFormTexts& texts, QPushButton** ok,
                         QPushButton** cancel) {
  *ok = new QPushButton(texts.ok, dialog);
  *cancel = new QPushButton(texts.cancel, dialog);
  (*ok)->setAutoDefault(false);
  (*cancel)->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(*ok);
  row->addWidget(*cancel);
  // Only Cancel is wired here; the caller connects OK.
  QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return row;
}

TFormConfig::TFormConfig(WebSource& source, ShortFormTexts texts, QWidget* parent)
    : KeyPreviewDialog(parent), source_(source), texts_(std::move(texts)) {
  setWindowTitle(texts_.caption);
  auto* root = new QVBoxLayout(this);
  root->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
  root->addLayout(BuildFrameControls(this, texts_));
  root->addLayout(OkCancelRow(this, texts_, &Button1, &Button4));
  connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // The source must hold a frame, since Frame() is dereferenced.
  ShowFrameValues(*source_.Frame());
  // Runs the checkbox handler once after the values are shown, so it sees the loaded proxy state.
  CheckBox2Click();
  if (texts_.cancelFocused) Button4->setFocus();
}

void TFormConfig::Button1Click() {
  try {
    FrameSettings s;
    if (!ReadFrameValues(this, &s)) {
      // An invalid port closes the form without saving, after the message.
      reject();
      return;
    }
    IniFile ini(source_.SettingsPath());
    std::string error;
    // The ini file changes on disk only through UpdateFile. The frame is replaced only after a
    // successful write, so the source and the file agree.
    if (!WriteFrameSettings(ini, s, texts_.urlFirst, &error, source_.UrlKeys()) || !ini.UpdateFile(&error)) {
      ShowMessageText(this, FromStd(error), MsgKind::Error);
      return;
    }
    source_.ReplaceFrame(std::move(s));
    accept();
  } catch (const std::exception& e) {
    ShowMessageText(this, QString::fromUtf8(e.what()), MsgKind::Error);
  }
}

bool OnWidgetThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // Widgets need a QApplication, not just a QCoreApplication, and must be made on the
  // application's thread.
  return qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

void ShowShortSettingsForm(WebSource& source, const ShortFormTexts& texts) {
  // Off the widget thread, or without a widget application, no form is shown.
  if (!OnWidgetThread()) return;
  // The form is deleted when exec returns.
  auto form = std::make_unique<TFormConfig>(source, texts);
  form->exec();
}
