#include "app/engine/settings.h"

#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "app/engine/program_paths.h"
#include "base/folder_lock.h"
#include "base/ini_file.h"

namespace {
constexpr const char* kMain = "main";
}

int ReadAppLang(const IniFile& ini) { return ini.ReadInteger(kMain, "app_lang", 0); }

int ReadLockWait(const IniFile& ini) {
  return std::clamp(ini.ReadInteger(kMain, "lock_wait", kDefaultLockWaitSeconds), 0, kMaxLockWaitSeconds);
}

QString UnreadableSettingsText(const QString& reason) {
  return QString("Не удалось прочитать файл настроек:\n%1\n\nСписки не загружены; файл не будет перезаписан.")
      .arg(reason);
}

int ClampGridStep(int step, int unit) { return std::clamp(step, 1, unit == 2 ? 23 : 59); }

void ReadProgramSettings(const IniFile& ini, ProgramSettings& s) {
  auto integer = [&](const char* key, int def) { return ini.ReadInteger(kMain, key, def); };
  auto boolean = [&](const char* key, bool def) { return ini.ReadBool(kMain, key, def); };
  auto time = [&](const char* key, TDateTime def) {
    TDateTime t;
    return TimeFromText(ini.ReadString(kMain, key, ""), t) ? t : def;
  };
  s.hide_in_tray = boolean("hide_in_tray", false);
  s.start_auto = boolean("start_auto", false);
  s.auto_update = boolean("auto_update", false);
  s.auto_update_seq = integer("auto_update_seq", 0);
  // An automatic update on every tick of the clock would flood the vendors.
  s.auto_update_period = std::max(1, integer("auto_update_period", 300));
  s.auto_update_time_int = std::clamp(integer("auto_update_time_int", 1), 0, 2);
  // A grid step of 0 would never reach the next update time.
  s.auto_update_time = ClampGridStep(integer("auto_update_time", 5), s.auto_update_time_int);
  s.auto_update_time_range1 = time("auto_update_time_range1", 10.5 / 24);
  s.auto_update_time_range2 = time("auto_update_time_range2", 19.0 / 24);
  s.auto_run = boolean("auto_run", false);
  s.auto_run_after = integer("auto_run_after", 0);
  s.auto_run_shell = boolean("auto_run_shell", false);
  s.auto_run_wite = boolean("auto_run_wite", false);
  s.auto_run_cmd = CommandsFromText(ini.ReadString(kMain, "auto_run_cmd", ""));
  s.serial_get = boolean("serial_get", true);
  s.update_back_day = integer("update_back_day", 1);
  s.max_down_err = integer("max_down_err", 3);
  // A negative step would never advance a period download.
  s.down_step_day = std::max(0, integer("down_step_day", 100));
  // The pause is counted in milliseconds; the dialog's range keeps it finite.
  s.request_delay = std::clamp(integer("request_delay", 3), 0, 100);
  s.edit_xl = boolean("edit_xl", false);
  s.win_pos_x = integer("win_pos_x", 100);
  s.win_pos_y = integer("win_pos_y", 100);
  s.win_height = integer("win_height", 400);
  s.win_width = integer("win_width", 650);
}

std::string TimeToText(TDateTime t) {
  double frac = t - std::floor(t);
  int secs = static_cast<int>(std::lround(frac * 86400.0)) % 86400;
  return QTime(0, 0).addSecs(secs).toString("HH:mm:ss").toStdString();
}

bool TimeFromText(const std::string& text, TDateTime& t) {
  const QString s = QString::fromStdString(text).trimmed();
  if (s.isEmpty()) return false;
  const QLocale locale = QLocale::system();
  const QString formats[] = {"H:mm:ss", "H:mm", locale.timeFormat(QLocale::ShortFormat),
                             locale.timeFormat(QLocale::LongFormat)};
  for (const QString& f : formats) {
    QTime time = QTime::fromString(s, f);
    if (time.isValid()) {
      t = time.msecsSinceStartOfDay() / 1000 / 86400.0;
      return true;
    }
  }
  return false;
}

std::string CommandsToText(const QStringList& commands) {
  std::string out;
  for (const QString& c : commands) out += c.toStdString() + "|";
  return out;
}

QStringList CommandsFromText(const std::string& text) {
  return QString::fromStdString(text).split('|', Qt::SkipEmptyParts);
}
