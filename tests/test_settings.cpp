// Program settings and the common services.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "Common.h"
#include "Services.h"
#include "Settings.h"
#include "ini_file.h"
#include "messages.h"
#include "temp_dir.h"
#include "url_recorder.h"

namespace {

// An IniFile with no text has no values, so every field must come from the defaults.
TEST(Settings, NoFileGivesEveryDefault) {
  IniFile ini;
  TProgramSettings s;
  s.request_delay = 77;  // proves the read sets every field
  ReadProgramSettings(ini, s);
  EXPECT_FALSE(s.hide_in_tray);
  EXPECT_FALSE(s.start_auto);
  EXPECT_FALSE(s.auto_update);
  EXPECT_EQ(s.auto_update_seq, 0);
  EXPECT_EQ(s.auto_update_period, 300);
  EXPECT_EQ(s.auto_update_time, 5);
  EXPECT_EQ(s.auto_update_time_int, 1);
  // Times are compared as "hh:mm:ss" text through TimeToText.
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

TEST(Settings, ValuesAsStoredAndTheirRanges) {
  const struct {
    const char* text;
    std::function<bool(const TProgramSettings&)> check;
  } cases[] = {
      {"serial_get=0", [](auto& s) { return !s.serial_get; }},
      {"serial_get=7", [](auto& s) { return s.serial_get; }},
      {"auto_update=yes", [](auto& s) { return !s.auto_update; }},  // a word reads as default
      {"auto_update=1", [](auto& s) { return s.auto_update; }},
      {"auto_update_seq=1", [](auto& s) { return s.auto_update_seq == 1; }},
      {"auto_run_cmd=a b|c|", [](auto& s) { return s.auto_run_cmd == QStringList{"a b", "c"}; }},
      {"auto_run_cmd=a||b|", [](auto& s) { return s.auto_run_cmd == QStringList{"a", "b"}; }},
      {"auto_update_time_range1=9:05", [](auto& s) { return TimeToText(s.auto_update_time_range1) == "09:05:00"; }},
      {"auto_update_time_range2=25:99", [](auto& s) { return TimeToText(s.auto_update_time_range2) == "19:00:00"; }},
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
  };
  // Each case reads a fresh [main] section, so no value leaks between cases. The cases show the
  // upper bound of auto_update_time following auto_update_time_int: 59 with the default 1, 23 with
  // 2.
  for (const auto& c : cases) {
    IniFile ini;
    ini.setText(std::string("[main]\n") + c.text + "\n");
    TProgramSettings s;
    ReadProgramSettings(ini, s);
    EXPECT_TRUE(c.check(s)) << c.text;
  }
  // Each command ends with "|", the separator the reader splits on; the "a||b|" case shows that
  // empty pieces are dropped on reading.
  EXPECT_EQ(CommandsToText({"a", "b c"}), "a|b c|");
}

TEST(Settings, FailedSaveIsReportedAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("mb.ini");
  WriteFileBytes(path, "[main]\nlists=A\n");
  IniFile ini(path);
  ini.WriteString("main", "lists", "B");
  QString reported;
  // The hook records the message text and answers MsgOk, so no dialog waits for a user.
  SetMessageHook([&](const QString& t, MsgKind) { return reported = t, int(MsgOk); });
  // A disk that takes no more bytes: the child's writes fail with EFBIG.
  pid_t child = fork();
  // The child caps file size at 4 bytes and ignores SIGXFSZ, so an oversized write fails with
  // EFBIG instead of killing the process.
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4, 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    // ?: binds looser than ||, so the child exits 0 only when the save returned false and a
    // message was reported.
    _exit(SaveSettingsFile(ini, nullptr) || reported.isEmpty() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The child's copy of reported does not reach the parent, so the check on reported below depends
  // on the second save alone.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The old file must keep its bytes even though the save failed partway.
  EXPECT_EQ(ReadFileBytes(path), "[main]\nlists=A\n");
  // A folder that is gone.
  IniFile lost(dir.file("gone/mb.ini"));
  EXPECT_FALSE(SaveSettingsFile(lost, nullptr));
  EXPECT_FALSE(reported.isEmpty());
  // Emptying the hook stops later tests from writing through a reference to this test's finished
  // local.
  SetMessageHook({});
}

TEST(Services, VersionStringHasTheVersionAndTheFileDate) {
  QString v = GetVersionString();
  // MB_TEST_VERSION is a string literal joined to the adjacent literals at compile time.
  EXPECT_TRUE(v.startsWith("Version: " MB_TEST_VERSION "  ( ")) << v.toStdString();
  EXPECT_TRUE(v.endsWith(" )"));
}

TEST(Services, AutostartEntryFollowsTheSettingWithQuotedPath) {
  TempDir dir;
  // With XDG_CONFIG_HOME in the temporary folder, the autostart entry lands under autostart/
  // there, not in the user's configuration.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  const std::string entry = dir.file("autostart/mirabar.desktop");
  SetAutostart(true);
  std::string text = ReadFileBytes(entry);
  // The Exec line must carry the quoted program path followed by /tray.
  EXPECT_NE(text.find("Exec=" + DesktopExecQuote(ProgramFilePath()) + " /tray\n"), std::string::npos)
      << text;
  SetAutostart(false);
  EXPECT_FALSE(std::filesystem::exists(entry));
  SetAutostart(false);  // nothing to remove: no failure
  unsetenv("XDG_CONFIG_HOME");
}

TEST(Services, DesktopExecQuoting) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/opt/mb/mb", R"("/opt/mb/mb")"},
      {"/home/a b/mb", R"("/home/a b/mb")"},
      {"/x\"y/mb", R"("/x\\"y/mb")"},
      {"/x$y/mb", R"("/x\\$y/mb")"},
      {"/x`y/mb", R"("/x\\`y/mb")"},
      {"/x\\y/mb", R"("/x\\\\y/mb")"},
      {"/100%/mb", R"("/100%%/mb")"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecQuote(c.in), c.out) << c.in;
}

TEST(Services, ShellCommandSplitsAtTheFirstBlankOrAfterAQuotedPath) {
  const struct {
    const char* in;
    const char* file;
    const char* params;
  } cases[] = {{"notify", "notify", ""},
               {"notify a b c", "notify", "a b c"},
               {"\"/my apps/run\" -x 1", "/my apps/run", "-x 1"},
               {"\"/my apps/run\"", "/my apps/run", ""}};
  // Without a leading quote the split is at the first blank; with one, the file is the quoted text
  // without its quotes and params are what follows.
  for (const auto& c : cases) {
    QString file, params;
    SplitShellCommand(c.in, file, params);
    EXPECT_EQ(file, QString(c.file)) << c.in;
    EXPECT_EQ(params, QString(c.params)) << c.in;
  }
}

// Scripts that append to a marker file show order and waiting.
class RunCommandsTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir.file(name);
    WriteFileBytes(path, "#!/bin/sh\n" + body + "\n");
    // owner_all gives the owner read, write and execute rights, so the script runs directly
    // through its #! line.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  bool RunAndWait(const QStringList& cmds, bool shell, bool wait) {
    bool done = false;
    RunCommands(cmds, shell, wait, [&] { done = true; });
    // Events are processed on each poll, so a completion delivered through the event loop can set
    // done.
    return WaitUntil([&] {
      QCoreApplication::processEvents();
      return done;
    });
  }
  TempDir dir;
};

TEST_F(RunCommandsTest, WaitingRunsOneAfterAnotherAndSkipsFailures) {
  const std::string log = dir.file("log");
  std::string first = Script("first", "sleep 0.3; echo first >> " + log);
  std::string second = Script("second", "echo \"second $1 $2\" >> " + log);
  ASSERT_TRUE(RunAndWait({QString::fromStdString(first), "/no/such/program",
                          QString::fromStdString(second) + " a \"b c\""},
                         false, true));
  // first sleeps 0.3 s yet is logged first, showing the wait; the quoted "b c" reaches the script
  // as a single $2.
  EXPECT_EQ(ReadFileBytes(log), "first\nsecond a b c\n");
}

TEST_F(RunCommandsTest, WithoutWaitingAllStartAndTheUiNeverBlocks) {
  const std::string log = dir.file("log");
  std::string a = Script("a", "echo a >> " + log);
  ASSERT_TRUE(RunAndWait({QString::fromStdString(a), QString::fromStdString(a)}, false, false));
  // Without waiting, done may come before the scripts end, so the log is polled on its own.
  EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(log) == "a\na\n"; }));
}

TEST_F(RunCommandsTest, ShellModeOpensWithoutParametersAndNeverWaits) {
  // The recorder takes the file-scheme open, so no desktop program starts.
  UrlRecorder recorder("file");
  const std::string log = dir.file("log");
  std::string slow = Script("slow", "sleep 2; echo $1 >> " + log);
  ASSERT_TRUE(RunAndWait({"/tmp/report.html", QString::fromStdString(slow) + " x"}, true, true));
  // Exactly one open is expected: the document path goes through the desktop open as a file URL.
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(recorder.urls[0].toLocalFile(), QString("/tmp/report.html"));
  EXPECT_EQ(ReadFileBytes(log), "");  // done came before the slow command ended
}

}  // namespace
