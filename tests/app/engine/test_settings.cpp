// Program settings and the common services.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>

#include "app/engine/app_context.h"
#include "app/engine/program_paths.h"
#include "app/engine/settings.h"
#include "base/ini_file.h"
#include "tests/support/temp_dir.h"

namespace {

// An IniFile given no text is read as if mb.ini were missing, so every field checked below must
// come back as its default; the seeded 77 has to turn into 3.
TEST(Settings, NoFileGivesEveryDefault) {
  IniFile ini;
  ProgramSettings s;
  s.request_delay = 77;  // proves the read sets every field
  ReadProgramSettings(ini, s);
  EXPECT_FALSE(s.hide_in_tray);
  EXPECT_FALSE(s.start_auto);
  EXPECT_FALSE(s.auto_update);
  EXPECT_EQ(s.auto_update_seq, 0);
  EXPECT_EQ(s.auto_update_period, 300);
  EXPECT_EQ(s.auto_update_time, 5);
  EXPECT_EQ(s.auto_update_time_int, 1);
  // TimeToText prints hours, minutes and seconds with two digits each, so the two defaults are
  // 10:30 and 19:00 on the dot.
  EXPECT_EQ(TimeToText(s.auto_update_time_range1), "10:30:00");
  EXPECT_EQ(TimeToText(s.auto_update_time_range2), "19:00:00");
  EXPECT_FALSE(s.auto_run);
  EXPECT_TRUE(s.auto_run_cmd.isEmpty());
  EXPECT_TRUE(s.serial_get);
  EXPECT_EQ(s.update_back_day, 1);
  EXPECT_EQ(s.max_down_err, 3);
  EXPECT_EQ(s.down_step_day, 100);
  EXPECT_EQ(s.request_delay, 3);
  EXPECT_EQ(s.win_pos_x, 100);
  EXPECT_EQ(s.win_pos_y, 100);
  EXPECT_EQ(s.win_width, 650);
  EXPECT_EQ(s.win_height, 400);
}

// Each case is the body of a fresh [main] section, one key or several separated by newlines,
// paired with a check on what ReadProgramSettings made of it.
TEST(Settings, ValuesAsStoredAndTheirRanges) {
  // Nothing is kept between cases, so one case's value can never satisfy another's check.
  const struct {
    const char* text;
    // A predicate rather than an expected value, because each case looks at a different field.
    std::function<bool(const ProgramSettings&)> check;
  } cases[] = {
      {"serial_get=0", [](auto& s) { return !s.serial_get; }},
      {"serial_get=7", [](auto& s) { return s.serial_get; }},
      {"auto_update=yes", [](auto& s) { return !s.auto_update; }},  // a word reads as default
      {"auto_update=1", [](auto& s) { return s.auto_update; }},
      {"auto_update_seq=1", [](auto& s) { return s.auto_update_seq == 1; }},
      {"auto_run_cmd=a b|c|",
       [](auto& s) {
         // auto_run_cmd is split on '|': spaces stay inside a command, and the trailing bar closes
         // the last command without adding an empty one.
         return s.auto_run_cmd == QStringList{"a b", "c"};
       }},
      {"auto_run_cmd=a||b|",
       [](auto& s) {
         // An empty command between two bars is dropped, so "a||b|" gives two commands, not three.
         return s.auto_run_cmd == QStringList{"a", "b"};
       }},
      {"auto_update_time_range1=9:05",
       [](auto& s) { return TimeToText(s.auto_update_time_range1) == "09:05:00"; }},
      {"auto_update_time_range2=25:99",
       [](auto& s) { return TimeToText(s.auto_update_time_range2) == "19:00:00"; }},
      // Values that would hang or overflow are brought into range.
      {"auto_update_time=0", [](auto& s) { return s.auto_update_time == 1; }},
      {"auto_update_time=90", [](auto& s) { return s.auto_update_time == 59; }},
      {"auto_update_time=30\nauto_update_time_int=2", [](auto& s) { return s.auto_update_time == 23; }},
      {"auto_update_time_int=5", [](auto& s) { return s.auto_update_time_int == 2; }},
      {"down_step_day=-4", [](auto& s) { return s.down_step_day == 0; }},
      {"request_delay=5000000", [](auto& s) { return s.request_delay == 100; }},
      {"request_delay=-1", [](auto& s) { return s.request_delay == 0; }},
      {"auto_update_period=0", [](auto& s) { return s.auto_update_period == 1; }},
      {"max_down_err=0", [](auto& s) { return s.max_down_err == 0; }},
      // The file holds what the settings dialog could have set.
      {"update_back_day=365", [](auto& s) { return s.update_back_day == 100; }},
      {"max_down_err=-2", [](auto& s) { return s.max_down_err == 0; }},
      {"down_step_day=40000", [](auto& s) { return s.down_step_day == 32767; }},
      {"app_lang=1", [](auto& s) { return s.app_lang == 1; }},
  };
  // A new IniFile and ProgramSettings for every case; the case text is streamed into the failure
  // message so a failing row names itself.
  for (const auto& c : cases) {
    IniFile ini;
    // ReadProgramSettings reads the [main] section; the closing newline ends the last key line.
    ini.setText(std::string("[main]\n") + c.text + "\n");
    ProgramSettings s;
    ReadProgramSettings(ini, s);
    EXPECT_TRUE(c.check(s)) << c.text;
  }
  // CommandsToText writes the stored form the read accepts: each command followed by '|', the last
  // one included.
  EXPECT_EQ(CommandsToText({"a", "b c"}), "a|b c|");
}

// "mb.ini" that someone else could have written: its commands are not taken,
// and the file the program writes back holds none of them. Every write makes
// the file the user's own, 0600, whatever it was.
TEST(Settings, CommandsOfAFileOthersCanChangeAreNotCarriedIntoTheWrittenFile) {
  // One permission setup for mb.ini and whether the commands it holds must be refused.
  struct Case {
    const char* label;
    // Permission bits given to mb.ini after it is written and before it is opened.
    mode_t mode;
    bool otherOwner;  // given to "nobody"; only where the suite runs as root
    // Expected value of settingsCommandsRefused, and whether auto_run_cmd must come back empty.
    bool refused;
  };
  // A file only its owner can change is accepted even when others can read it; 0666 or a file
  // owned by another user is refused.
  const Case cases[] = {{"own, private", 0600, false, false},
                        {"own, world-readable", 0644, false, false},
                        {"writable by others", 0666, false, true},
                        {"another user's", 0644, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The account is looked up only for the other-owner case, so other stays null elsewhere and
    // the chown below is skipped.
    const passwd* other = c.otherOwner ? getpwnam("nobody") : nullptr;
    // Giving a file to another uid needs root; without root or without that account, the case is
    // skipped rather than failed.
    if (c.otherOwner && (geteuid() != 0 || !other)) continue;  // no user to give it to
    TempDir program;
    // The folder is writable only by its owner, so the outcome depends only on the file's mode and
    // owner.
    ASSERT_EQ(chmod(program.path().c_str(), 0755), 0);
    AppContext ctx(program.path());
    const std::string& settingsPath = ctx.settingsPath;
    // The file holds an auto-run command, the value the refusal must keep out of the settings.
    WriteFileBytes(settingsPath, "[main]\nauto_run=1\nauto_run_cmd=touch /tmp/x|\n");
    ASSERT_EQ(chmod(settingsPath.c_str(), c.mode), 0);
    if (other) {
      ASSERT_EQ(chown(settingsPath.c_str(), other->pw_uid, other->pw_gid), 0);
    }
    // OpenSettingsFile is where mode and owner are judged; the later read only sees what it let
    // through.
    IniFile ini = ctx.OpenSettingsFile();
    EXPECT_EQ(ctx.settingsCommandsRefused, c.refused);
    ProgramSettings s;
    ReadProgramSettings(ini, s);
    EXPECT_EQ(s.auto_run_cmd.isEmpty(), c.refused);
    // Writing an unrelated key makes UpdateFile rewrite the file, and that rewrite's mode, owner
    // and bytes are what the checks below look at.
    ini.WriteInteger("main", "win_pos_x", 5);
    ASSERT_TRUE(ini.UpdateFile());
    struct stat st {};
    ASSERT_EQ(stat(settingsPath.c_str(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so every case has
    // to end at exactly 0600; for example, 0666 becomes 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The rewritten file belongs to the running user even in the case that began as nobody's.
    EXPECT_EQ(st.st_uid, geteuid());
    // A refused file loses its commands on the rewrite, while an accepted one still holds the key.
    EXPECT_EQ(ReadFileBytes(settingsPath).find("auto_run_cmd") == std::string::npos, c.refused);
    // Reading the file back fresh shows the new key survived the rewrite.
    EXPECT_EQ(IniFile(settingsPath).ReadInteger("main", "win_pos_x", 0), 5);
  }
}

// The key that bounds the stores' wait for a data folder's lock.
TEST(Settings, LockWaitHasADefaultAndTheStoresRange) {
  // An empty section gives the default of 30; negatives rise to 0, anything above 3600 falls to
  // 3600, and a value that is not a number reads as the default, not as 0.
  const std::pair<const char*, int> cases[] = {{"", 30},
                                               {"lock_wait=5\n", 5},
                                               {"lock_wait=0\n", 0},
                                               {"lock_wait=-3\n", 0},
                                               {"lock_wait=99999\n", 3600},
                                               {"lock_wait=soon\n", 30}};
  for (const auto& [line, seconds] : cases) {
    IniFile ini;
    ini.setText(std::string("[main]\n") + line);
    // ReadKey takes its default and its range from the key given, here main_key::kLockWait.
    EXPECT_EQ(ReadKey(ini, main_key::kLockWait), seconds) << line;
  }
}

// The expected text is "Version: ", the build's version, two spaces and "( " at the start and " )"
// at the end; what lies between is not compared.
TEST(Services, VersionStringHasTheVersionAndTheFileDate) {
  QString v = GetVersionString();
  EXPECT_TRUE(v.startsWith("Version: " MB_TEST_VERSION "  ( ")) << v.toStdString();
  EXPECT_TRUE(v.endsWith(" )"));
}

}  // namespace
