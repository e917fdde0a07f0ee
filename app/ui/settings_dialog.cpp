/*
 * Builds the three-page program settings dialog and moves values between its controls and
 * ProgramSettings through a list of KeyBinding pairs. Each binding's show fills a control from the
 * settings in memory, and its take writes the control's value back. BindKeys builds the list once,
 * after the pages exist, and sets each spin box's range from its key. A show requested by the
 * program runs every show and then the enabling handlers, because filling a control with an
 * unchanged value raises no signal. OK checks the number fields and the commands, takes every
 * binding into a fresh ProgramSettings, writes the file, and only then applies the values in
 * memory.
 */
#include "app/ui/settings_dialog.h"
#include "app/ui/status_line.h"
#include "base/ui/dialog_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

#include "app/engine/app_context.h"
#include "app/engine/plugin_calls.h"
#include "app/engine/plugin_host.h"
#include "app/ui/user_commands.h"
#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "base/ui/typed_dates.h"
#include "base/ui/window_title.h"

namespace {

constexpr const char* kMain = "main";

// The pickers edit whole minutes of a time of day.
QTime TimeOfDay(TDateTime t) {
  // Keeps only the fraction of the day, rounds it to seconds and wraps a full day to zero, then
  // drops the seconds. For example, 0.75 gives 64800 s, which is 18:00, and 0.5004 gives 43234.56,
  // rounded to 43235 s and shown as 12:00. A fraction that rounds to 86400 s gives 00:00.
  const long secs = std::lround((t - std::floor(t)) * 86400.0) % 86400;
  return QTime(0, 0).addSecs(secs / 60 * 60);
}

// The inverse keeps no date part: 18:00 gives 1080 / 1440 = 0.75, so take stores only the time of
// day even when the value that was shown had a whole-day part.
TDateTime FromTimeOfDay(QTime t) { return (t.hour() * 60 + t.minute()) / 1440.0; }

// Its range comes from the key it is bound to.
QSpinBox* NumberField() {
  auto* f = new QSpinBox;
  f->setAlignment(Qt::AlignRight);
  return f;
}

QLabel* TextLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

void SetEnabled(std::initializer_list<QWidget*> widgets, bool on) {
  for (QWidget* w : widgets) w->setEnabled(on);
}

}  // namespace

SettingsDialog::SettingsDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  setWindowTitle("Настройки программы");
  auto* outer = new QVBoxLayout(this);
  pages = new QTabWidget;
  pages->addTab(CreateMainPage(), "Основные");
  pages->addTab(CreateDownloadPage(), "Загрузка данных/Редактор");
  pages->addTab(CreateAutomationPage(), "Автоматизация");
  outer->addWidget(pages);

  auto* bottom = new QHBoxLayout;
  QLabel* note = TextLabel("Изменение некоторых параметров требует перезагрузки программы");
  note->setEnabled(false);  // greyed
  note->setWordWrap(true);
  okButton = new QPushButton("OK");
  okButton->setDefault(true);
  cancelButton = new QPushButton("Отмена");
  bottom->addWidget(note, 1);
  bottom->addWidget(okButton);
  bottom->addWidget(cancelButton);
  outer->addLayout(bottom);
  connect(okButton, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  // sourceBox is created by CreateMainPage above, so this fill has to follow the pages. The change
  // signal is connected only after the fill, so adding items does not run OnSourceChanged once for
  // each item.
  const PluginHost& host = ctx_.plugins;
  for (int i = 0; i < host.SourceCount(); ++i) {
    const char* name = host.SourceInfo(i)->Name;  // a copy: the record is packed
    sourceBox->addItem(QString::fromUtf8(name));
  }
  if (sourceBox->count() > 0) sourceBox->setCurrentIndex(0);
  // Called directly because the first choice was made before the signal was connected.
  OnSourceChanged();
  connect(sourceBox, &QComboBox::currentIndexChanged, this, [this] { OnSourceChanged(); });
  // Comes last, because the bindings capture controls built by all three pages and set the spin
  // boxes' ranges.
  BindKeys();
  KeepTitleWhole(this);
}

QWidget* SettingsDialog::CreateMainPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* sources = new QGroupBox("Источники данных");
  auto* row = new QHBoxLayout(sources);
  sourceBox = new QComboBox;
  sourceSettingsButton = new QPushButton("Настройка");
  row->addWidget(sourceBox, 1);
  row->addWidget(sourceSettingsButton);
  connect(sourceSettingsButton, &QPushButton::clicked, this, [this] { OnSourceSettings(); });
  v->addWidget(sources);
  v->addWidget(CreateAutoUpdateGroup());

  auto* lang = new QHBoxLayout;
  languageBox = new QComboBox;
  languageBox->addItems({"Russian", "English"});
  lang->addWidget(TextLabel("Language:"));
  lang->addWidget(languageBox);
  lang->addStretch(1);
  v->addLayout(lang);
  startWithSessionBox = new QCheckBox("Запуск при входе в систему");
  hideInTrayBox = new QCheckBox("Сворачивать в трей");
  v->addWidget(startWithSessionBox);
  v->addWidget(hideInTrayBox);
  v->addStretch(1);
  return page;
}

QWidget* SettingsDialog::CreateAutoUpdateGroup() {
  auto* group = new QGroupBox;
  auto* grid = new QGridLayout(group);
  autoUpdateBox = new QCheckBox("Автоматическое обновление списков");
  periodicButton = new QRadioButton("Периодически");
  timeWindowButton = new QRadioButton("По времени");
  PeriodLabel = TextLabel("Раз в:");
  periodEdit = NumberField();
  PeriodUnitLabel = TextLabel("сек.");
  EveryLabel = TextLabel("Каждые");
  gridStepEdit = NumberField();
  gridUnitBox = new QComboBox;
  gridUnitBox->addItems({"секунд", "минут", "часов"});
  FromLabel = TextLabel("С");
  windowStartEdit = new QTimeEdit;
  windowStartEdit->setDisplayFormat("HH:mm");
  ToLabel = TextLabel("До");
  windowEndEdit = new QTimeEdit;
  windowEndEdit->setDisplayFormat("HH:mm");
  for (QTimeEdit* e : {windowStartEdit, windowEndEdit}) SelectPartOnClick(e);

  // The grid has five columns. The check box spans all of them, and column 4 takes the spare
  // width, so the fields keep their own width. The time-window row starts at column 1, under the
  // labels and fields.
  grid->addWidget(autoUpdateBox, 0, 0, 1, 5);
  grid->addWidget(periodicButton, 1, 0);
  grid->addWidget(PeriodLabel, 1, 1, Qt::AlignRight);
  grid->addWidget(periodEdit, 1, 2);
  grid->addWidget(PeriodUnitLabel, 1, 3);
  grid->addWidget(timeWindowButton, 2, 0);
  grid->addWidget(EveryLabel, 2, 1, Qt::AlignRight);
  grid->addWidget(gridStepEdit, 2, 2);
  grid->addWidget(gridUnitBox, 2, 3);
  auto* window = new QHBoxLayout;
  window->addWidget(FromLabel);
  window->addWidget(windowStartEdit);
  window->addWidget(ToLabel);
  window->addWidget(windowEndEdit);
  window->addStretch(1);
  grid->addLayout(window, 3, 1, 1, 4);
  grid->setColumnStretch(4, 1);
  for (QSpinBox* f : {periodEdit, gridStepEdit}) f->setMaximumWidth(110);

  // Both radio buttons run the mode handler, so one switch runs it twice: once for the button
  // going off and once for the one going on. It only sets enabled states, so the repeat changes
  // nothing.
  connect(autoUpdateBox, &QCheckBox::toggled, this, [this] { OnAutoUpdateToggled(); });
  connect(periodicButton, &QRadioButton::toggled, this, [this] { OnScheduleModeChanged(); });
  connect(timeWindowButton, &QRadioButton::toggled, this, [this] { OnScheduleModeChanged(); });
  connect(gridUnitBox, &QComboBox::currentIndexChanged, this, [this] { OnGridUnitChanged(); });
  return group;
}

QWidget* SettingsDialog::CreateDownloadPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  serialBox = new QCheckBox("Последовательное обновление списков (в один поток)");
  v->addWidget(serialBox);
  auto* grid = new QGridLayout;
  backDaysEdit = NumberField();
  maxErrorsEdit = NumberField();
  stepDaysEdit = NumberField();
  requestDelayEdit = NumberField();
  // Each row is a caption, its field and a unit label. An empty unit still gets a label so the
  // three columns line up, and column 2 takes the spare width.
  const struct {
    const char* caption;
    QSpinBox* field;
    const char* unit;
  } rows[] = {{"Повторно обновлять загруженные данные:", backDaysEdit, "день(ей)"},
              {"Количество повторных попыток при ошибках:", maxErrorsEdit, ""},
              {"Число дней/запрос при закачке за период:", stepDaysEdit, ""},
              {"Пауза между запросами:", requestDelayEdit, "сек."}};
  int r = 0;
  for (const auto& row : rows) {
    grid->addWidget(TextLabel(row.caption), r, 0);
    grid->addWidget(row.field, r, 1);
    grid->addWidget(TextLabel(row.unit), r, 2);
    ++r;
  }
  grid->setColumnStretch(2, 1);
  v->addLayout(grid);
  spreadsheetBox = new QCheckBox("Редактировать данные при помощи LibreOffice Calc");
  v->addWidget(spreadsheetBox);
  QLabel* calcNote = TextLabel("Внимание: лист LibreOffice Calc вмещает не более 1048575 баров!");
  calcNote->setEnabled(false);
  v->addWidget(calcNote);
  v->addStretch(1);
  return page;
}

QWidget* SettingsDialog::CreateAutomationPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox;
  auto* g = new QVBoxLayout(group);
  auto* head = new QHBoxLayout;
  runCommandsBox = new QCheckBox;  // the combo box beside it says what it switches
  runAfterBox = new QComboBox;
  runAfterBox->addItems(
      {"Выполнять команды  после автоматического обновления", "Выполнять команды  после любого обновления"});
  head->addWidget(runCommandsBox);
  head->addWidget(runAfterBox, 1);
  g->addLayout(head);
  commandsEdit = new QPlainTextEdit;
  commandsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  g->addWidget(commandsEdit, 1);
  viaShellBox = new QCheckBox("Запустить через оболочку рабочего стола");
  viaShellBox->setToolTip(
      "Команда без параметров открывается программой, которую рабочий стол назначил для файла; "
      "команда с параметрами запускается без ожидания.");
  waitCommandsBox = new QCheckBox("Дождаться завершения");
  g->addWidget(viaShellBox);
  g->addWidget(waitCommandsBox);
  v->addWidget(group);
  connect(runCommandsBox, &QCheckBox::toggled, this, [this] { OnRunCommandsToggled(); });
  connect(viaShellBox, &QCheckBox::toggled, this, [this] { OnViaShellToggled(); });
  return page;
}

void SettingsDialog::showEvent(QShowEvent* event) {
  // Only a show requested by the program reloads the controls. A spontaneous show, sent by the
  // window system when the window comes back, keeps what the user has typed.
  if (!event->spontaneous()) LoadFromSettings();
  QDialog::showEvent(event);
}

void SettingsDialog::LoadFromSettings() {
  // Bindings run in vector order, so gridUnitBox's change of index resets the step's range before
  // gridStepEdit receives its value.
  for (const KeyBinding& b : bindings_) b.show(ctx_.settings);
  // setChecked emits toggled only when the state changes, so the enabling rules are applied here
  // explicitly. This handler also runs OnScheduleModeChanged, and OnRunCommandsToggled also runs
  // OnViaShellToggled.
  OnAutoUpdateToggled();
  OnRunCommandsToggled();
  OnSourceChanged();
}

namespace {

using KeyBinding = SettingsDialog::KeyBinding;

template <typename Field>
KeyBinding Bound(QSpinBox* f, const NumberKey<Field>& k) {
  // The range is set once, when BindKeys runs, from the key's min and max. The [=] capture copies
  // the key into both lambdas, so the binding does not depend on the argument outliving the call.
  f->setRange(k.min, k.max);
  return {[=](const ProgramSettings& s) { f->setValue(s.*k.field); },
          [=](ProgramSettings& v) { v.*k.field = f->value(); }};
}

// An item index; a stored value that names no item shows the first.
KeyBinding Bound(QComboBox* box, const IntKey& k) {
  return {[=](const ProgramSettings& s) {
            const int i = s.*k.field;
            // Example: a stored 5 with the two language items shows item 0, and take then writes
            // 0, so the stored value is replaced at the next OK.
            box->setCurrentIndex(i >= 0 && i < box->count() ? i : 0);
          },
          [=](ProgramSettings& v) { v.*k.field = box->currentIndex(); }};
}

KeyBinding Bound(QAbstractButton* box, const FlagKey& k) {
  return {[=](const ProgramSettings& s) { box->setChecked(s.*k.field); },
          [=](ProgramSettings& v) { v.*k.field = box->isChecked(); }};
}

KeyBinding Bound(QTimeEdit* edit, const TimeKey& k) {
  return {[=](const ProgramSettings& s) { edit->setTime(TimeOfDay(s.*k.field)); },
          [=](ProgramSettings& v) { v.*k.field = FromTimeOfDay(edit->time()); }};
}

// Two radio buttons for 0 and 1; any other stored value shows as the second.
KeyBinding Bound(QRadioButton* zero, QRadioButton* one, const IntKey& k) {
  // A stored 2 checks the second button, and take then writes 1.
  return {[=](const ProgramSettings& s) { (s.*k.field != 0 ? one : zero)->setChecked(true); },
          [=](ProgramSettings& v) { v.*k.field = one->isChecked() ? 1 : 0; }};
}

}  // namespace

// In the order the controls are filled: a unit before the step it bounds.
void SettingsDialog::BindKeys() {
  namespace k = main_key;
  // LoadFromSettings runs show in this order, and ReadControls runs take in the same order. The
  // commands entry's take does nothing, so auto_run_cmd keeps the list ReadCommands built.
  bindings_ = {Bound(autoUpdateBox, k::kAutoUpdate),
               Bound(periodicButton, timeWindowButton, k::kAutoUpdateSeq),
               Bound(periodEdit, k::kAutoUpdatePeriod),
               Bound(gridUnitBox, k::kAutoUpdateTimeInt),
               Bound(gridStepEdit, k::kAutoUpdateTime),
               Bound(windowStartEdit, k::kAutoUpdateTimeRange1),
               Bound(windowEndEdit, k::kAutoUpdateTimeRange2),
               Bound(languageBox, k::kAppLang),
               Bound(startWithSessionBox, k::kStartAuto),
               Bound(hideInTrayBox, k::kHideInTray),
               Bound(serialBox, k::kSerialGet),
               Bound(backDaysEdit, k::kUpdateBackDay),
               Bound(maxErrorsEdit, k::kMaxDownErr),
               Bound(stepDaysEdit, k::kDownStepDay),
               Bound(requestDelayEdit, k::kRequestDelay),
               Bound(spreadsheetBox, k::kEditXl),
               Bound(runCommandsBox, k::kAutoRun),
               Bound(runAfterBox, k::kAutoRunAfter),
               {[this](const ProgramSettings& s) { commandsEdit->setPlainText(s.auto_run_cmd.join('\n')); },
                [](ProgramSettings&) {}},  // read and checked by ReadCommands
               Bound(viaShellBox, k::kAutoRunShell),
               Bound(waitCommandsBox, k::kAutoRunWite)};
}

void SettingsDialog::OnAutoUpdateToggled() {
  const bool on = autoUpdateBox->isChecked();
  SetEnabled({periodicButton, timeWindowButton}, on);
  OnScheduleModeChanged();
}

void SettingsDialog::OnScheduleModeChanged() {
  // Without the automatic update neither mode's controls are usable.
  const bool on = autoUpdateBox->isChecked();
  const bool periodic = periodicButton->isChecked();
  // The period row belongs to the periodic mode; the step, its unit and the two times belong to
  // the time-window mode. Exactly one of the two sets is enabled while the update is on.
  SetEnabled({periodEdit, PeriodLabel, PeriodUnitLabel}, on && periodic);
  SetEnabled({gridStepEdit, gridUnitBox, windowStartEdit, windowEndEdit, FromLabel, ToLabel, EveryLabel},
             on && !periodic);
}

void SettingsDialog::OnRunCommandsToggled() {
  // The wait box is not in this list. OnViaShellToggled decides it from the shell box's enabled
  // state, which this line has just set.
  SetEnabled({runAfterBox, commandsEdit, viaShellBox}, runCommandsBox->isChecked());
  OnViaShellToggled();
}

// Waiting applies only to started processes, never to the desktop's "open".
void SettingsDialog::OnViaShellToggled() {
  // isEnabled is false while commands are off, so the wait box is disabled then, whatever the
  // shell box holds.
  waitCommandsBox->setEnabled(viaShellBox->isEnabled() && !viaShellBox->isChecked());
}

void SettingsDialog::OnSourceChanged() {
  const TSourceInfo* info = ctx_.plugins.SourceInfo(sourceBox->currentIndex());
  // A null record leaves the button disabled; otherwise the source's HasSettings flag decides.
  sourceSettingsButton->setEnabled(info && info->HasSettings != 0);
}

// A step of 0 would never reach the next update, and 60 of a unit is no
// longer a step of that unit: the range follows the unit, and the value with it.
void SettingsDialog::OnGridUnitChanged() {
  const int unit = gridUnitBox->currentIndex();
  // ClampGridStep applied to the widest int values gives the smallest and largest step allowed for
  // the unit. setRange also moves a current value that lies outside the new range to its nearest
  // end.
  gridStepEdit->setRange(ClampGridStep(INT_MIN, unit), ClampGridStep(INT_MAX, unit));
}

void SettingsDialog::OnSourceSettings() {
  const int i = sourceBox->currentIndex();
  const TSourceInfo* info = ctx_.plugins.SourceInfo(i);
  if (info && info->HasSettings != 0) PluginCalls(ctx_.plugins).SourceSettings(i);
}

void SettingsDialog::OnOk() {
  // A fresh ProgramSettings receives the edited values, and ctx_.settings stays untouched until
  // the file has been written.
  ProgramSettings values;
  if (!ReadControls(values)) return;
  // WrittenOrTold turns the write's result into false after the failure has been reported, and the
  // dialog then stays open with the user's edits.
  if (!WrittenOrTold(ctx_.ChangeSettingsFile([&](IniFile& ini) { WriteDialogSettings(ini, values); }), this))
    return;
  // The values are applied only after the write succeeds, so the file and memory change together.
  // The autostart entry follows the value just applied.
  ApplyDialogSettings(values, ctx_.settings);
  SetAutostart(ctx_.settings.start_auto);
  accept();
}

std::vector<QSpinBox*> SettingsDialog::NumberFields() const {
  // These are the six spin boxes that ReadControls checks before any value is taken. A spin box
  // missing from this list is taken without that check.
  return {periodEdit, gridStepEdit, backDaysEdit, maxErrorsEdit, stepDaysEdit, requestDelayEdit};
}

namespace {
// Shows text as an input check and puts the user on the field to mend.
void Refuse(QTabWidget* pages, QWidget* field, const QString& text) {
  // Switches to the tab that holds the field, so the focus set after the message lands on a
  // visible control.
  for (int i = 0; i < pages->count(); ++i)
    if (pages->widget(i)->isAncestorOf(field)) pages->setCurrentIndex(i);
  ShowMessageText(pages->window(), text, MsgKind::Info);
  field->setFocus();
}
}  // namespace

bool SettingsDialog::ReadCommands(QStringList& commands) {
  commands.clear();
  // Lines are split on '\n' only. Each line is checked for '|' before it is trimmed, then kept
  // trimmed. For example, '  a.sh x \n\n|b' is refused at its third line, while '  a.sh x \n\nb'
  // gives 'a.sh x' and 'b'.
  for (const QString& line : commandsEdit->toPlainText().split('\n')) {
    // "|" ends a command in the file: it would split this one in two.
    if (line.contains('|')) {
      Refuse(pages, commandsEdit, "Команда не может содержать символ \"|\":\n" + line);
      return false;
    }
    // An empty line would come back as no command at the next start.
    if (!line.trimmed().isEmpty()) commands.append(line.trimmed());
  }
  return true;
}

bool SettingsDialog::ReadControls(ProgramSettings& v) {
  // hasAcceptableInput is false when the typed text is not an integer within the field's range.
  // The first such field, in NumberFields order, is the one reported.
  for (QSpinBox* f : NumberFields()) {
    if (!f->hasAcceptableInput()) {
      Refuse(pages, f, QString("Введите целое число от %1 до %2.").arg(f->minimum()).arg(f->maximum()));
      return false;
    }
  }
  // The number checks come first, then the commands, and every take only after both. A refusal
  // therefore returns before the bindings write anything, and OnOk leaves the file and
  // ctx_.settings unchanged.
  if (!ReadCommands(v.auto_run_cmd)) return false;
  for (const KeyBinding& b : bindings_) b.take(v);
  return true;
}
