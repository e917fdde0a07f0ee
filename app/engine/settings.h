// The program settings held in memory, read from [main] of "mb.ini".
//
// The record is written on the UI thread only. Fields that worker threads read
// during a run are atomics.
#ifndef MIRABAR_APP_ENGINE_SETTINGS_H
#define MIRABAR_APP_ENGINE_SETTINGS_H

#include <QString>
#include <QStringList>
#include <atomic>
#include <string>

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

// Reads the language choice, which start-up needs before anything else.
int ReadAppLang(const IniFile& ini);
// [main] lock_wait: seconds a store waits for a data folder that another
// process keeps locked (the stores' default when missing or not a number),
// brought into the stores' range.
int ReadLockWait(const IniFile& ini);
// Said when an interactive start finds "mb.ini" unreadable.
QString UnreadableSettingsText(const QString& reason);
// Every other [main] key but lists, with its default, into s. Values that
// would hang or overflow are brought into range.
void ReadProgramSettings(const IniFile& ini, ProgramSettings& s);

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
