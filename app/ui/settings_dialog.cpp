#include "dialog_support.h"
#include "status_line.h"
#include "settings_dialog.h"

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

#include "plugin_calls.h"
#include "plugin_host.h"
#include "user_commands.h"
#include "ini_file.h"
#include "messages.h"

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

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Настройки программы");
  auto* outer = new QVBoxLayout(this);
  PageControl1 = new QTabWidget;
  PageControl1->addTab(CreateMainPage(), "Основные");
  PageControl1->addTab(CreateDownloadPage(), "Загрузка данных/Редактор");
  PageControl1->addTab(CreateAutomationPage(), "Автоматизация");
  outer->addWidget(PageControl1);

  auto* bottom = new QHBoxLayout;
  QLabel* note = TextLabel("Изменение некоторых параметров требует перезагрузки программы");
  note->setEnabled(false);  // greyed
  note->setWordWrap(true);
  OKBtn = new QPushButton("OK");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Отмена");
  bottom->addWidget(note, 1);
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  outer->addLayout(bottom);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  const PluginHost& host = Plugins();
  for (int i = 0; i < host.SourceCount(); ++i) {
    const char* name = host.SourceInfo(i)->Name;  // a copy: the record is packed
    ComboBox2->addItem(QString::fromUtf8(name));
  }
  if (ComboBox2->count() > 0) ComboBox2->setCurrentIndex(0);
  ComboBox2Change();
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
}

QWidget* SettingsDialog::CreateMainPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* sources = new QGroupBox("Источники данных");
  auto* row = new QHBoxLayout(sources);
  ComboBox2 = new QComboBox;
  Button2 = new QPushButton("Настройка");
  row->addWidget(ComboBox2, 1);
  row->addWidget(Button2);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  v->addWidget(sources);
  v->addWidget(CreateAutoUpdateGroup());

  auto* lang = new QHBoxLayout;
  ComboBox4 = new QComboBox;
  ComboBox4->addItems({"Russian", "English"});
  lang->addWidget(TextLabel("Language:"));
  lang->addWidget(ComboBox4);
  lang->addStretch(1);
  v->addLayout(lang);
  CheckBox4 = new QCheckBox("Запуск вместе с Windows");
  CheckBox3 = new QCheckBox("Сворачивать в трей");
  v->addWidget(CheckBox4);
  v->addWidget(CheckBox3);
  v->addStretch(1);
  return page;
}

QWidget* SettingsDialog::CreateAutoUpdateGroup() {
  auto* group = new QGroupBox;
  auto* grid = new QGridLayout(group);
  CheckBox1 = new QCheckBox("Автоматическое обновление списков");
  RadioButton1 = new QRadioButton("Периодически");
  RadioButton2 = new QRadioButton("По времени");
  PeriodLabel = TextLabel("Раз в:");
  Edit1 = NumberField(1, INT_MAX);
  PeriodUnitLabel = TextLabel("сек.");
  EveryLabel = TextLabel("Каждые");
  Edit8 = NumberField(1, 59);
  ComboBox3 = new QComboBox;
  ComboBox3->addItems({"секунд", "минут", "часов"});
  FromLabel = TextLabel("С");
  DateTimePicker1 = new QTimeEdit;
  DateTimePicker1->setDisplayFormat("HH:mm");
  ToLabel = TextLabel("До");
  DateTimePicker2 = new QTimeEdit;
  DateTimePicker2->setDisplayFormat("HH:mm");

  grid->addWidget(CheckBox1, 0, 0, 1, 5);
  grid->addWidget(RadioButton1, 1, 0);
  grid->addWidget(PeriodLabel, 1, 1, Qt::AlignRight);
  grid->addWidget(Edit1, 1, 2);
  grid->addWidget(PeriodUnitLabel, 1, 3);
  grid->addWidget(RadioButton2, 2, 0);
  grid->addWidget(EveryLabel, 2, 1, Qt::AlignRight);
  grid->addWidget(Edit8, 2, 2);
  grid->addWidget(ComboBox3, 2, 3);
  auto* window = new QHBoxLayout;
  window->addWidget(FromLabel);
  window->addWidget(DateTimePicker1);
  window->addWidget(ToLabel);
  window->addWidget(DateTimePicker2);
  window->addStretch(1);
  grid->addLayout(window, 3, 1, 1, 4);
  grid->setColumnStretch(4, 1);
  for (QSpinBox* f : {Edit1, Edit8}) f->setMaximumWidth(110);

  connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
  connect(RadioButton1, &QRadioButton::toggled, this, [this] { RadioButton1Click(); });
  connect(RadioButton2, &QRadioButton::toggled, this, [this] { RadioButton1Click(); });
  connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this] { ComboBox3Change(); });
  return group;
}

QWidget* SettingsDialog::CreateDownloadPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  CheckBox8 = new QCheckBox("Последовательное обновление списков (в один поток)");
  v->addWidget(CheckBox8);
  auto* grid = new QGridLayout;
  Edit5 = NumberField(0, 100);
  Edit2 = NumberField(0, 100);
  Edit3 = NumberField(0, 32767);
  Edit4 = NumberField(0, 100);
  const struct {
    const char* caption;
    QSpinBox* field;
    const char* unit;
  } rows[] = {{"Повторно обновлять загруженные данные:", Edit5, "день(ей)"},
              {"Количество повторных попыток при ошибках:", Edit2, ""},
              {"Число дней/запрос при закачке за период:", Edit3, ""},
              {"Пауза между запросами:", Edit4, "сек."}};
  int r = 0;
  for (const auto& row : rows) {
    grid->addWidget(TextLabel(row.caption), r, 0);
    grid->addWidget(row.field, r, 1);
    grid->addWidget(TextLabel(row.unit), r, 2);
    ++r;
  }
  grid->setColumnStretch(2, 1);
  v->addLayout(grid);
  CheckBox2 = new QCheckBox("Редактировать данные при помощи Microsoft Office Excel");
  v->addWidget(CheckBox2);
  QLabel* excelNote = TextLabel("Внимание: Excel ограничивает размерность таблицы в 65536 строк!");
  excelNote->setEnabled(false);
  v->addWidget(excelNote);
  v->addStretch(1);
  return page;
}

QWidget* SettingsDialog::CreateAutomationPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* group = new QGroupBox;
  auto* g = new QVBoxLayout(group);
  auto* head = new QHBoxLayout;
  CheckBox5 = new QCheckBox;  // the combo box beside it says what it switches
  ComboBox1 = new QComboBox;
  ComboBox1->addItems({"Выполнять команды  после автоматического обновления",
                       "Выполнять команды  после любого обновления"});
  head->addWidget(CheckBox5);
  head->addWidget(ComboBox1, 1);
  g->addLayout(head);
  Memo3 = new QPlainTextEdit;
  Memo3->setLineWrapMode(QPlainTextEdit::NoWrap);
  g->addWidget(Memo3, 1);
  CheckBox7 = new QCheckBox("Запустить с помощью проводника");
  CheckBox6 = new QCheckBox("Дождаться завершения");
  g->addWidget(CheckBox7);
  g->addWidget(CheckBox6);
  v->addWidget(group);
  connect(CheckBox5, &QCheckBox::toggled, this, [this] { CheckBox5Click(); });
  connect(CheckBox7, &QCheckBox::toggled, this, [this] { CheckBox7Click(); });
  return page;
}

void SettingsDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void SettingsDialog::FormShow() {
  const ProgramSettings& s = Settings;
  CheckBox1->setChecked(s.auto_update);
  (s.auto_update_seq != 0 ? RadioButton2 : RadioButton1)->setChecked(true);
  Edit1->setValue(s.auto_update_period);
  ComboBox3->setCurrentIndex(std::clamp(s.auto_update_time_int, 0, 2));
  ComboBox3Change();
  Edit8->setValue(s.auto_update_time);
  DateTimePicker1->setTime(TimeOfDay(s.auto_update_time_range1));
  DateTimePicker2->setTime(TimeOfDay(s.auto_update_time_range2));
  ComboBox4->setCurrentIndex(s.app_lang == 1 ? 1 : 0);
  CheckBox4->setChecked(s.start_auto);
  CheckBox3->setChecked(s.hide_in_tray);
  CheckBox8->setChecked(s.serial_get);
  Edit5->setValue(s.update_back_day);
  Edit2->setValue(s.max_down_err);
  Edit3->setValue(s.down_step_day);
  Edit4->setValue(s.request_delay);
  CheckBox2->setChecked(s.edit_xl);
  CheckBox5->setChecked(s.auto_run);
  ComboBox1->setCurrentIndex(s.auto_run_after == 1 ? 1 : 0);
  Memo3->setPlainText(s.auto_run_cmd.join('\n'));
  CheckBox7->setChecked(s.auto_run_shell);
  CheckBox6->setChecked(s.auto_run_wite);
  CheckBox1Click();
  CheckBox5Click();
  ComboBox2Change();
}

void SettingsDialog::CheckBox1Click() {
  const bool on = CheckBox1->isChecked();
  SetEnabled({RadioButton1, RadioButton2}, on);
  RadioButton1Click();
}

void SettingsDialog::RadioButton1Click() {
  // Without the automatic update neither mode's controls are usable.
  const bool on = CheckBox1->isChecked();
  const bool periodic = RadioButton1->isChecked();
  SetEnabled({Edit1, PeriodLabel, PeriodUnitLabel}, on && periodic);
  SetEnabled({Edit8, ComboBox3, DateTimePicker1, DateTimePicker2, FromLabel, ToLabel, EveryLabel},
             on && !periodic);
}

void SettingsDialog::CheckBox5Click() {
  SetEnabled({ComboBox1, Memo3, CheckBox7}, CheckBox5->isChecked());
  CheckBox7Click();
}

// Waiting applies only to started processes, never to the desktop's "open".
void SettingsDialog::CheckBox7Click() {
  CheckBox6->setEnabled(CheckBox7->isEnabled() && !CheckBox7->isChecked());
}

void SettingsDialog::ComboBox2Change() {
  const TSourceInfo* info = Plugins().SourceInfo(ComboBox2->currentIndex());
  Button2->setEnabled(info && info->HasSettings != 0);
}

// A step of 0 would never reach the next update, and 60 of a unit is no
// longer a step of that unit: the range follows the unit, and the value with it.
void SettingsDialog::ComboBox3Change() {
  const int unit = ComboBox3->currentIndex();
  Edit8->setRange(ClampGridStep(INT_MIN, unit), ClampGridStep(INT_MAX, unit));
}

void SettingsDialog::Button2Click() {
  const int i = ComboBox2->currentIndex();
  const TSourceInfo* info = Plugins().SourceInfo(i);
  if (info && info->HasSettings != 0) PluginCalls(Plugins()).SourceSettings(i);
}

void SettingsDialog::OKBtnClick() {
  ProgramSettings values;
  if (!ReadControls(values)) return;
  IniFile ini = OpenSettingsFile();
  WriteDialogSettings(ini, values);
  if (!SaveSettingsFile(ini, this)) return;
  ApplyDialogSettings(values, Settings);
  SetAutostart(Settings.start_auto);
  accept();
}

std::vector<QSpinBox*> SettingsDialog::NumberFields() const {
  return {Edit1, Edit8, Edit5, Edit2, Edit3, Edit4};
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
  for (const QString& line : Memo3->toPlainText().split('\n')) {
    // "|" ends a command in the file: it would split this one in two.
    if (line.contains('|')) {
      Refuse(PageControl1, Memo3, "Команда не может содержать символ \"|\":\n" + line);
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
      Refuse(PageControl1, f,
             QString("Введите целое число от %1 до %2.").arg(f->minimum()).arg(f->maximum()));
      return false;
    }
  }
  if (!ReadCommands(v.auto_run_cmd)) return false;
  v.app_lang = ComboBox4->currentIndex();
  v.hide_in_tray = CheckBox3->isChecked();
  v.start_auto = CheckBox4->isChecked();
  v.auto_update = CheckBox1->isChecked();
  v.auto_update_seq = RadioButton2->isChecked() ? 1 : 0;
  v.auto_update_period = Edit1->value();
  v.auto_update_time = Edit8->value();
  v.auto_update_time_int = ComboBox3->currentIndex();
  v.auto_update_time_range1 = FromTimeOfDay(DateTimePicker1->time());
  v.auto_update_time_range2 = FromTimeOfDay(DateTimePicker2->time());
  v.auto_run = CheckBox5->isChecked();
  v.auto_run_after = ComboBox1->currentIndex();
  v.auto_run_shell = CheckBox7->isChecked();
  v.auto_run_wite = CheckBox6->isChecked();
  v.serial_get = CheckBox8->isChecked();
  v.update_back_day = Edit5->value();
  v.max_down_err = Edit2->value();
  v.down_step_day = Edit3->value();
  v.request_delay = Edit4->value();
  v.edit_xl = CheckBox2->isChecked();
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
