/*
 * Reads, writes and copies the settings of [main] by walking the key declarations of kDialogKeys
 * and kWindowPlaceKeys, visiting each with one of three small visitors, so a key's name, default
 * and range come from one place. Numbers are brought into their key's range as they are read, and
 * the grid step is clamped once more by its unit. Times of day are stored as text and parsed back
 * with fallback formats, and the commands are joined and split on "|". Values of [mru] go straight
 * to and from the ini.
 */
#include "app/engine/settings.h"

#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "app/engine/program_paths.h"
#include "base/folder_lock.h"
#include "base/ini_file.h"

namespace {
constexpr const char* kMain = "main";
constexpr const char* kMru = "mru";
}  // namespace

QString UnreadableSettingsText(const QString& reason) {
  return QString("Не удалось прочитать файл настроек:\n%1\n\nСписки не загружены; файл не будет перезаписан.")
      .arg(reason);
}

// Hours allow 1..23, seconds and minutes 1..59: a step of 30 in hours (unit 2) gives 23, and a
// step of 0 in minutes gives 1.
int ClampGridStep(int step, int unit) { return std::clamp(step, 1, unit == 2 ? 23 : 59); }

namespace {

template <typename Field>
int ReadNumber(const IniFile& ini, const NumberKey<Field>& key) {
  // The key's default goes to the ini read and the result is clamped: a max_down_err of 500 in the
  // file becomes 100.
  return std::clamp(ini.ReadInteger(kMain, key.name, key.def), key.min, key.max);
}

// These overloads let WriteKeyFrom write plain and atomic ints through one template.
int Value(int v) { return v; }
int Value(const std::atomic<int>& v) { return v.load(); }

// Each kind of key read from [main] into a ProgramSettings.
struct ReadKeyInto {
  const IniFile& ini;
  ProgramSettings& s;
  template <typename Field>
  void operator()(const NumberKey<Field>& k) const {
    s.*k.field = ReadNumber(ini, k);
  }
  void operator()(const FlagKey& k) const { s.*k.field = ini.ReadBool(kMain, k.name, k.def); }
  void operator()(const TimeKey& k) const {
    TDateTime t;
    // Empty or unparsable text gives the key's default.
    s.*k.field = TimeFromText(ini.ReadString(kMain, k.name, ""), t) ? t : k.def;
  }
  void operator()(const CommandsKey& k) const {
    s.*k.field = CommandsFromText(ini.ReadString(kMain, k.name, ""));
  }
};

// Each kind of key written to [main] from a ProgramSettings.
struct WriteKeyFrom {
  IniFile& ini;
  const ProgramSettings& s;
  template <typename Field>
  void operator()(const NumberKey<Field>& k) const {
    ini.WriteInteger(kMain, k.name, Value(s.*k.field));
  }
  void operator()(const FlagKey& k) const { ini.WriteBool(kMain, k.name, s.*k.field); }
  void operator()(const TimeKey& k) const { ini.WriteString(kMain, k.name, TimeToText(s.*k.field)); }
  void operator()(const CommandsKey& k) const { ini.WriteString(kMain, k.name, CommandsToText(s.*k.field)); }
};

// Each kind of key's field copied from one ProgramSettings to another.
struct CopyKey {
  const ProgramSettings& from;
  ProgramSettings& to;
  template <typename Key>
  void operator()(const Key& k) const {
    // Atomics cannot be copy-assigned, so shared ints are loaded, then stored.
    if constexpr (std::is_same_v<Key, SharedIntKey>)
      to.*k.field = (from.*k.field).load();
    else
      to.*k.field = from.*k.field;
  }
};

}  // namespace

int ReadKey(const IniFile& ini, const IntKey& key) { return ReadNumber(ini, key); }
int ReadKey(const IniFile& ini, const SharedIntKey& key) { return ReadNumber(ini, key); }

void ReadProgramSettings(const IniFile& ini, ProgramSettings& s) {
  for (const MainKey& key : kDialogKeys) std::visit(ReadKeyInto{ini, s}, key);
  // Window place keys are plain IntKeys rather than variants, so the visitor is called directly.
  for (const IntKey& key : kWindowPlaceKeys) ReadKeyInto{ini, s}(key);
  // This must follow the loop, because the unit is read after the step. A step of 40 with unit 2
  // becomes 23.
  s.auto_update_time = ClampGridStep(s.auto_update_time, s.auto_update_time_int);
}

void WriteDialogSettings(IniFile& ini, const ProgramSettings& v) {
  for (const MainKey& key : kDialogKeys) std::visit(WriteKeyFrom{ini, v}, key);
}

void ApplyDialogSettings(const ProgramSettings& from, ProgramSettings& to) {
  for (const MainKey& key : kDialogKeys) std::visit(CopyKey{from, to}, key);
}

std::string ReadMru(const IniFile& ini, MruTextKey key) { return ini.ReadString(kMru, key.name, ""); }
// A missing date reads as 0.
TDateTime ReadMru(const IniFile& ini, MruDateKey key) { return ini.ReadFloat(kMru, key.name, 0); }
void WriteMru(IniFile& ini, MruTextKey key, const std::string& value) {
  ini.WriteString(kMru, key.name, value);
}
void WriteMru(IniFile& ini, MruDateKey key, TDateTime value) { ini.WriteFloat(kMru, key.name, value); }

void WriteWindowPlace(IniFile& ini, const ProgramSettings& s) {
  for (const IntKey& key : kWindowPlaceKeys) WriteKeyFrom{ini, s}(key);
}

std::string TimeToText(TDateTime t) {
  double frac = t - std::floor(t);
  // The fraction of the day is rounded to whole seconds. The modulo wraps a fraction that rounds
  // up to 86400 back to 0, so 23:59:59.6 gives "00:00:00". A t of 0.5 gives 43200 seconds,
  // "12:00:00".
  int secs = static_cast<int>(std::lround(frac * 86400.0)) % 86400;
  return QTime(0, 0).addSecs(secs).toString("HH:mm:ss").toStdString();
}

bool TimeFromText(const std::string& text, TDateTime& t) {
  const QString s = QString::fromStdString(text).trimmed();
  if (s.isEmpty()) return false;
  const QLocale locale = QLocale::system();
  // The formats are tried in order, and the first valid parse wins.
  const QString formats[] = {"H:mm:ss", "H:mm", locale.timeFormat(QLocale::ShortFormat),
                             locale.timeFormat(QLocale::LongFormat)};
  for (const QString& f : formats) {
    QTime time = QTime::fromString(s, f);
    if (time.isValid()) {
      // Milliseconds are dropped: 10:30 gives 37800/86400 = 0.4375.
      t = time.msecsSinceStartOfDay() / 1000 / 86400.0;
      return true;
    }
  }
  return false;
}

std::string CommandsToText(const QStringList& commands) {
  std::string out;
  // An empty list gives "", and ["a","b"] gives "a|b|".
  for (const QString& c : commands) out += c.toStdString() + "|";
  return out;
}

QStringList CommandsFromText(const std::string& text) {
  // The trailing empty piece is dropped along with any empty commands, so "a||b|" reads as [a,b].
  return QString::fromStdString(text).split('|', Qt::SkipEmptyParts);
}
