// The program settings dialog, driven through its handlers, with test source
// plug-ins; and the main window's settings and about buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/engine/app_context.h"
#include "app/engine/plugin_host.h"
#include "app/engine/settings.h"
#include "app/ui/about_box.h"
#include "app/ui/list_tree.h"
#include "app/ui/main_window.h"
#include "app/ui/settings_dialog.h"
#include "app/ui/tool_launcher.h"
#include "app/ui/update_control.h"
#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "plugin_api/date_helpers.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Every dialog key away from its default.
const char* kFixture =
    "[main]\n"
    "app_lang=1\nhide_in_tray=1\nstart_auto=0\nauto_update=1\nauto_update_seq=1\n"
    "auto_update_period=120\nauto_update_time=15\nauto_update_time_int=0\n"
    "auto_update_time_range1=09:15:00\nauto_update_time_range2=18:45:00\n"
    "auto_run=1\nauto_run_after=1\nauto_run_shell=1\nauto_run_wite=1\n"
    "auto_run_cmd=first a|second b|\nserial_get=0\nupdate_back_day=4\nmax_down_err=7\n"
    "down_step_day=250\nrequest_delay=9\nedit_xl=1\nwin_pos_x=33\nlists=One\n"
    "[One]\ndir=/data/one\ntikers=A,B\n";

// The program folder of the source plug-ins, bound once for the whole test
// program (the host keeps its modules to the end): "Plain" has no settings,
// "Tuned" logs its scSettings calls to fake.log.
const std::string& PluginFolder() {
  // Static, so the folder lives until the program ends, as long as the host keeps the plug-ins
  // loaded from it.
  static TempDir dir;
  // A function-local static initialised by a lambda runs once, so the copies are made only on the
  // first call.
  static bool bound = [] {
    // Copies a built test plug-in under a new stem, and writes a .name file beside it holding the
    // display name and a newline.
    auto install = [](const char* plugin, const std::string& stem, const char* name) {
      fs::copy_file(std::string(MB_TEST_PLUGIN_DIR) + "/" + plugin + ".so", dir.file(stem + ".so"));
      WriteFileBytes(dir.file(stem + ".name"), std::string(name) + "\n");
    };
    install("fake_source", "s1_plain", "Plain");
    install("fake_settings", "s2_tuned", "Tuned");
    return true;
  }();
  (void)bound;
  return dir.path();
}

// Settings as the dialog's keys would store them: equal texts, equal settings.
std::string Snapshot(const ProgramSettings& s) {
  // Writes only the dialog's keys into an in-memory ini and returns its text, so two settings
  // compare equal exactly when those keys match.
  IniFile ini;
  WriteDialogSettings(ini, s);
  return ini.text();
}

// Parses the text into settings, then reads app_lang through its own key, the same way the test at
// the OK check reads it back from the file.
void LoadSettings(const std::string& text, ProgramSettings& settings) {
  IniFile ini;
  ini.setText(text);
  ReadProgramSettings(ini, settings);
  settings.app_lang = ReadKey(ini, main_key::kAppLang);
}

// Each test gets a temporary program folder, the two source plug-ins and kFixture both as the file
// and as the settings in memory.
class SettingsDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.plugins.LoadSourcePlugins(PluginFolder());
    ctx.SetProgramDir(dir.path());
    // Pointing XDG_CONFIG_HOME into the temporary folder puts the autostart entry under
    // dir/config/autostart, where AutostartEntryExists looks.
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    // Every message is recorded and answered with OK, so no message box blocks a test.
    SetMessageHook([this](const QString& text, MsgKind kind) {
      messages.push_back({text, kind});
      return int(MsgOk);
    });
    // File and memory start equal, so a test that changes one of them shows which of the two the
    // dialog reads.
    WriteFileBytes(ctx.settingsPath, kFixture);
    LoadSettings(kFixture, ctx.settings);
  }
  void TearDown() override {
    // Both the hook and the environment variable are reset, so neither outlives the test.
    SetMessageHook({});
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string Main(const std::string& key) {
    // Reads the file anew on each call. "<missing>" tells an absent key apart from an empty value,
    // which an empty command list stores.
    return IniFile(ctx.settingsPath).ReadString("main", key, "<missing>");
  }
  bool AutostartEntryExists() { return fs::exists(dir.file("config/autostart/mirabar.desktop")); }

  struct Message {
    QString text;
    MsgKind kind;
  };
  TempDir dir;
  AppContext ctx;
  std::vector<Message> messages;
};

// Moves every control away from the fixture's value.
void ChangeEverything(SettingsDialog& d) {
  d.languageBox->setCurrentIndex(0);
  d.hideInTrayBox->setChecked(false);
  d.startWithSessionBox->setChecked(true);
  d.autoUpdateBox->setChecked(false);
  d.periodicButton->setChecked(true);
  d.periodEdit->setValue(600);
  // The unit is set before the step, because the step's range follows the unit: hours allow at
  // most 23.
  d.gridUnitBox->setCurrentIndex(2);
  d.gridStepEdit->setValue(3);
  d.windowStartEdit->setTime(QTime(7, 5));
  d.windowEndEdit->setTime(QTime(23, 50));
  d.runCommandsBox->setChecked(false);
  d.runAfterBox->setCurrentIndex(0);
  d.viaShellBox->setChecked(false);
  d.waitCommandsBox->setChecked(false);
  d.commandsEdit->setPlainText("x\n\ny z");
  d.serialBox->setChecked(true);
  d.backDaysEdit->setValue(10);
  d.maxErrorsEdit->setValue(0);
  // 32767 is the top of the step-days range; 40000 is refused further down.
  d.stepDaysEdit->setValue(32767);
  d.requestDelayEdit->setValue(100);
  d.spreadsheetBox->setChecked(false);
}

TEST_F(SettingsDlgTest, FormShowFillsEveryControlFromSettingsNotFromTheFile) {
  // The file says 999 but the settings say 120. The dialog shows 120, so it fills itself from
  // ctx.settings.
  WriteFileBytes(ctx.settingsPath, "[main]\nauto_update_period=999\n");
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  EXPECT_EQ(d.languageBox->currentIndex(), 1);
  EXPECT_TRUE(d.hideInTrayBox->isChecked());
  EXPECT_FALSE(d.startWithSessionBox->isChecked());
  EXPECT_TRUE(d.autoUpdateBox->isChecked());
  // auto_update_seq=1 selects the time-window mode.
  EXPECT_TRUE(d.timeWindowButton->isChecked());
  EXPECT_FALSE(d.periodicButton->isChecked());
  EXPECT_EQ(d.periodEdit->value(), 120);
  // auto_update_time_int=0 selects unit index 0, and auto_update_time=15 gives the step.
  EXPECT_EQ(d.gridUnitBox->currentIndex(), 0);
  EXPECT_EQ(d.gridStepEdit->value(), 15);
  EXPECT_EQ(d.windowStartEdit->time(), QTime(9, 15));
  EXPECT_EQ(d.windowEndEdit->time(), QTime(18, 45));
  EXPECT_EQ(d.windowStartEdit->displayFormat(), QString("HH:mm"));
  EXPECT_TRUE(d.runCommandsBox->isChecked());
  EXPECT_EQ(d.runAfterBox->currentIndex(), 1);
  // The stored "first a|second b|" is split on '|', the empty piece after the last separator is
  // dropped, and the rest is shown one command per line.
  EXPECT_EQ(d.commandsEdit->toPlainText(), QString("first a\nsecond b"));
  EXPECT_TRUE(d.viaShellBox->isChecked());
  EXPECT_TRUE(d.waitCommandsBox->isChecked());
  EXPECT_FALSE(d.serialBox->isChecked());
  EXPECT_EQ(d.backDaysEdit->value(), 4);
  EXPECT_EQ(d.maxErrorsEdit->value(), 7);
  EXPECT_EQ(d.stepDaysEdit->value(), 250);
  EXPECT_EQ(d.requestDelayEdit->value(), 9);
  EXPECT_TRUE(d.spreadsheetBox->isChecked());
  // The texts of the pages and of the combo boxes, as the program has them.
  ASSERT_EQ(d.pages->count(), 3);
  EXPECT_EQ(d.pages->tabText(1), QString("Загрузка данных/Редактор"));
  EXPECT_EQ(d.runAfterBox->itemText(0), QString("Выполнять команды  после автоматического обновления"));
  EXPECT_EQ(d.gridUnitBox->itemText(2), QString("часов"));
  EXPECT_EQ(d.windowTitle(), QString("Настройки программы"));
}

// What the check boxes do on Linux, in words of Linux; and typed times.
TEST_F(SettingsDlgTest, CaptionsSpeakOfTheDesktopAndTimesTakeTypedDigits) {
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  EXPECT_EQ(d.startWithSessionBox->text(), QString("Запуск при входе в систему"));
  EXPECT_EQ(d.viaShellBox->text(), QString("Запустить через оболочку рабочего стола"));
  // No caption may speak in the terms of another desktop.
  for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
    EXPECT_FALSE(b->text().contains("Windows") || b->text().contains("проводник")) << b->text().toStdString();

  // Key clicks reach only an active window; qWaitForWindowActive fails the test if it never
  // becomes active.
  d.show();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  auto* line = d.windowEndEdit->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  d.windowEndEdit->setFocus();
  // A click near the right end of the edit puts the cursor in the minutes section, so "05"
  // replaces 45 and the hours stay 18.
  QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 4, line->height() / 2));  // the minutes
  QCoreApplication::processEvents();
  QTest::keyClicks(d.windowEndEdit, "05");
  EXPECT_EQ(d.windowEndEdit->time(), QTime(18, 5));
}

// The radios follow the check box alone. The period controls need the box and the periodic mode,
// and the window controls need the box and the time-window mode.
TEST_F(SettingsDlgTest, AutomaticUpdateEnablingRules) {
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  const struct {
    bool autoUpdate, periodic;
    bool radios, periodicControls, windowControls;
  } cases[] = {
      {false, true, false, false, false},
      {false, false, false, false, false},
      {true, true, true, true, false},
      {true, false, true, false, true},
  };
  for (const auto& c : cases) {
    // Radio buttons are auto-exclusive by default, so checking one clears the other.
    d.autoUpdateBox->setChecked(c.autoUpdate);
    (c.periodic ? d.periodicButton : d.timeWindowButton)->setChecked(true);
    const std::string at = std::to_string(c.autoUpdate) + "/" + std::to_string(c.periodic);
    EXPECT_EQ(d.periodicButton->isEnabled(), c.radios) << at;
    EXPECT_EQ(d.timeWindowButton->isEnabled(), c.radios) << at;
    for (QWidget* w : {static_cast<QWidget*>(d.periodEdit), static_cast<QWidget*>(d.PeriodLabel),
                       static_cast<QWidget*>(d.PeriodUnitLabel)})
      EXPECT_EQ(w->isEnabled(), c.periodicControls) << at;
    for (QWidget* w : {static_cast<QWidget*>(d.gridStepEdit), static_cast<QWidget*>(d.gridUnitBox),
                       static_cast<QWidget*>(d.windowStartEdit), static_cast<QWidget*>(d.windowEndEdit),
                       static_cast<QWidget*>(d.FromLabel), static_cast<QWidget*>(d.ToLabel),
                       static_cast<QWidget*>(d.EveryLabel)})
      EXPECT_EQ(w->isEnabled(), c.windowControls) << at;
  }
  // Off and on again: the chosen mode's controls come back.
  d.timeWindowButton->setChecked(true);
  // click toggles the box and sends its signals as a user's click would. After off and on, the
  // time-window controls return and the period stays disabled.
  d.autoUpdateBox->click();
  EXPECT_FALSE(d.gridStepEdit->isEnabled());
  d.autoUpdateBox->click();
  EXPECT_TRUE(d.gridStepEdit->isEnabled());
  EXPECT_FALSE(d.periodEdit->isEnabled());
}

TEST_F(SettingsDlgTest, CommandEnablingRules) {
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  // Wait is enabled only when commands run and do not go through the shell.
  const struct {
    bool autoRun, shell;
    bool group, wait;
  } cases[] = {
      {false, false, false, false},
      {false, true, false, false},
      {true, false, true, true},
      {true, true, true, false},  // the desktop's "open" is never waited for
  };
  for (const auto& c : cases) {
    d.runCommandsBox->setChecked(c.autoRun);
    d.viaShellBox->setChecked(c.shell);
    const std::string at = std::to_string(c.autoRun) + "/" + std::to_string(c.shell);
    EXPECT_EQ(d.runAfterBox->isEnabled(), c.group) << at;
    EXPECT_EQ(d.commandsEdit->isEnabled(), c.group) << at;
    EXPECT_EQ(d.viaShellBox->isEnabled(), c.group) << at;
    EXPECT_EQ(d.waitCommandsBox->isEnabled(), c.wait) << at;
  }
}

// LoadFromSettings applies the enabling rules at once, without any control being touched.
TEST_F(SettingsDlgTest, FormShowAppliesTheRulesOfTheSettings) {
  LoadSettings("[main]\nauto_update=0\nauto_run=1\nauto_run_shell=1\n", ctx.settings);
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  EXPECT_FALSE(d.periodicButton->isEnabled());
  EXPECT_FALSE(d.periodEdit->isEnabled());
  EXPECT_FALSE(d.gridStepEdit->isEnabled());
  EXPECT_TRUE(d.commandsEdit->isEnabled());
  EXPECT_FALSE(d.waitCommandsBox->isEnabled());
}

TEST_F(SettingsDlgTest, CancelAfterChangingEverythingChangesNothing) {
  const std::string fileBefore = ReadFileBytes(ctx.settingsPath);
  const std::string settingsBefore = Snapshot(ctx.settings);
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  ChangeEverything(d);
  // After Cancel, neither the file nor the settings change, no autostart entry is written and no
  // message appears.
  d.cancelButton->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(ReadFileBytes(ctx.settingsPath), fileBefore);
  EXPECT_EQ(Snapshot(ctx.settings), settingsBefore);
  EXPECT_FALSE(AutostartEntryExists());
  EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsDlgTest, OkWritesEveryKeyAndAppliesThemAtOnce) {
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  ChangeEverything(d);
  d.OnOk();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(messages.empty());
  // Each expected value follows from ChangeEverything. Unit index 2 gives auto_update_time_int=2,
  // step 3 gives auto_update_time=3, the periodic mode gives auto_update_seq=0, and "x\n\ny z"
  // gives "x|y z|".
  const struct {
    const char* key;
    const char* value;
  } stored[] = {
      {"app_lang", "0"},
      {"hide_in_tray", "0"},
      {"start_auto", "1"},
      {"auto_update", "0"},
      {"auto_update_seq", "0"},
      {"auto_update_period", "600"},
      {"auto_update_time", "3"},
      {"auto_update_time_int", "2"},
      {"auto_update_time_range1", "07:05:00"},
      {"auto_update_time_range2", "23:50:00"},
      {"auto_run", "0"},
      {"auto_run_after", "0"},
      {"auto_run_shell", "0"},
      {"auto_run_wite", "0"},
      {"auto_run_cmd", "x|y z|"},  // the empty line is dropped
      {"serial_get", "1"},
      {"update_back_day", "10"},
      {"max_down_err", "0"},
      {"down_step_day", "32767"},
      {"request_delay", "100"},
      {"edit_xl", "0"},
      {"win_pos_x", "33"},  // not the dialog's
  };
  // Compared as the file's text, key by key, so the failing key is named.
  for (const auto& s : stored) EXPECT_EQ(Main(s.key), s.value) << s.key;
  // The lists stay as they were.
  EXPECT_EQ(IniFile(ctx.settingsPath).ReadString("One", "tikers", ""), "A,B");
  // In memory the same values, as the next start would read them.
  ProgramSettings fromFile;
  // Reading the file back into fresh settings shows that memory now holds what the next start
  // would read.
  ReadProgramSettings(IniFile(ctx.settingsPath), fromFile);
  fromFile.app_lang = ReadKey(IniFile(ctx.settingsPath), main_key::kAppLang);
  EXPECT_EQ(Snapshot(ctx.settings), Snapshot(fromFile));
  EXPECT_EQ(ctx.settings.auto_run_cmd, (QStringList{"x", "y z"}));
  EXPECT_EQ(ctx.settings.request_delay, 100);
  EXPECT_EQ(ctx.settings.win_pos_x, 33);
  // Autostart follows at once.
  EXPECT_TRUE(AutostartEntryExists());
}

// Starts from defaults, with only an empty main section.
TEST_F(SettingsDlgTest, TimeWindowIsStoredAsOneAndWaitIsKeptUnderTheShell) {
  LoadSettings("[main]\n", ctx.settings);
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  d.autoUpdateBox->setChecked(true);
  d.timeWindowButton->setChecked(true);
  d.runCommandsBox->setChecked(true);
  d.waitCommandsBox->setChecked(true);
  d.viaShellBox->setChecked(true);
  // Under the shell the wait box is disabled, but its checked state is still stored as 1.
  EXPECT_FALSE(d.waitCommandsBox->isEnabled());
  d.OnOk();
  EXPECT_EQ(Main("auto_update_seq"), "1");
  EXPECT_EQ(Main("auto_run_shell"), "1");
  EXPECT_EQ(Main("auto_run_wite"), "1");
  EXPECT_EQ(ctx.settings.auto_update_seq, 1);
  EXPECT_TRUE(ctx.settings.auto_run_wite);
}

// The dialog stays open with the user's edits, and nothing has changed.
void ExpectRefusedUnchanged(const AppContext& ctx, SettingsDialog& d, const std::string& fileBefore,
                            const std::string& settingsBefore, const std::string& at) {
  // The result stays Rejected, and the file and the settings match what was captured before.
  EXPECT_EQ(d.result(), QDialog::Rejected) << at;
  EXPECT_EQ(ReadFileBytes(ctx.settingsPath), fileBefore) << at;
  EXPECT_EQ(Snapshot(ctx.settings), settingsBefore) << at;
}

TEST_F(SettingsDlgTest, NumberThatIsNotValidIsRefusedBeforeAnythingChanges) {
  const std::string fileBefore = ReadFileBytes(ctx.settingsPath);
  const std::string settingsBefore = Snapshot(ctx.settings);
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  ChangeEverything(d);  // edits elsewhere must not leak through either
  // Unit index 1 caps the grid step at 59, so "60" is out of range.
  d.gridUnitBox->setCurrentIndex(1);
  const struct {
    const char* name;
    QSpinBox* field;
    const char* text;
    const char* message;
  } cases[] = {
      {"Edit1", d.periodEdit, "", "Введите целое число от 1 до 2147483647."},
      {"Edit1", d.periodEdit, "0", "Введите целое число от 1 до 2147483647."},
      {"Edit8", d.gridStepEdit, "60", "Введите целое число от 1 до 59."},
      {"Edit8", d.gridStepEdit, "", "Введите целое число от 1 до 59."},
      {"Edit5", d.backDaysEdit, "", "Введите целое число от 0 до 100."},
      {"Edit2", d.maxErrorsEdit, "-", "Введите целое число от 0 до 100."},
      {"Edit3", d.stepDaysEdit, "40000", "Введите целое число от 0 до 32767."},
      {"Edit4", d.requestDelayEdit, "", "Введите целое число от 0 до 100."},
  };
  for (const auto& c : cases) {
    // The valid value is kept so the field can be mended after its case.
    const int good = c.field->value();
    messages.clear();
    // Setting the inner line edit's text bypasses the spin box's clamping, so texts like "" or "-"
    // reach OnOk as typed.
    c.field->findChild<QLineEdit*>()->setText(c.text);
    d.OnOk();
    const std::string at = std::string(c.name) + " '" + c.text + "'";
    ASSERT_EQ(messages.size(), 1u) << at;
    EXPECT_EQ(messages[0].text, QString(c.message)) << at;
    EXPECT_EQ(messages[0].kind, MsgKind::Info) << at;
    // The dialog turns to the page holding the bad field.
    EXPECT_TRUE(d.pages->currentWidget()->isAncestorOf(c.field)) << at;
    ExpectRefusedUnchanged(ctx, d, fileBefore, settingsBefore, at);
    // Mended at once, so each case has exactly one bad field; hasAcceptableInput confirms the
    // repair.
    c.field->findChild<QLineEdit*>()->setText(QString::number(good));
    ASSERT_TRUE(c.field->hasAcceptableInput()) << at;
  }
  // No refused attempt wrote the autostart entry.
  EXPECT_FALSE(AutostartEntryExists());
  // All mended: OK goes through.
  messages.clear();
  d.OnOk();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

// '|' separates the stored commands, so a command that contains it could not be read back as one.
TEST_F(SettingsDlgTest, CommandWithTheSeparatorIsRefused) {
  const std::string fileBefore = ReadFileBytes(ctx.settingsPath);
  const std::string settingsBefore = Snapshot(ctx.settings);
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  // Starting on page 0 shows that the refusal turns to page 2, where the commands are.
  d.pages->setCurrentIndex(0);
  d.commandsEdit->setPlainText("run a\nsort | uniq");
  d.OnOk();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MsgKind::Info);
  EXPECT_TRUE(messages[0].text.contains("sort | uniq"));
  EXPECT_EQ(d.pages->currentIndex(), 2);
  ExpectRefusedUnchanged(ctx, d, fileBefore, settingsBefore, "memo");
  EXPECT_EQ(d.commandsEdit->toPlainText(), QString("run a\nsort | uniq"));  // the edits are kept
}

// Lines are trimmed and blank or whitespace-only ones dropped, and each command is stored followed
// by '|'. With no commands, the key is stored empty.
TEST_F(SettingsDlgTest, CommandLinesAreTrimmedAndEmptyOnesDropped) {
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  d.commandsEdit->setPlainText("first\n\n   \n  second x  \n");
  d.OnOk();
  EXPECT_EQ(Main("auto_run_cmd"), "first|second x|");
  EXPECT_EQ(ctx.settings.auto_run_cmd, (QStringList{"first", "second x"}));
  d.commandsEdit->clear();
  d.OnOk();
  EXPECT_EQ(Main("auto_run_cmd"), "");
  EXPECT_TRUE(ctx.settings.auto_run_cmd.isEmpty());
}

// Units 0 and 1 allow 1..59 and unit 2 allows 1..23. When the maximum drops, the value is clamped:
// 59 becomes 23.
TEST_F(SettingsDlgTest, GridStepRangeFollowsItsUnit) {
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  const struct {
    int unit, value, newUnit, expected, max;
  } cases[] = {
      {1, 59, 2, 23, 23},  // 59 minutes become the largest step in hours
      {2, 23, 0, 23, 59},
      {0, 45, 1, 45, 59},
      {0, 1, 2, 1, 23},
  };
  for (const auto& c : cases) {
    d.gridUnitBox->setCurrentIndex(c.unit);
    d.gridStepEdit->setValue(c.value);
    ASSERT_EQ(d.gridStepEdit->value(), c.value);
    d.gridUnitBox->setCurrentIndex(c.newUnit);
    EXPECT_EQ(d.gridStepEdit->value(), c.expected) << c.unit << "->" << c.newUnit;
    EXPECT_EQ(d.gridStepEdit->maximum(), c.max);
    EXPECT_EQ(d.gridStepEdit->minimum(), 1);
  }
  // The minimum is 1, so setValue(0) clamps to 1.
  d.gridStepEdit->setValue(0);  // never below one
  EXPECT_EQ(d.gridStepEdit->value(), 1);
}

TEST_F(SettingsDlgTest, FileThatCannotBeWrittenChangesNothing) {
  const std::string settingsBefore = Snapshot(ctx.settings);
  // The folder "gone" does not exist, so writing the file fails. The error leaves the dialog
  // rejected and the settings in memory untouched.
  ctx.settingsPath = dir.file("gone/mb.ini");
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  ChangeEverything(d);
  d.OnOk();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MsgKind::Error);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(Snapshot(ctx.settings), settingsBefore);
  EXPECT_FALSE(AutostartEntryExists());
}

TEST_F(SettingsDlgTest, SourcePluginSettingsOnlyWhereThePluginHasThem) {
  SettingsDialog d(ctx);
  d.LoadFromSettings();
  // The plug-ins' indexes are used directly as combo box indexes, so the box lists sources in the
  // host's order.
  const int plain = ctx.plugins.FindSource("Plain"), tuned = ctx.plugins.FindSource("Tuned");
  ASSERT_EQ(d.sourceBox->count(), ctx.plugins.SourceCount());
  EXPECT_EQ(d.sourceBox->itemText(plain), QString("Plain"));
  EXPECT_EQ(d.sourceBox->itemText(tuned), QString("Tuned"));
  const std::string log = PluginFolder() + "fake.log";
  const std::string before = ReadFileBytes(log);

  d.sourceBox->setCurrentIndex(plain);
  EXPECT_FALSE(d.sourceSettingsButton->isEnabled());
  d.OnSourceSettings();  // even called directly, a plug-in without settings is not asked
  d.sourceBox->setCurrentIndex(tuned);
  EXPECT_TRUE(d.sourceSettingsButton->isEnabled());
  d.sourceSettingsButton->click();
  // The log grows by exactly one line, from the Tuned plug-in only.
  EXPECT_EQ(ReadFileBytes(log), before + "s2_tuned scSettings\n");
}

// Runs action on the dialog once its modal loop is running.
void WhenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

TEST_F(SettingsDlgTest, MainWindowShowsTheDialogAndFollowsItsChoice) {
  // One list whose source is not loaded: its run fails slowly, try after try,
  // so that a run is in progress while the dialog is shown the second time.
  WriteFileBytes(ctx.settingsPath,
                 "[main]\nauto_update=0\nmax_down_err=1000000\nrequest_delay=1\nlists=A\n"
                 "[A]\ndir=" +
                     std::filesystem::path(ctx.settingsPath).parent_path().string() +
                     "/A\nsource=NotLoaded\ntikers=a\n");
  MainWindow form(ctx);
  // A fixed "now" for the schedule.
  form.updates().run()->clock = std::make_shared<FixedClock>(EncodeDateTime(2024, 3, 5, 12, 2, 0));
  ASSERT_NE(form.tools().settingsDialog(), nullptr);
  EXPECT_TRUE(form.tools().settingsButton()->isEnabled());
  EXPECT_TRUE(form.tools().aboutButton()->isEnabled());
  EXPECT_EQ(form.tools().settingsDialog()->parentWidget(), &form);
  EXPECT_EQ(form.tools().settingsDialog()->sourceBox->count(), ctx.plugins.SourceCount());

  // Confirmed: the automatic update in the time window, and its next time.
  form.updates().run()->nextUpdateAt = 0;
  // WhenModal queues the action with a zero-delay timer. It runs on the first pass of the event
  // loop, which is the dialog's own loop, because the click below blocks until the dialog closes.
  WhenModal([&] {
    SettingsDialog* d = form.tools().settingsDialog();
    EXPECT_TRUE(d->isVisible());
    d->autoUpdateBox->setChecked(true);
    d->timeWindowButton->setChecked(true);
    d->gridUnitBox->setCurrentIndex(1);
    d->gridStepEdit->setValue(5);
    d->windowStartEdit->setTime(QTime(10, 30));
    d->windowEndEdit->setTime(QTime(19, 0));
    d->OnOk();
  });
  form.tools().settingsButton()->click();
  EXPECT_FALSE(form.tools().settingsDialog()->isVisible());
  EXPECT_EQ(form.updates().run()->nextUpdateAt, EncodeDateTime(2024, 3, 5, 12, 5, 0));
  EXPECT_TRUE(form.updates().autoUpdateButton()->isChecked());
  EXPECT_TRUE(form.updates().updateTimer()->isActive());
  EXPECT_TRUE(messages.empty());

  // The toolbar switched it off; Cancel during a run warns, then the button
  // follows the setting, which Cancel left as the toolbar made it.
  form.updates().autoUpdateButton()->click();
  // The toolbar changes the setting in memory; the file keeps the "1" written by the first OK.
  ASSERT_FALSE(ctx.settings.auto_update);
  form.tree()->setCurrentItem(form.tree()->topLevelItem(0));
  form.updates().OnUpdateList();
  ASSERT_TRUE(form.updates().Running());
  // A marker: Cancel must leave the next update time as it is.
  form.updates().run()->nextUpdateAt = 1;
  WhenModal([&] { form.tools().settingsDialog()->cancelButton->click(); });
  form.tools().OnSettings();
  // The run started above is quiesced before the checks.
  form.updates().Quiesce();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, MessageText(kMsgNotDuringUpdate));
  EXPECT_FALSE(form.updates().autoUpdateButton()->isChecked());
  EXPECT_FALSE(form.updates().updateTimer()->isActive());
  EXPECT_EQ(form.updates().run()->nextUpdateAt, 1.0);
  EXPECT_EQ(IniFile(ctx.settingsPath).ReadString("main", "auto_update", ""), "1");
}

TEST_F(SettingsDlgTest, MainWindowShowsTheAboutBox) {
  WriteFileBytes(ctx.settingsPath, "[main]\n");
  MainWindow form(ctx);
  ASSERT_NE(form.tools().aboutBox(), nullptr);
  bool shown = false;
  // The action runs inside the about box's modal loop, so at that moment it must be the active
  // modal widget.
  WhenModal([&] {
    shown =
        form.tools().aboutBox()->isVisible() && QApplication::activeModalWidget() == form.tools().aboutBox();
    // Closing the box ends its modal loop, so the click returns.
    form.tools().aboutBox()->close();
  });
  form.tools().aboutButton()->click();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(form.tools().aboutBox()->isVisible());
}

}  // namespace
