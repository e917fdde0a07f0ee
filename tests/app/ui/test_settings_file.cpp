// "mb.ini" as every window that changes it writes it: the settings dialog,
// the list dialog (a new list and an edited one), the rename of a ticker, a
// list's check, and the deletes of a ticker and of a list. The bytes are
// those the program has always written, so that a file keeps its form
// however its writers are arranged.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "app/ui/settings_dialog.h"
#include "app/ui/ticker_dialogs.h"
#include "base/ui/dialog_support.h"
#include "base/ui/modal_dialogs.h"
#include "tests/app/ui/dialog_fixture.h"

namespace {

// What the steps below have always left in the file, after each step.
constexpr const char* kWritten = R"ini(#1
[main]
win_pos_x=7
max_down_err=5
lists=Shares,Gone
app_lang=0
hide_in_tray=0
start_auto=0
auto_update=1
auto_update_seq=1
auto_update_period=300
auto_update_time=4
auto_update_time_int=2
auto_update_time_range1=10:30:00
auto_update_time_range2=19:00:00
auto_run=1
auto_run_after=0
auto_run_shell=0
auto_run_wite=0
auto_run_cmd=one|two|
serial_get=1
update_back_day=1
down_step_day=30
request_delay=0
edit_xl=0

[Shares]
dir=<dir>/shares
source=Vendor
platform=Second
time_frame=DAY
format=Store
tikers=GAZP,SBER

[Gone]
dir=<dir>/gone
source=Missing
platform=P
time_frame=MONTH
format=Lost
tikers=X
#2
[main]
win_pos_x=7
max_down_err=5
lists=Bonds,Gone,Shares
app_lang=0
hide_in_tray=0
start_auto=0
auto_update=1
auto_update_seq=1
auto_update_period=300
auto_update_time=4
auto_update_time_int=2
auto_update_time_range1=10:30:00
auto_update_time_range2=19:00:00
auto_run=1
auto_run_after=0
auto_run_shell=0
auto_run_wite=0
auto_run_cmd=one|two|
serial_get=1
update_back_day=1
down_step_day=30
request_delay=0
edit_xl=0

[Shares]
dir=<dir>/shares
source=Vendor
platform=Second
time_frame=DAY
format=Store
tikers=GAZP,SBER

[Gone]
dir=<dir>/gone
source=Missing
platform=P
time_frame=MONTH
format=Lost
tikers=X

[Bonds]
dir=<dir>/new
source=Vendor
platform=History
time_frame=DAY
format=Store
tikers=

[mru]
dir_grp_set=<dir>/new
#3
[main]
win_pos_x=7
max_down_err=5
lists=Bonds,Equities,Gone
app_lang=0
hide_in_tray=0
start_auto=0
auto_update=1
auto_update_seq=1
auto_update_period=300
auto_update_time=4
auto_update_time_int=2
auto_update_time_range1=10:30:00
auto_update_time_range2=19:00:00
auto_run=1
auto_run_after=0
auto_run_shell=0
auto_run_wite=0
auto_run_cmd=one|two|
serial_get=1
update_back_day=1
down_step_day=30
request_delay=0
edit_xl=0

[Gone]
dir=<dir>/gone
source=Missing
platform=P
time_frame=MONTH
format=Lost
tikers=X

[Bonds]
dir=<dir>/new
source=Vendor
platform=History
time_frame=DAY
format=Store
tikers=

[mru]
dir_grp_set=<dir>/new

[Equities]
dir=<dir>/shares
source=Vendor
platform=Second
time_frame=DAY
format=Store
tikers=GAZP,SBER
#4
[main]
win_pos_x=7
max_down_err=5
lists=Bonds,Equities,Gone
app_lang=0
hide_in_tray=0
start_auto=0
auto_update=1
auto_update_seq=1
auto_update_period=300
auto_update_time=4
auto_update_time_int=2
auto_update_time_range1=10:30:00
auto_update_time_range2=19:00:00
auto_run=1
auto_run_after=0
auto_run_shell=0
auto_run_wite=0
auto_run_cmd=one|two|
serial_get=1
update_back_day=1
down_step_day=30
request_delay=0
edit_xl=0

[Gone]
dir=<dir>/gone
source=Missing
platform=P
time_frame=MONTH
format=Lost
tikers=X

[Bonds]
dir=<dir>/new
source=Vendor
platform=History
time_frame=DAY
format=Store
tikers=

[mru]
dir_grp_set=<dir>/new

[Equities]
dir=<dir>/shares
source=Vendor
platform=Second
time_frame=DAY
format=Store
tikers=AFLT,GAZP
#5
[main]
win_pos_x=7
max_down_err=5
lists=Bonds,Equities,Gone
app_lang=0
hide_in_tray=0
start_auto=0
auto_update=1
auto_update_seq=1
auto_update_period=300
auto_update_time=4
auto_update_time_int=2
auto_update_time_range1=10:30:00
auto_update_time_range2=19:00:00
auto_run=1
auto_run_after=0
auto_run_shell=0
auto_run_wite=0
auto_run_cmd=one|two|
serial_get=1
update_back_day=1
down_step_day=30
request_delay=0
edit_xl=0

[Gone]
dir=<dir>/gone
source=Missing
platform=P
time_frame=MONTH
format=Lost
tikers=X

[Bonds]
dir=<dir>/new
source=Vendor
platform=History
time_frame=DAY
format=Store
tikers=

[mru]
dir_grp_set=<dir>/new

[Equities]
dir=<dir>/shares
source=Vendor
platform=Second
time_frame=DAY
format=Store
tikers=AFLT,GAZP
checked=0
#6
[main]
win_pos_x=7
max_down_err=5
lists=Bonds,Equities,Gone
app_lang=0
hide_in_tray=0
start_auto=0
auto_update=1
auto_update_seq=1
auto_update_period=300
auto_update_time=4
auto_update_time_int=2
auto_update_time_range1=10:30:00
auto_update_time_range2=19:00:00
auto_run=1
auto_run_after=0
auto_run_shell=0
auto_run_wite=0
auto_run_cmd=one|two|
serial_get=1
update_back_day=1
down_step_day=30
request_delay=0
edit_xl=0

[Gone]
dir=<dir>/gone
source=Missing
platform=P
time_frame=MONTH
format=Lost
tikers=X

[Bonds]
dir=<dir>/new
source=Vendor
platform=History
time_frame=DAY
format=Store
tikers=

[mru]
dir_grp_set=<dir>/new

[Equities]
dir=<dir>/shares
source=Vendor
platform=Second
time_frame=DAY
format=Store
tikers=GAZP
checked=0
#7
[main]
win_pos_x=7
max_down_err=5
lists=Equities,Gone
app_lang=0
hide_in_tray=0
start_auto=0
auto_update=1
auto_update_seq=1
auto_update_period=300
auto_update_time=4
auto_update_time_int=2
auto_update_time_range1=10:30:00
auto_update_time_range2=19:00:00
auto_run=1
auto_run_after=0
auto_run_shell=0
auto_run_wite=0
auto_run_cmd=one|two|
serial_get=1
update_back_day=1
down_step_day=30
request_delay=0
edit_xl=0

[Gone]
dir=<dir>/gone
source=Missing
platform=P
time_frame=MONTH
format=Lost
tikers=X

[mru]
dir_grp_set=<dir>/new

[Equities]
dir=<dir>/shares
source=Vendor
platform=Second
time_frame=DAY
format=Store
tikers=GAZP
checked=0
)ini";

// Fixture on DialogTest with two helpers: one reads the settings file back after each step, the
// other makes that text independent of the temporary folder so the snapshots can be compared with
// kWritten.
class SettingsFileTest : public DialogTest {
 protected:
  // Reads the whole file at ctx.settingsPath as raw bytes, so key order, blank lines and
  // separators all count in the comparison.
  std::string Bytes() const { return ReadFileBytes(ctx.settingsPath); }
  // The test's folder in the file's text stands as "<dir>".
  std::string Shown(std::string text) const {
    // Searches again from the start after each replacement, so every occurrence of the test
    // folder's path becomes "<dir>/" and a list folder reads as in kWritten, e.g.
    // dir=<dir>/shares.
    for (std::size_t at; (at = text.find(dir.path())) != std::string::npos;)
      text.replace(at, dir.path().size(), "<dir>/");
    return text;
  }
};

TEST_F(SettingsFileTest, EveryWindowWritesTheBytesTheFileHasAlwaysHad) {
  std::string ini = StandardIni();
  // Puts two keys ahead of lists= so that snapshot #1 shows existing keys keeping their place:
  // win_pos_x=7 stays untouched and max_down_err changes from 9 to 5 where it stands.
  ini.insert(ini.find("lists="), "win_pos_x=7\nmax_down_err=9\n");
  Start(ini);
  std::vector<std::string> steps;

  SettingsDialog settings(ctx, form.get());
  // The fields are filled from the file before any is edited, so the values the test leaves alone
  // are written back as read when OnOk saves snapshot #1.
  settings.LoadFromSettings();
  settings.autoUpdateBox->setChecked(true);
  settings.timeWindowButton->setChecked(true);
  // In #1 the unit index 2 and the step 4 show as auto_update_time_int=2 and auto_update_time=4.
  settings.gridUnitBox->setCurrentIndex(2);
  settings.gridStepEdit->setValue(4);
  settings.maxErrorsEdit->setValue(5);
  settings.stepDaysEdit->setValue(30);
  settings.runCommandsBox->setChecked(true);
  // Becomes auto_run_cmd=one|two| in #1: the empty line is dropped, the spaces around "two" are
  // trimmed and each command is followed by "|".
  settings.commandsEdit->setPlainText("one\n\n two \n");
  settings.OnOk();
  steps.push_back(Bytes());

  // The folder hook answers with the test folder's "new" whatever it is asked. Snapshot #2 shows
  // it twice, as the new list's dir and as dir_grp_set under an appended [mru]. The new [Bonds]
  // section is appended with empty tikers, and lists becomes Bonds,Gone,Shares.
  SetFolderHook([&](const QString&, const QString&) { return QString::fromStdString(Folder("new")); });
  SetDialogHook(NameTheList("Bonds", true));
  form->OnNewList();
  steps.push_back(Bytes());

  // Renaming Shares to Equities (#3) removes [Shares] and appends [Equities] after [mru] with the
  // same values, and lists becomes Bonds,Equities,Gone.
  form->tree()->setCurrentItem(Node(2));  // Shares, after Bonds and Gone
  SetDialogHook(NameTheList("Equities"));
  form->OnListProperties();
  steps.push_back(Bytes());

  form->tree()->setCurrentItem(Node(1, 1));  // Equities' SBER
  // The result is set to Rejected before OnOk, so the value returned tells whether OnOk itself
  // accepted the dialog. Snapshot #4 holds tikers=AFLT,GAZP in place of GAZP,SBER.
  SetDialogHook([](QDialog& d) {
    auto& r = dynamic_cast<RenameTickerDialog&>(d);
    r.symbolEdit->setText("AFLT");
    r.setResult(QDialog::Rejected);
    r.OnOk();
    return r.result();
  });
  form->OnRenameTicker();
  steps.push_back(Bytes());

  // Unchecking a list needs no dialog; #5 differs from #4 only by checked=0 at the end of the
  // Equities section.
  form->tree()->SetListChecked(Node(1), false);
  steps.push_back(Bytes());

  form->tree()->setCurrentItem(Node(1, 1));  // Equities' GAZP
  // Of AFLT,GAZP only GAZP remains in #6; the checked=0 line stays.
  form->OnDeleteTicker();
  steps.push_back(Bytes());

  form->tree()->setCurrentItem(Node(0));  // Bonds
  // Deleting Bonds (#7) drops its section and its name from lists, while [mru] and its dir_grp_set
  // stay.
  form->OnDeleteList();
  steps.push_back(Bytes());

  std::string all;
  // Each snapshot goes under a "#n" header counted from 1 after passing through Shown, so one
  // comparison covers all seven steps and a difference shows which step wrote it.
  for (std::size_t i = 0; i < steps.size(); ++i) all += "#" + std::to_string(i + 1) + "\n" + Shown(steps[i]);
  EXPECT_EQ(all, kWritten);
}

}  // namespace
