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
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "program_paths.h"
#include "settings_dialog.h"
#include "about_box.h"
#include "main_window.h"
#include "plugin_host.h"
#include "settings.h"
#include "date_helpers.h"
#include "ini_file.h"
#include "messages.h"
#include "temp_dir.h"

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
  static TempDir dir;
  static bool bound = [] {
    auto install = [](const char* plugin, const std::string& stem, const char* name) {
      fs::copy_file(std::string(MB_TEST_PLUGIN_DIR) + "/" + plugin + ".so", dir.file(stem + ".so"));
      WriteFileBytes(dir.file(stem + ".name"), std::string(name) + "\n");
    };
    install("fake_source", "s1_plain", "Plain");
    install("fake_settings", "s2_tuned", "Tuned");
    Plugins().LoadSourcePlugins(dir.path());
    return true;
  }();
  (void)bound;
  return dir.path();
}

// Settings as the dialog's keys would store them: equal texts, equal settings.
std::string Snapshot(const ProgramSettings& s) {
  IniFile ini;
  WriteDialogSettings(ini, s);
  return ini.text();
}

void LoadSettings(const std::string& text) {
  IniFile ini;
  ini.setText(text);
  ReadProgramSettings(ini, Settings);
  Settings.app_lang = ReadAppLang(ini);
}

class SettingsDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PluginFolder();
    ProgramDir = dir.path();
    SettingsPath = dir.file("mb.ini");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    SetMessageHook([this](const QString& text, MsgKind kind) {
      messages.push_back({text, kind});
      return int(MsgOk);
    });
    WriteFileBytes(SettingsPath, kFixture);
    LoadSettings(kFixture);
  }
  void TearDown() override {
    SetMessageHook({});
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string Main(const std::string& key) {
    return IniFile(SettingsPath).ReadString("main", key, "<missing>");
  }
  bool AutostartEntryExists() { return fs::exists(dir.file("config/autostart/mirabar.desktop")); }

  struct Message {
    QString text;
    MsgKind kind;
  };
  TempDir dir;
  std::vector<Message> messages;
};

// Moves every control away from the fixture's value.
void ChangeEverything(SettingsDialog& d) {
  d.ComboBox4->setCurrentIndex(0);
  d.CheckBox3->setChecked(false);
  d.CheckBox4->setChecked(true);
  d.CheckBox1->setChecked(false);
  d.RadioButton1->setChecked(true);
  d.Edit1->setValue(600);
  d.ComboBox3->setCurrentIndex(2);
  d.Edit8->setValue(3);
  d.DateTimePicker1->setTime(QTime(7, 5));
  d.DateTimePicker2->setTime(QTime(23, 50));
  d.CheckBox5->setChecked(false);
  d.ComboBox1->setCurrentIndex(0);
  d.CheckBox7->setChecked(false);
  d.CheckBox6->setChecked(false);
  d.Memo3->setPlainText("x\n\ny z");
  d.CheckBox8->setChecked(true);
  d.Edit5->setValue(10);
  d.Edit2->setValue(0);
  d.Edit3->setValue(32767);
  d.Edit4->setValue(100);
  d.CheckBox2->setChecked(false);
}

TEST_F(SettingsDlgTest, FormShowFillsEveryControlFromSettingsNotFromTheFile) {
  WriteFileBytes(SettingsPath, "[main]\nauto_update_period=999\n");
  SettingsDialog d;
  d.FormShow();
  EXPECT_EQ(d.ComboBox4->currentIndex(), 1);
  EXPECT_TRUE(d.CheckBox3->isChecked());
  EXPECT_FALSE(d.CheckBox4->isChecked());
  EXPECT_TRUE(d.CheckBox1->isChecked());
  EXPECT_TRUE(d.RadioButton2->isChecked());
  EXPECT_FALSE(d.RadioButton1->isChecked());
  EXPECT_EQ(d.Edit1->value(), 120);
  EXPECT_EQ(d.ComboBox3->currentIndex(), 0);
  EXPECT_EQ(d.Edit8->value(), 15);
  EXPECT_EQ(d.DateTimePicker1->time(), QTime(9, 15));
  EXPECT_EQ(d.DateTimePicker2->time(), QTime(18, 45));
  EXPECT_EQ(d.DateTimePicker1->displayFormat(), QString("HH:mm"));
  EXPECT_TRUE(d.CheckBox5->isChecked());
  EXPECT_EQ(d.ComboBox1->currentIndex(), 1);
  EXPECT_EQ(d.Memo3->toPlainText(), QString("first a\nsecond b"));
  EXPECT_TRUE(d.CheckBox7->isChecked());
  EXPECT_TRUE(d.CheckBox6->isChecked());
  EXPECT_FALSE(d.CheckBox8->isChecked());
  EXPECT_EQ(d.Edit5->value(), 4);
  EXPECT_EQ(d.Edit2->value(), 7);
  EXPECT_EQ(d.Edit3->value(), 250);
  EXPECT_EQ(d.Edit4->value(), 9);
  EXPECT_TRUE(d.CheckBox2->isChecked());
  // The texts of the pages and of the combo boxes, as the program has them.
  ASSERT_EQ(d.PageControl1->count(), 3);
  EXPECT_EQ(d.PageControl1->tabText(1), QString("Загрузка данных/Редактор"));
  EXPECT_EQ(d.ComboBox1->itemText(0), QString("Выполнять команды  после автоматического обновления"));
  EXPECT_EQ(d.ComboBox3->itemText(2), QString("часов"));
  EXPECT_EQ(d.windowTitle(), QString("Настройки программы"));
}

TEST_F(SettingsDlgTest, AutomaticUpdateEnablingRules) {
  SettingsDialog d;
  d.FormShow();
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
    d.CheckBox1->setChecked(c.autoUpdate);
    (c.periodic ? d.RadioButton1 : d.RadioButton2)->setChecked(true);
    const std::string at = std::to_string(c.autoUpdate) + "/" + std::to_string(c.periodic);
    EXPECT_EQ(d.RadioButton1->isEnabled(), c.radios) << at;
    EXPECT_EQ(d.RadioButton2->isEnabled(), c.radios) << at;
    for (QWidget* w : {static_cast<QWidget*>(d.Edit1), static_cast<QWidget*>(d.PeriodLabel),
                       static_cast<QWidget*>(d.PeriodUnitLabel)})
      EXPECT_EQ(w->isEnabled(), c.periodicControls) << at;
    for (QWidget* w : {static_cast<QWidget*>(d.Edit8), static_cast<QWidget*>(d.ComboBox3),
                       static_cast<QWidget*>(d.DateTimePicker1), static_cast<QWidget*>(d.DateTimePicker2),
                       static_cast<QWidget*>(d.FromLabel), static_cast<QWidget*>(d.ToLabel),
                       static_cast<QWidget*>(d.EveryLabel)})
      EXPECT_EQ(w->isEnabled(), c.windowControls) << at;
  }
  // Off and on again: the chosen mode's controls come back.
  d.RadioButton2->setChecked(true);
  d.CheckBox1->click();
  EXPECT_FALSE(d.Edit8->isEnabled());
  d.CheckBox1->click();
  EXPECT_TRUE(d.Edit8->isEnabled());
  EXPECT_FALSE(d.Edit1->isEnabled());
}

TEST_F(SettingsDlgTest, CommandEnablingRules) {
  SettingsDialog d;
  d.FormShow();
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
    d.CheckBox5->setChecked(c.autoRun);
    d.CheckBox7->setChecked(c.shell);
    const std::string at = std::to_string(c.autoRun) + "/" + std::to_string(c.shell);
    EXPECT_EQ(d.ComboBox1->isEnabled(), c.group) << at;
    EXPECT_EQ(d.Memo3->isEnabled(), c.group) << at;
    EXPECT_EQ(d.CheckBox7->isEnabled(), c.group) << at;
    EXPECT_EQ(d.CheckBox6->isEnabled(), c.wait) << at;
  }
}

TEST_F(SettingsDlgTest, FormShowAppliesTheRulesOfTheSettings) {
  LoadSettings("[main]\nauto_update=0\nauto_run=1\nauto_run_shell=1\n");
  SettingsDialog d;
  d.FormShow();
  EXPECT_FALSE(d.RadioButton1->isEnabled());
  EXPECT_FALSE(d.Edit1->isEnabled());
  EXPECT_FALSE(d.Edit8->isEnabled());
  EXPECT_TRUE(d.Memo3->isEnabled());
  EXPECT_FALSE(d.CheckBox6->isEnabled());
}

TEST_F(SettingsDlgTest, CancelAfterChangingEverythingChangesNothing) {
  const std::string fileBefore = ReadFileBytes(SettingsPath);
  const std::string settingsBefore = Snapshot(Settings);
  SettingsDialog d;
  d.FormShow();
  ChangeEverything(d);
  d.CancelBtn->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(ReadFileBytes(SettingsPath), fileBefore);
  EXPECT_EQ(Snapshot(Settings), settingsBefore);
  EXPECT_FALSE(AutostartEntryExists());
  EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsDlgTest, OkWritesEveryKeyAndAppliesThemAtOnce) {
  SettingsDialog d;
  d.FormShow();
  ChangeEverything(d);
  d.OKBtnClick();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(messages.empty());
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
  for (const auto& s : stored) EXPECT_EQ(Main(s.key), s.value) << s.key;
  // The lists stay as they were.
  EXPECT_EQ(IniFile(SettingsPath).ReadString("One", "tikers", ""), "A,B");
  // In memory the same values, as the next start would read them.
  ProgramSettings fromFile;
  ReadProgramSettings(IniFile(SettingsPath), fromFile);
  fromFile.app_lang = ReadAppLang(IniFile(SettingsPath));
  EXPECT_EQ(Snapshot(Settings), Snapshot(fromFile));
  EXPECT_EQ(Settings.auto_run_cmd, (QStringList{"x", "y z"}));
  EXPECT_EQ(Settings.request_delay, 100);
  EXPECT_EQ(Settings.win_pos_x, 33);
  // Autostart follows at once.
  EXPECT_TRUE(AutostartEntryExists());
}

TEST_F(SettingsDlgTest, TimeWindowIsStoredAsOneAndWaitIsKeptUnderTheShell) {
  LoadSettings("[main]\n");
  SettingsDialog d;
  d.FormShow();
  d.CheckBox1->setChecked(true);
  d.RadioButton2->setChecked(true);
  d.CheckBox5->setChecked(true);
  d.CheckBox6->setChecked(true);
  d.CheckBox7->setChecked(true);
  EXPECT_FALSE(d.CheckBox6->isEnabled());
  d.OKBtnClick();
  EXPECT_EQ(Main("auto_update_seq"), "1");
  EXPECT_EQ(Main("auto_run_shell"), "1");
  EXPECT_EQ(Main("auto_run_wite"), "1");
  EXPECT_EQ(Settings.auto_update_seq, 1);
  EXPECT_TRUE(Settings.auto_run_wite);
}

// The dialog stays open with the user's edits, and nothing has changed.
void ExpectRefusedUnchanged(SettingsDialog& d, const std::string& fileBefore,
                            const std::string& settingsBefore, const std::string& at) {
  EXPECT_EQ(d.result(), QDialog::Rejected) << at;
  EXPECT_EQ(ReadFileBytes(SettingsPath), fileBefore) << at;
  EXPECT_EQ(Snapshot(Settings), settingsBefore) << at;
}

TEST_F(SettingsDlgTest, NumberThatIsNotValidIsRefusedBeforeAnythingChanges) {
  const std::string fileBefore = ReadFileBytes(SettingsPath);
  const std::string settingsBefore = Snapshot(Settings);
  SettingsDialog d;
  d.FormShow();
  ChangeEverything(d);  // edits elsewhere must not leak through either
  d.ComboBox3->setCurrentIndex(1);
  const struct {
    const char* name;
    QSpinBox* field;
    const char* text;
    const char* message;
  } cases[] = {
      {"Edit1", d.Edit1, "", "Введите целое число от 1 до 2147483647."},
      {"Edit1", d.Edit1, "0", "Введите целое число от 1 до 2147483647."},
      {"Edit8", d.Edit8, "60", "Введите целое число от 1 до 59."},
      {"Edit8", d.Edit8, "", "Введите целое число от 1 до 59."},
      {"Edit5", d.Edit5, "", "Введите целое число от 0 до 100."},
      {"Edit2", d.Edit2, "-", "Введите целое число от 0 до 100."},
      {"Edit3", d.Edit3, "40000", "Введите целое число от 0 до 32767."},
      {"Edit4", d.Edit4, "", "Введите целое число от 0 до 100."},
  };
  for (const auto& c : cases) {
    const int good = c.field->value();
    messages.clear();
    c.field->findChild<QLineEdit*>()->setText(c.text);
    d.OKBtnClick();
    const std::string at = std::string(c.name) + " '" + c.text + "'";
    ASSERT_EQ(messages.size(), 1u) << at;
    EXPECT_EQ(messages[0].text, QString(c.message)) << at;
    EXPECT_EQ(messages[0].kind, MsgKind::Info) << at;
    EXPECT_TRUE(d.PageControl1->currentWidget()->isAncestorOf(c.field)) << at;
    ExpectRefusedUnchanged(d, fileBefore, settingsBefore, at);
    c.field->findChild<QLineEdit*>()->setText(QString::number(good));
    ASSERT_TRUE(c.field->hasAcceptableInput()) << at;
  }
  EXPECT_FALSE(AutostartEntryExists());
  // All mended: OK goes through.
  messages.clear();
  d.OKBtnClick();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(SettingsDlgTest, CommandWithTheSeparatorIsRefused) {
  const std::string fileBefore = ReadFileBytes(SettingsPath);
  const std::string settingsBefore = Snapshot(Settings);
  SettingsDialog d;
  d.FormShow();
  d.PageControl1->setCurrentIndex(0);
  d.Memo3->setPlainText("run a\nsort | uniq");
  d.OKBtnClick();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MsgKind::Info);
  EXPECT_TRUE(messages[0].text.contains("sort | uniq"));
  EXPECT_EQ(d.PageControl1->currentIndex(), 2);
  ExpectRefusedUnchanged(d, fileBefore, settingsBefore, "memo");
  EXPECT_EQ(d.Memo3->toPlainText(), QString("run a\nsort | uniq"));  // the edits are kept
}

TEST_F(SettingsDlgTest, CommandLinesAreTrimmedAndEmptyOnesDropped) {
  SettingsDialog d;
  d.FormShow();
  d.Memo3->setPlainText("first\n\n   \n  second x  \n");
  d.OKBtnClick();
  EXPECT_EQ(Main("auto_run_cmd"), "first|second x|");
  EXPECT_EQ(Settings.auto_run_cmd, (QStringList{"first", "second x"}));
  d.Memo3->clear();
  d.OKBtnClick();
  EXPECT_EQ(Main("auto_run_cmd"), "");
  EXPECT_TRUE(Settings.auto_run_cmd.isEmpty());
}

TEST_F(SettingsDlgTest, GridStepRangeFollowsItsUnit) {
  SettingsDialog d;
  d.FormShow();
  const struct {
    int unit, value, newUnit, expected, max;
  } cases[] = {
      {1, 59, 2, 23, 23},  // 59 minutes become the largest step in hours
      {2, 23, 0, 23, 59},
      {0, 45, 1, 45, 59},
      {0, 1, 2, 1, 23},
  };
  for (const auto& c : cases) {
    d.ComboBox3->setCurrentIndex(c.unit);
    d.Edit8->setValue(c.value);
    ASSERT_EQ(d.Edit8->value(), c.value);
    d.ComboBox3->setCurrentIndex(c.newUnit);
    EXPECT_EQ(d.Edit8->value(), c.expected) << c.unit << "->" << c.newUnit;
    EXPECT_EQ(d.Edit8->maximum(), c.max);
    EXPECT_EQ(d.Edit8->minimum(), 1);
  }
  d.Edit8->setValue(0);  // never below one
  EXPECT_EQ(d.Edit8->value(), 1);
}

TEST_F(SettingsDlgTest, FileThatCannotBeWrittenChangesNothing) {
  const std::string settingsBefore = Snapshot(Settings);
  SettingsPath = dir.file("gone/mb.ini");
  SettingsDialog d;
  d.FormShow();
  ChangeEverything(d);
  d.OKBtnClick();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, MsgKind::Error);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(Snapshot(Settings), settingsBefore);
  EXPECT_FALSE(AutostartEntryExists());
}

TEST_F(SettingsDlgTest, SourcePluginSettingsOnlyWhereThePluginHasThem) {
  SettingsDialog d;
  d.FormShow();
  const int plain = Plugins().FindSource("Plain"), tuned = Plugins().FindSource("Tuned");
  ASSERT_EQ(d.ComboBox2->count(), Plugins().SourceCount());
  EXPECT_EQ(d.ComboBox2->itemText(plain), QString("Plain"));
  EXPECT_EQ(d.ComboBox2->itemText(tuned), QString("Tuned"));
  const std::string log = PluginFolder() + "fake.log";
  const std::string before = ReadFileBytes(log);

  d.ComboBox2->setCurrentIndex(plain);
  EXPECT_FALSE(d.Button2->isEnabled());
  d.Button2Click();  // even called directly, a plug-in without settings is not asked
  d.ComboBox2->setCurrentIndex(tuned);
  EXPECT_TRUE(d.Button2->isEnabled());
  d.Button2->click();
  EXPECT_EQ(ReadFileBytes(log), before + "s2_tuned scSettings\n");
}

// The main window's side: a fake clock fixes "now" for the schedule.
class FixedClock : public Clock {
 public:
  TDateTime now() const override { return EncodeDateTime(2024, 3, 5, 12, 2, 0); }
};

// Runs action on the dialog once its modal loop is running.
void WhenModal(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

TEST_F(SettingsDlgTest, MainWindowShowsTheDialogAndFollowsItsChoice) {
  // One list whose source is not loaded: its run fails slowly, try after try,
  // so that a run is in progress while the dialog is shown the second time.
  WriteFileBytes(SettingsPath, "[main]\nauto_update=0\nmax_down_err=1000000\nrequest_delay=1\nlists=A\n"
                               "[A]\ndir=" + std::filesystem::path(SettingsPath).parent_path().string() +
                               "/A\nsource=NotLoaded\ntikers=a\n");
  MainWindow form;
  form.Updates->clock = std::make_shared<FixedClock>();
  ASSERT_NE(form.SettingsDlg, nullptr);
  EXPECT_TRUE(form.ToolButton6->isEnabled());
  EXPECT_TRUE(form.ToolButton16->isEnabled());
  EXPECT_EQ(form.SettingsDlg->parentWidget(), &form);
  EXPECT_EQ(form.SettingsDlg->ComboBox2->count(), Plugins().SourceCount());

  // Confirmed: the automatic update in the time window, and its next time.
  form.Updates->nextUpdateAt = 0;
  WhenModal([&] {
    SettingsDialog* d = form.SettingsDlg;
    EXPECT_TRUE(d->isVisible());
    d->CheckBox1->setChecked(true);
    d->RadioButton2->setChecked(true);
    d->ComboBox3->setCurrentIndex(1);
    d->Edit8->setValue(5);
    d->DateTimePicker1->setTime(QTime(10, 30));
    d->DateTimePicker2->setTime(QTime(19, 0));
    d->OKBtnClick();
  });
  form.ToolButton6->click();
  EXPECT_FALSE(form.SettingsDlg->isVisible());
  EXPECT_EQ(form.Updates->nextUpdateAt, EncodeDateTime(2024, 3, 5, 12, 5, 0));
  EXPECT_TRUE(form.ToolButton2->isChecked());
  EXPECT_TRUE(form.UpdateTimer->isActive());
  EXPECT_TRUE(messages.empty());

  // The toolbar switched it off; Cancel during a run warns, then the button
  // follows the setting, which Cancel left as the toolbar made it.
  form.ToolButton2->click();
  ASSERT_FALSE(Settings.auto_update);
  form.TreeView1->setCurrentItem(form.TreeView1->topLevelItem(0));
  form.BitBtn01Click();
  ASSERT_TRUE(form.UpdateRunning());
  form.Updates->nextUpdateAt = 1;
  WhenModal([&] { form.SettingsDlg->CancelBtn->click(); });
  form.ToolButton6Click();
  form.Quiesce();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, MessageText(100));
  EXPECT_FALSE(form.ToolButton2->isChecked());
  EXPECT_FALSE(form.UpdateTimer->isActive());
  EXPECT_EQ(form.Updates->nextUpdateAt, 1.0);
  EXPECT_EQ(IniFile(SettingsPath).ReadString("main", "auto_update", ""), "1");
}

TEST_F(SettingsDlgTest, MainWindowShowsTheAboutBox) {
  WriteFileBytes(SettingsPath, "[main]\n");
  MainWindow form;
  ASSERT_NE(form.FormAbout, nullptr);
  bool shown = false;
  WhenModal([&] {
    shown = form.FormAbout->isVisible() && QApplication::activeModalWidget() == form.FormAbout;
    form.FormAbout->close();
  });
  form.ToolButton16->click();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(form.FormAbout->isVisible());
}

}  // namespace
