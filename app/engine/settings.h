// The program settings held in memory, read from [main] of "mb.ini".
//
// The record is written on the UI thread only. Fields that worker threads read
// during a run are atomics.
#ifndef MIRABAR_APP_ENGINE_SETTINGS_H
#define MIRABAR_APP_ENGINE_SETTINGS_H

#include <QString>
#include <QStringList>
#include <atomic>
#include <climits>
#include <string>
#include <variant>

#include "base/folder_lock.h"
#include "plugin_api/mbapi.h"

class IniFile;

struct ProgramSettings {
  // 1: message texts from the language file beside the program; takes effect
  // at the next start.
  int app_lang = 0;
  bool hide_in_tray = false;
  bool start_auto = false;
  bool auto_update = false;
  int auto_update_seq = 0;  // 0 periodic, 1 at intervals within a daily window
  int auto_update_period = 300;
  int auto_update_time = 5;
  int auto_update_time_int = 1;  // unit of auto_update_time: 0 s, 1 min, 2 h
  TDateTime auto_update_time_range1 = 10.5 / 24;
  TDateTime auto_update_time_range2 = 19.0 / 24;
  bool auto_run = false;
  int auto_run_after = 0;  // 0 after an automatic update, 1 after any
  bool auto_run_shell = false;
  bool auto_run_wite = false;
  QStringList auto_run_cmd;
  bool serial_get = true;
  std::atomic<int> update_back_day{1};
  std::atomic<int> max_down_err{3};
  std::atomic<int> down_step_day{100};
  std::atomic<int> request_delay{3};
  bool edit_xl = false;
  int win_pos_x = 100;
  int win_pos_y = 100;
  int win_height = 400;
  int win_width = 650;
};

// One key of [main]: its name, default and range, and the field of
// ProgramSettings that holds it. The reader, the settings dialog and the
// writer all go through these declarations, so that each key is spelled once.
template <typename Field>
struct NumberKey {
  const char* name;
  Field ProgramSettings::*field;  // none for a key read where it is used
  int def, min, max;
};
using IntKey = NumberKey<int>;
using SharedIntKey = NumberKey<std::atomic<int>>;  // read by workers during a run
struct FlagKey {
  const char* name;
  bool ProgramSettings::*field;
  bool def;
};
struct TimeKey {  // a time of day, stored as "HH:mm:ss"
  const char* name;
  TDateTime ProgramSettings::*field;
  TDateTime def;
};
struct CommandsKey {  // each command followed by "|"
  const char* name;
  QStringList ProgramSettings::*field;
};
using MainKey = std::variant<IntKey, SharedIntKey, FlagKey, TimeKey, CommandsKey>;

namespace main_key {
using S = ProgramSettings;
// 1: message texts from the language file beside the program.
inline constexpr IntKey kAppLang{"app_lang", &S::app_lang, 0, INT_MIN, INT_MAX};
inline constexpr FlagKey kHideInTray{"hide_in_tray", &S::hide_in_tray, false};
inline constexpr FlagKey kStartAuto{"start_auto", &S::start_auto, false};
inline constexpr FlagKey kAutoUpdate{"auto_update", &S::auto_update, false};
// Values other than 0 and 1 are kept: the schedule then starts nothing.
inline constexpr IntKey kAutoUpdateSeq{"auto_update_seq", &S::auto_update_seq, 0, INT_MIN, INT_MAX};
// An automatic update on every tick of the clock would flood the vendors.
inline constexpr IntKey kAutoUpdatePeriod{"auto_update_period", &S::auto_update_period, 300, 1, INT_MAX};
// A grid step of 0 would never reach the next update time; hours narrow the
// range to 23 (ClampGridStep).
inline constexpr IntKey kAutoUpdateTime{"auto_update_time", &S::auto_update_time, 5, 1, 59};
inline constexpr IntKey kAutoUpdateTimeInt{"auto_update_time_int", &S::auto_update_time_int, 1, 0, 2};
inline constexpr TimeKey kAutoUpdateTimeRange1{"auto_update_time_range1", &S::auto_update_time_range1,
                                               10.5 / 24};
inline constexpr TimeKey kAutoUpdateTimeRange2{"auto_update_time_range2", &S::auto_update_time_range2,
                                               19.0 / 24};
inline constexpr FlagKey kAutoRun{"auto_run", &S::auto_run, false};
inline constexpr IntKey kAutoRunAfter{"auto_run_after", &S::auto_run_after, 0, INT_MIN, INT_MAX};
inline constexpr FlagKey kAutoRunShell{"auto_run_shell", &S::auto_run_shell, false};
inline constexpr FlagKey kAutoRunWite{"auto_run_wite", &S::auto_run_wite, false};
inline constexpr CommandsKey kAutoRunCmd{"auto_run_cmd", &S::auto_run_cmd};
inline constexpr FlagKey kSerialGet{"serial_get", &S::serial_get, true};
inline constexpr SharedIntKey kUpdateBackDay{"update_back_day", &S::update_back_day, 1, 0, 100};
inline constexpr SharedIntKey kMaxDownErr{"max_down_err", &S::max_down_err, 3, 0, 100};
// A negative step would never advance a period download.
inline constexpr SharedIntKey kDownStepDay{"down_step_day", &S::down_step_day, 100, 0, 32767};
// The pause is counted in milliseconds; the range keeps it finite.
inline constexpr SharedIntKey kRequestDelay{"request_delay", &S::request_delay, 3, 0, 100};
inline constexpr FlagKey kEditXl{"edit_xl", &S::edit_xl, false};
inline constexpr IntKey kWinPosX{"win_pos_x", &S::win_pos_x, 100, INT_MIN, INT_MAX};
inline constexpr IntKey kWinPosY{"win_pos_y", &S::win_pos_y, 100, INT_MIN, INT_MAX};
inline constexpr IntKey kWinHeight{"win_height", &S::win_height, 400, INT_MIN, INT_MAX};
inline constexpr IntKey kWinWidth{"win_width", &S::win_width, 650, INT_MIN, INT_MAX};
// Seconds a store waits for a data folder that another process keeps locked;
// handed to the stores at start-up, not held in ProgramSettings.
inline constexpr IntKey kLockWait{"lock_wait", nullptr, kDefaultLockWaitSeconds, 0, kMaxLockWaitSeconds};
}  // namespace main_key

// The keys the settings dialog edits, in the order it writes them.
inline constexpr MainKey kDialogKeys[] = {main_key::kAppLang,
                                          main_key::kHideInTray,
                                          main_key::kStartAuto,
                                          main_key::kAutoUpdate,
                                          main_key::kAutoUpdateSeq,
                                          main_key::kAutoUpdatePeriod,
                                          main_key::kAutoUpdateTime,
                                          main_key::kAutoUpdateTimeInt,
                                          main_key::kAutoUpdateTimeRange1,
                                          main_key::kAutoUpdateTimeRange2,
                                          main_key::kAutoRun,
                                          main_key::kAutoRunAfter,
                                          main_key::kAutoRunShell,
                                          main_key::kAutoRunWite,
                                          main_key::kAutoRunCmd,
                                          main_key::kSerialGet,
                                          main_key::kUpdateBackDay,
                                          main_key::kMaxDownErr,
                                          main_key::kDownStepDay,
                                          main_key::kRequestDelay,
                                          main_key::kEditXl};
// The window's place and size, which the main window keeps when it closes.
inline constexpr IntKey kWindowPlaceKeys[] = {main_key::kWinPosX, main_key::kWinPosY, main_key::kWinHeight,
                                              main_key::kWinWidth};

// [mru]: what a window keeps of its last use (the converter's keys belong to
// its job, convert_job).
struct MruTextKey {
  const char* name;
};
struct MruDateKey {
  const char* name;
};
namespace mru_key {
inline constexpr MruTextKey kListFolder{"dir_grp_set"};   // a new list's data folder
inline constexpr MruTextKey kEditorFolder{"dir_editor"};  // the folder of the editor's last file
inline constexpr MruDateKey kDownloadFrom{"date_down1"};  // the period download's first day
}  // namespace mru_key
std::string ReadMru(const IniFile& ini, MruTextKey key);
TDateTime ReadMru(const IniFile& ini, MruDateKey key);  // 0 when none
void WriteMru(IniFile& ini, MruTextKey key, const std::string& value);
void WriteMru(IniFile& ini, MruDateKey key, TDateTime value);

// The key's value in [main] of ini, its default when missing or not a
// number, brought into the key's range.
int ReadKey(const IniFile& ini, const IntKey& key);
int ReadKey(const IniFile& ini, const SharedIntKey& key);
// Every key of ProgramSettings from [main] of ini (the language too, which
// takes effect at the next start), with its default, into s.
// Values that would hang or overflow are brought into range.
void ReadProgramSettings(const IniFile& ini, ProgramSettings& s);
// The dialog's keys of v written to [main] of ini in their order: booleans as
// "1"/"0", the window bounds as time texts, the commands each followed by "|".
void WriteDialogSettings(IniFile& ini, const ProgramSettings& v);
// The dialog's fields of from, copied into to (not the window place).
void ApplyDialogSettings(const ProgramSettings& from, ProgramSettings& to);
// The window place of s written to [main] of ini.
void WriteWindowPlace(IniFile& ini, const ProgramSettings& s);
// Said when an interactive start finds "mb.ini" unreadable.
QString UnreadableSettingsText(const QString& reason);

// Limits of the values the schedule and the threads can work with.
int ClampGridStep(int step, int unit);  // 1..59 for seconds and minutes, 1..23 for hours

// A time of day as stored: "HH:mm:ss".
std::string TimeToText(TDateTime t);
// "H:mm[:ss]" or the user's short or long time format; false when none fits.
bool TimeFromText(const std::string& text, TDateTime& t);

// auto_run_cmd as stored: each command followed by "|"; empty pieces are dropped on reading.
std::string CommandsToText(const QStringList& commands);
QStringList CommandsFromText(const std::string& text);

#endif
