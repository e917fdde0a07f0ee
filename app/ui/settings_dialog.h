// The program settings dialog: every [main] setting but the window place and
// the list names, on three pages, plus the settings of a source plug-in.
//
// Nothing is applied until every field holds a valid value and "mb.ini" has
// been written: OK either changes the file and `Settings` together or neither,
// and Cancel leaves both as they were.
#ifndef MIRABAR_APP_UI_SETTINGS_DIALOG_H
#define MIRABAR_APP_UI_SETTINGS_DIALOG_H

#include <QDialog>
#include <QStringList>
#include <vector>

#include "settings.h"

class IniFile;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QShowEvent;

class SettingsDialog : public QDialog {
 public:
  // The source plug-ins must be bound: their names fill ComboBox2.
  explicit SettingsDialog(QWidget* parent = nullptr);

  // Fills every control from `Settings` (not from the file), then applies the
  // enabling rules.
  void FormShow();
  void CheckBox1Click();     // automatic update on or off
  void RadioButton1Click();  // periodic or time window (both radio buttons)
  void CheckBox5Click();     // user commands on or off
  void CheckBox7Click();     // commands through the desktop's "open" action
  void ComboBox2Change();    // the chosen source plug-in
  void ComboBox3Change();    // the unit of the grid step: its range follows
  void Button2Click();       // the chosen source plug-in's own settings
  // Checks every field, writes "mb.ini", then updates `Settings` and the
  // autostart entry and closes with OK. A field that is not valid, or a file
  // that cannot be written, is reported and the dialog stays open with the
  // user's edits; nothing has changed then.
  void OKBtnClick();

  QTabWidget* PageControl1;
  // "Основные"
  QComboBox* ComboBox2;  // source plug-ins in table order
  QPushButton* Button2;
  QCheckBox* CheckBox1;  // auto_update
  QRadioButton* RadioButton1;  // periodic
  QRadioButton* RadioButton2;  // time window
  QLabel* PeriodLabel;         // "Раз в:"
  QSpinBox* Edit1;             // auto_update_period, seconds
  QLabel* PeriodUnitLabel;     // "сек."
  QLabel* EveryLabel;          // "Каждые"
  QSpinBox* Edit8;             // auto_update_time (with its arrows, the up-down)
  QComboBox* ComboBox3;        // auto_update_time_int
  QLabel* FromLabel;           // "С"
  QTimeEdit* DateTimePicker1;  // auto_update_time_range1
  QLabel* ToLabel;             // "До"
  QTimeEdit* DateTimePicker2;  // auto_update_time_range2
  QComboBox* ComboBox4;        // app_lang
  QCheckBox* CheckBox4;        // start_auto
  QCheckBox* CheckBox3;        // hide_in_tray
  // "Загрузка данных/Редактор"
  QCheckBox* CheckBox8;  // serial_get
  QSpinBox* Edit5;       // update_back_day
  QSpinBox* Edit2;       // max_down_err
  QSpinBox* Edit3;       // down_step_day
  QSpinBox* Edit4;       // request_delay
  QCheckBox* CheckBox2;  // edit_xl
  // "Автоматизация"
  QCheckBox* CheckBox5;  // auto_run
  QComboBox* ComboBox1;  // auto_run_after
  QPlainTextEdit* Memo3;  // auto_run_cmd, one command per line
  QCheckBox* CheckBox7;  // auto_run_shell
  QCheckBox* CheckBox6;  // auto_run_wite
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* CreateMainPage();
  QWidget* CreateAutoUpdateGroup();
  QWidget* CreateDownloadPage();
  QWidget* CreateAutomationPage();
  // The values of the controls; false (after telling the user and putting the
  // focus on the field) when one of them is not valid.
  bool ReadControls(ProgramSettings& values);
  bool ReadCommands(QStringList& commands);
  std::vector<QSpinBox*> NumberFields() const;
};

// The keys of the dialog written to [main] of ini: booleans as "1"/"0",
// auto_update_seq as a boolean (1 for the time window), the window bounds as
// time texts, the commands each followed by "|".
void WriteDialogSettings(IniFile& ini, const ProgramSettings& values);
// The dialog's fields of from, copied into to (not the window place).
void ApplyDialogSettings(const ProgramSettings& from, ProgramSettings& to);

#endif
