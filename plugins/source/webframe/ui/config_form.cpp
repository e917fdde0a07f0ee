/*
 * Builds the Qt form for a web source's shared settings. FrameControls creates the URL memo,
 * time-out, temporary-file and proxy widgets, fills them from a FrameSettings with ShowFrameValues
 * and reads them back with ReadFrameValues. ShortSettingsForm lays those controls over an
 * OK/Cancel row and loads the source's current snapshot. On OK it writes the file first and only
 * then swaps the new settings into the source. ShowShortSettingsForm runs the form modally, and
 * only on the widget thread.
 */
#include "plugins/source/webframe/ui/config_form.h"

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

#include "base/ini_file.h"
#include "base/number_text.h"
#include "base/ui/messages.h"
#include "plugins/source/webframe/core/web_source.h"

namespace webframe {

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
  t.emptyUrl = QStringLiteral("Шаблон URL не задан: источник не сможет загрузить данные.");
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
  // Escape rejects the form; other keys do nothing here.
  if (key == Qt::Key_Escape) reject();
}

void KeyPreviewDialog::keyPressEvent(QKeyEvent* e) {
  FormKeyPress(e->key());
  // Escape is kept from QDialog, whose own handling would reject a second time; every other key
  // goes on as usual.
  if (e->key() != Qt::Key_Escape) QDialog::keyPressEvent(e);
}

QVBoxLayout* FrameControls::BuildFrameControls(QWidget* parent, const ShortFormTexts& texts) {
  urlLabel = new QLabel(texts.url, parent);
  urlEdit = new QPlainTextEdit(parent);
  emptyUrlNote = new QLabel(texts.emptyUrl, parent);
  emptyUrlNote->setStyleSheet(QStringLiteral("color: #a00000"));
  QSizePolicy keepPlace = emptyUrlNote->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);  // the form keeps its size as the note comes and goes
  emptyUrlNote->setSizePolicy(keepPlace);
  // The note is the connection's context, so the connection ends with the note; each edit
  // re-checks whether the memo is blank.
  QObject::connect(urlEdit, &QPlainTextEdit::textChanged, emptyUrlNote, [this] { ShowEmptyUrlNote(); });
  keepTempCheck = new QCheckBox(texts.keepTemp, parent);
  timeoutLabel = new QLabel(texts.timeout, parent);
  timeoutSpin = new QSpinBox(parent);
  // 0 to 100 seconds; ClientConfig turns 0 into no time-out of the client's own.
  timeoutSpin->setRange(0, 100);
  timeoutSpin->setSingleStep(1);
  useProxyCheck = new QCheckBox(texts.useProxy, parent);
  proxyGroup = new QGroupBox(parent);
  // The proxy widgets are children of proxyGroup, and Qt deletes each widget with its parent.
  proxyServerLabel = new QLabel(texts.server, proxyGroup);
  proxyServerEdit = new QLineEdit(proxyGroup);
  proxyPortEdit = new QLineEdit(proxyGroup);
  proxyUserLabel = new QLabel(texts.user, proxyGroup);
  proxyUserEdit = new QLineEdit(proxyGroup);
  proxyPasswordLabel = new QLabel(texts.password, proxyGroup);
  proxyPasswordEdit = new QLineEdit(proxyGroup);
  proxyPasswordEdit->setEchoMode(QLineEdit::Password);

  auto* timeoutRow = new QHBoxLayout;
  timeoutRow->addWidget(timeoutLabel);
  timeoutRow->addWidget(timeoutSpin);
  auto* grid = new QGridLayout(proxyGroup);
  grid->addWidget(proxyServerLabel, 0, 0);
  grid->addWidget(proxyServerEdit, 0, 1);
  grid->addWidget(proxyPortEdit, 0, 2);
  grid->addWidget(proxyUserLabel, 1, 0);
  grid->addWidget(proxyUserEdit, 1, 1, 1, 2);
  grid->addWidget(proxyPasswordLabel, 2, 0);
  grid->addWidget(proxyPasswordEdit, 2, 1, 1, 2);
  // The column is returned without a parent; the caller adds it to the dialog's layout.
  auto* column = new QVBoxLayout;
  column->addWidget(urlLabel);
  column->addWidget(urlEdit);
  column->addWidget(emptyUrlNote);
  column->addWidget(keepTempCheck);
  column->addLayout(timeoutRow);
  column->addWidget(useProxyCheck);
  column->addWidget(proxyGroup);
  return column;
}

void ShowPasswordProblem(QLineEdit* edit, const std::string& problem) {
  // The placeholder shows only while the edit is empty, and the tooltip carries the reason from
  // ReadFrameSettings; an empty problem clears both.
  edit->setPlaceholderText(problem.empty() ? QString()
                                           : QStringLiteral("Сохранённый пароль не удаётся открыть"));
  edit->setToolTip(FromStd(problem));
}

void FrameControls::ShowFrameValues(const FrameSettings& s) {
  keepTempCheck->setChecked(s.notDelTemp);
  timeoutSpin->setValue(s.connectTimeout);
  useProxyCheck->setChecked(s.proxy.enabled);
  proxyServerEdit->setText(FromStd(s.proxy.server));
  proxyPortEdit->setText(QString::number(s.proxy.port));
  proxyUserEdit->setText(FromStd(s.proxy.user));
  proxyPasswordEdit->setText(FromStd(s.proxy.password));
  ShowPasswordProblem(proxyPasswordEdit, s.passwordProblem);
  // Only the first template is shown; a source with more URL keys has no memo for the others.
  urlEdit->setPlainText(FromStd(s.Url()));
  ShowEmptyUrlNote();
}

void FrameControls::ShowEmptyUrlNote() {
  // Blank or whitespace-only text shows the note.
  emptyUrlNote->setVisible(urlEdit->toPlainText().trimmed().isEmpty());
}

void FrameControls::EnableProxyControls() {
  // The group box itself stays enabled; only its seven inner widgets follow the checkbox.
  const bool on = useProxyCheck->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(proxyServerEdit), static_cast<QWidget*>(proxyPortEdit),
                     static_cast<QWidget*>(proxyUserEdit), static_cast<QWidget*>(proxyPasswordEdit),
                     static_cast<QWidget*>(proxyServerLabel), static_cast<QWidget*>(proxyUserLabel),
                     static_cast<QWidget*>(proxyPasswordLabel)})
    w->setEnabled(on);
}

bool FrameControls::ReadFrameValues(QWidget* owner, FrameSettings* s) const {
  int port = 0;
  // The port is checked before *s is touched, so a bad port leaves s as it was.
  if (!ParseIntText(ToStd(proxyPortEdit->text()), &port)) {
    ShowMessageText(owner, QStringLiteral("'%1' is not a valid integer value.").arg(proxyPortEdit->text()),
                    MsgKind::Error);
    return false;
  }
  s->notDelTemp = keepTempCheck->isChecked();
  s->connectTimeout = timeoutSpin->value();
  s->proxy.enabled = useProxyCheck->isChecked();
  s->proxy.server = ToStd(proxyServerEdit->text());
  s->proxy.port = port;
  s->proxy.user = ToStd(proxyUserEdit->text());
  s->proxy.password = ToStd(proxyPasswordEdit->text());
  if (s->urls.empty()) s->urls.emplace_back();
  s->urls[0] = OneLine(urlEdit->toPlainText());
  return true;
}

// Neither button is auto-default, so gaining focus does not make either one the dialog's default
// for Enter. Only Cancel is wired here; the caller connects OK.
QHBoxLayout* OkCancelRow(QDialog* dialog, const ShortFormTexts& texts, QPushButton** ok,
                         QPushButton** cancel) {
  *ok = new QPushButton(texts.ok, dialog);
  *cancel = new QPushButton(texts.cancel, dialog);
  (*ok)->setAutoDefault(false);
  (*cancel)->setAutoDefault(false);
  QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return ButtonRow(*ok, *cancel);
}

QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

ShortSettingsForm::ShortSettingsForm(WebSource& source, ShortFormTexts texts, QWidget* parent)
    : KeyPreviewDialog(parent), source_(source), texts_(std::move(texts)) {
  setWindowTitle(texts_.caption);
  auto* root = new QVBoxLayout(this);
  root->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border
  root->addLayout(BuildFrameControls(this, texts_));
  root->addLayout(OkCancelRow(this, texts_, &okButton, &cancelButton));
  connect(useProxyCheck, &QCheckBox::clicked, this, [this] { UseProxyClick(); });
  connect(okButton, &QPushButton::clicked, this, [this] { OkClick(); });

  // Values are shown before UseProxyClick runs, so the proxy controls follow the loaded checkbox.
  ShowFrameValues(*source_.Frame());
  UseProxyClick();
  if (texts_.cancelFocused) cancelButton->setFocus();
}

void ShortSettingsForm::OkClick() {
  try {
    FrameSettings s;
    // A port that does not parse shows its message and then closes the form unsaved.
    if (!ReadFrameValues(this, &s)) {
      reject();
      return;
    }
    IniFile ini(source_.SettingsPath());
    ini.setPrivate();
    std::string error;
    // Both the write and UpdateFile report through error; the form stays open, so the user can try
    // again or cancel.
    if (!WriteFrameSettings(ini, s, texts_.urlFirst, &error, source_.UrlKeys()) || !ini.UpdateFile(&error)) {
      ShowMessageText(this, FromStd(error), MsgKind::Error);
      return;
    }
    // The source's snapshot changes only after the file is written, so on success memory and file
    // agree.
    source_.ReplaceFrame(std::move(s));
    accept();
  } catch (const std::exception& e) {
    // Exceptions are shown here instead of leaving the Qt slot.
    ShowMessageText(this, QString::fromUtf8(e.what()), MsgKind::Error);
  }
}

void ShowShortSettingsForm(WebSource& source, const ShortFormTexts& texts) {
  // Off the widget thread nothing is shown.
  if (!OnWidgetThread()) return;
  // No parent: the unique_ptr owns the form and deletes it when exec returns.
  auto form = std::make_unique<ShortSettingsForm>(source, texts);
  form->exec();
}

}  // namespace webframe
