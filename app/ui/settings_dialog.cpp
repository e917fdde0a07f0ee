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
  const long secs = std::lround((t - std::floor(t)) * 86400.0) % 86400;
  return QTime(0, 0).addSecs(secs / 60 * 60);
}

TDateTime FromTimeOfDay(QTime t) { return (t.hour() * 60 + t.minute()) / 1440.0; }

QSpinBox* NumberField(int min, int max) {
  auto* f = new QSpinBox;
  f->setRange(min, max);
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

  const PluginHost& host = ctx_.plugins;
  for (int i = 0; i < host.SourceCount(); ++i) {
    const char* name = host.SourceInfo(i)->Name;  // a copy: the record is packed
    sourceBox->addItem(QString::fromUtf8(name));
  }
  if (sourceBox->count() > 0) sourceBox->setCurrentIndex(0);
  OnSourceChanged();
  connect(sourceBox, &QComboBox::currentIndexChanged, this, [this] { OnSourceChanged(); });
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
  periodEdit = NumberField(1, INT_MAX);
  PeriodUnitLabel = TextLabel("сек.");
  EveryLabel = TextLabel("Каждые");
  gridStepEdit = NumberField(1, 59);
  gridUnitBox = new QComboBox;
  gridUnitBox->addItems({"секунд", "минут", "часов"});
  FromLabel = TextLabel("С");
  windowStartEdit = new QTimeEdit;
  windowStartEdit->setDisplayFormat("HH:mm");
  ToLabel = TextLabel("До");
  windowEndEdit = new QTimeEdit;
  windowEndEdit->setDisplayFormat("HH:mm");
  for (QTimeEdit* e : {windowStartEdit, windowEndEdit}) SelectPartOnClick(e);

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
  backDaysEdit = NumberField(0, 100);
  maxErrorsEdit = NumberField(0, 100);
  stepDaysEdit = NumberField(0, 32767);
  requestDelayEdit = NumberField(0, 100);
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
  if (!event->spontaneous()) LoadFromSettings();
  QDialog::showEvent(event);
}

void SettingsDialog::LoadFromSettings() {
  const ProgramSettings& s = ctx_.settings;
  autoUpdateBox->setChecked(s.auto_update);
  (s.auto_update_seq != 0 ? timeWindowButton : periodicButton)->setChecked(true);
  periodEdit->setValue(s.auto_update_period);
  gridUnitBox->setCurrentIndex(std::clamp(s.auto_update_time_int, 0, 2));
  OnGridUnitChanged();
  gridStepEdit->setValue(s.auto_update_time);
  windowStartEdit->setTime(TimeOfDay(s.auto_update_time_range1));
  windowEndEdit->setTime(TimeOfDay(s.auto_update_time_range2));
  languageBox->setCurrentIndex(s.app_lang == 1 ? 1 : 0);
  startWithSessionBox->setChecked(s.start_auto);
  hideInTrayBox->setChecked(s.hide_in_tray);
  serialBox->setChecked(s.serial_get);
  backDaysEdit->setValue(s.update_back_day);
  maxErrorsEdit->setValue(s.max_down_err);
  stepDaysEdit->setValue(s.down_step_day);
  requestDelayEdit->setValue(s.request_delay);
  spreadsheetBox->setChecked(s.edit_xl);
  runCommandsBox->setChecked(s.auto_run);
  runAfterBox->setCurrentIndex(s.auto_run_after == 1 ? 1 : 0);
  commandsEdit->setPlainText(s.auto_run_cmd.join('\n'));
  viaShellBox->setChecked(s.auto_run_shell);
  waitCommandsBox->setChecked(s.auto_run_wite);
  OnAutoUpdateToggled();
  OnRunCommandsToggled();
  OnSourceChanged();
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
  SetEnabled({periodEdit, PeriodLabel, PeriodUnitLabel}, on && periodic);
  SetEnabled({gridStepEdit, gridUnitBox, windowStartEdit, windowEndEdit, FromLabel, ToLabel, EveryLabel},
             on && !periodic);
}

void SettingsDialog::OnRunCommandsToggled() {
  SetEnabled({runAfterBox, commandsEdit, viaShellBox}, runCommandsBox->isChecked());
  OnViaShellToggled();
}

// Waiting applies only to started processes, never to the desktop's "open".
void SettingsDialog::OnViaShellToggled() {
  waitCommandsBox->setEnabled(viaShellBox->isEnabled() && !viaShellBox->isChecked());
}

void SettingsDialog::OnSourceChanged() {
  const TSourceInfo* info = ctx_.plugins.SourceInfo(sourceBox->currentIndex());
  sourceSettingsButton->setEnabled(info && info->HasSettings != 0);
}

// A step of 0 would never reach the next update, and 60 of a unit is no
// longer a step of that unit: the range follows the unit, and the value with it.
void SettingsDialog::OnGridUnitChanged() {
  const int unit = gridUnitBox->currentIndex();
  gridStepEdit->setRange(ClampGridStep(INT_MIN, unit), ClampGridStep(INT_MAX, unit));
}

void SettingsDialog::OnSourceSettings() {
  const int i = sourceBox->currentIndex();
  const TSourceInfo* info = ctx_.plugins.SourceInfo(i);
  if (info && info->HasSettings != 0) PluginCalls(ctx_.plugins).SourceSettings(i);
}

void SettingsDialog::OnOk() {
  ProgramSettings values;
  if (!ReadControls(values)) return;
  IniFile ini = ctx_.OpenSettingsFile();
  WriteDialogSettings(ini, values);
  if (!SaveSettingsFile(ini, this)) return;
  ApplyDialogSettings(values, ctx_.settings);
  SetAutostart(ctx_.settings.start_auto);
  accept();
}

std::vector<QSpinBox*> SettingsDialog::NumberFields() const {
  return {periodEdit, gridStepEdit, backDaysEdit, maxErrorsEdit, stepDaysEdit, requestDelayEdit};
}

namespace {
// Shows text as an input check and puts the user on the field to mend.
void Refuse(QTabWidget* pages, QWidget* field, const QString& text) {
  for (int i = 0; i < pages->count(); ++i)
    if (pages->widget(i)->isAncestorOf(field)) pages->setCurrentIndex(i);
  ShowMessageText(pages->window(), text, MsgKind::Info);
  field->setFocus();
}
}  // namespace

bool SettingsDialog::ReadCommands(QStringList& commands) {
  commands.clear();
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
  for (QSpinBox* f : NumberFields()) {
    if (!f->hasAcceptableInput()) {
      Refuse(pages, f, QString("Введите целое число от %1 до %2.").arg(f->minimum()).arg(f->maximum()));
      return false;
    }
  }
  if (!ReadCommands(v.auto_run_cmd)) return false;
  v.app_lang = languageBox->currentIndex();
  v.hide_in_tray = hideInTrayBox->isChecked();
  v.start_auto = startWithSessionBox->isChecked();
  v.auto_update = autoUpdateBox->isChecked();
  v.auto_update_seq = timeWindowButton->isChecked() ? 1 : 0;
  v.auto_update_period = periodEdit->value();
  v.auto_update_time = gridStepEdit->value();
  v.auto_update_time_int = gridUnitBox->currentIndex();
  v.auto_update_time_range1 = FromTimeOfDay(windowStartEdit->time());
  v.auto_update_time_range2 = FromTimeOfDay(windowEndEdit->time());
  v.auto_run = runCommandsBox->isChecked();
  v.auto_run_after = runAfterBox->currentIndex();
  v.auto_run_shell = viaShellBox->isChecked();
  v.auto_run_wite = waitCommandsBox->isChecked();
  v.serial_get = serialBox->isChecked();
  v.update_back_day = backDaysEdit->value();
  v.max_down_err = maxErrorsEdit->value();
  v.down_step_day = stepDaysEdit->value();
  v.request_delay = requestDelayEdit->value();
  v.edit_xl = spreadsheetBox->isChecked();
  return true;
}

void WriteDialogSettings(IniFile& ini, const ProgramSettings& v) {
  ini.WriteInteger(kMain, "app_lang", v.app_lang);
  ini.WriteBool(kMain, "hide_in_tray", v.hide_in_tray);
  ini.WriteBool(kMain, "start_auto", v.start_auto);
  ini.WriteBool(kMain, "auto_update", v.auto_update);
  ini.WriteBool(kMain, "auto_update_seq", v.auto_update_seq != 0);
  ini.WriteInteger(kMain, "auto_update_period", v.auto_update_period);
  ini.WriteInteger(kMain, "auto_update_time", v.auto_update_time);
  ini.WriteInteger(kMain, "auto_update_time_int", v.auto_update_time_int);
  ini.WriteString(kMain, "auto_update_time_range1", TimeToText(v.auto_update_time_range1));
  ini.WriteString(kMain, "auto_update_time_range2", TimeToText(v.auto_update_time_range2));
  ini.WriteBool(kMain, "auto_run", v.auto_run);
  ini.WriteInteger(kMain, "auto_run_after", v.auto_run_after);
  ini.WriteBool(kMain, "auto_run_shell", v.auto_run_shell);
  ini.WriteBool(kMain, "auto_run_wite", v.auto_run_wite);
  ini.WriteString(kMain, "auto_run_cmd", CommandsToText(v.auto_run_cmd));
  ini.WriteBool(kMain, "serial_get", v.serial_get);
  ini.WriteInteger(kMain, "update_back_day", v.update_back_day);
  ini.WriteInteger(kMain, "max_down_err", v.max_down_err);
  ini.WriteInteger(kMain, "down_step_day", v.down_step_day);
  ini.WriteInteger(kMain, "request_delay", v.request_delay);
  ini.WriteBool(kMain, "edit_xl", v.edit_xl);
}

void ApplyDialogSettings(const ProgramSettings& from, ProgramSettings& to) {
  to.app_lang = from.app_lang;
  to.hide_in_tray = from.hide_in_tray;
  to.start_auto = from.start_auto;
  to.auto_update = from.auto_update;
  to.auto_update_seq = from.auto_update_seq;
  to.auto_update_period = from.auto_update_period;
  to.auto_update_time = from.auto_update_time;
  to.auto_update_time_int = from.auto_update_time_int;
  to.auto_update_time_range1 = from.auto_update_time_range1;
  to.auto_update_time_range2 = from.auto_update_time_range2;
  to.auto_run = from.auto_run;
  to.auto_run_after = from.auto_run_after;
  to.auto_run_shell = from.auto_run_shell;
  to.auto_run_wite = from.auto_run_wite;
  to.auto_run_cmd = from.auto_run_cmd;
  to.serial_get = from.serial_get;
  to.update_back_day = from.update_back_day.load();
  to.max_down_err = from.max_down_err.load();
  to.down_step_day = from.down_step_day.load();
  to.request_delay = from.request_delay.load();
  to.edit_xl = from.edit_xl;
}
