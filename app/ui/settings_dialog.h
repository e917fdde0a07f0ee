// The program settings dialog: every [main] setting but the window place and
// the list names, on three pages, plus the settings of a source plug-in.
//
// Nothing is applied until every field holds a valid value and "mb.ini" has
// been written: OK either changes the file and the settings in memory together
// or neither,
// and Cancel leaves both as they were.
#ifndef MIRABAR_APP_UI_SETTINGS_DIALOG_H
#define MIRABAR_APP_UI_SETTINGS_DIALOG_H

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/engine/settings.h"

struct AppContext;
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
  // The source plug-ins must be bound: their names fill sourceBox.
  explicit SettingsDialog(AppContext& ctx, QWidget* parent = nullptr);

  // Fills every control from the settings in memory (not from the file), then applies the
  // enabling rules.
  void LoadFromSettings();
  void OnAutoUpdateToggled();    // automatic update on or off
  void OnScheduleModeChanged();  // periodic or time window (both radio buttons)
  void OnRunCommandsToggled();   // user commands on or off
  void OnViaShellToggled();      // commands through the desktop's "open" action
  void OnSourceChanged();        // the chosen source plug-in
  void OnGridUnitChanged();      // the unit of the grid step: its range follows
  void OnSourceSettings();       // the chosen source plug-in's own settings
  // Checks every field, writes "mb.ini", then updates the settings in memory and the
  // autostart entry and closes with OK. A field that is not valid, or a file
  // that cannot be written, is reported and the dialog stays open with the
  // user's edits; nothing has changed then.
  void OnOk();

  QTabWidget* pages;
  // "Основные"
  QComboBox* sourceBox;  // source plug-ins in table order
  QPushButton* sourceSettingsButton;
  QCheckBox* autoUpdateBox;        // auto_update
  QRadioButton* periodicButton;    // periodic
  QRadioButton* timeWindowButton;  // time window
  QLabel* PeriodLabel;             // "Раз в:"
  QSpinBox* periodEdit;            // auto_update_period, seconds
  QLabel* PeriodUnitLabel;         // "сек."
  QLabel* EveryLabel;              // "Каждые"
  QSpinBox* gridStepEdit;          // auto_update_time (with its arrows, the up-down)
  QComboBox* gridUnitBox;          // auto_update_time_int
  QLabel* FromLabel;               // "С"
  QTimeEdit* windowStartEdit;      // auto_update_time_range1
  QLabel* ToLabel;                 // "До"
  QTimeEdit* windowEndEdit;        // auto_update_time_range2
  QComboBox* languageBox;          // app_lang
  QCheckBox* startWithSessionBox;  // start_auto
  QCheckBox* hideInTrayBox;        // hide_in_tray
  // "Загрузка данных/Редактор"
  QCheckBox* serialBox;        // serial_get
  QSpinBox* backDaysEdit;      // update_back_day
  QSpinBox* maxErrorsEdit;     // max_down_err
  QSpinBox* stepDaysEdit;      // down_step_day
  QSpinBox* requestDelayEdit;  // request_delay
  QCheckBox* spreadsheetBox;   // edit_xl
  // "Автоматизация"
  QCheckBox* runCommandsBox;     // auto_run
  QComboBox* runAfterBox;        // auto_run_after
  QPlainTextEdit* commandsEdit;  // auto_run_cmd, one command per line
  QCheckBox* viaShellBox;        // auto_run_shell
  QCheckBox* waitCommandsBox;    // auto_run_wite
  QPushButton* okButton;
  QPushButton* cancelButton;

  // A control bound to its key of [main] (main_key): how it shows the value
  // in memory and how it gives the edited value back.
  struct KeyBinding {
    std::function<void(const ProgramSettings&)> show;
    std::function<void(ProgramSettings&)> take;
  };

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AppContext& ctx_;
  QWidget* CreateMainPage();
  QWidget* CreateAutoUpdateGroup();
  QWidget* CreateDownloadPage();
  QWidget* CreateAutomationPage();
  // The values of the controls; false (after telling the user and putting the
  // focus on the field) when one of them is not valid.
  bool ReadControls(ProgramSettings& values);
  bool ReadCommands(QStringList& commands);
  std::vector<QSpinBox*> NumberFields() const;
  void BindKeys();
  std::vector<KeyBinding> bindings_;
};

#endif
