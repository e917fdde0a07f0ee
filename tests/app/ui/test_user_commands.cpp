// The user's commands after an update, autostart, and saving "mb.ini" with the
// failure told to the user.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "app/engine/program_paths.h"
#include "app/ui/user_commands.h"
#include "base/ini_file.h"
#include "base/ui/dialog_support.h"
#include "base/ui/messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/url_recorder.h"

namespace {

// The save is checked twice, once in a forked child whose file size limit makes writes fail and
// once against a folder that does not exist. Each time SaveSettingsFile must return false and the
// hook must receive a message.
TEST(Settings, FailedSaveIsReportedAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("mb.ini");
  WriteFileBytes(path, "[main]\nlists=A\n");
  IniFile ini(path);
  ini.WriteString("main", "lists", "B");
  QString reported;
  // The hook stores the text and answers MsgOk, so no dialog appears; the comma expression assigns
  // first and then yields the int.
  SetMessageHook([&](const QString& t, MsgKind) { return reported = t, int(MsgOk); });
  // A disk that takes no more bytes: the child's writes fail with EFBIG.
  pid_t child = fork();
  if (child == 0) {
    // If SIGXFSZ were not ignored, going past RLIMIT_FSIZE would kill the child instead of making
    // the write fail.
    signal(SIGXFSZ, SIG_IGN);
    // The soft and hard limit are both 4 bytes, so any file write past the 4th byte fails.
    rlimit limit{4, 4};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child exits with 0 only when the save failed and a message was reported. Its memory is a
    // copy, so the parent's reported never sees this assignment.
    _exit(SaveSettingsFile(ini, nullptr) || reported.isEmpty() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent reads the file from disk: the failed save must have left the old content in place.
  EXPECT_EQ(ReadFileBytes(path), "[main]\nlists=A\n");
  // A folder that is gone.
  IniFile lost(dir.file("gone/mb.ini"));
  // reported is still empty in the parent at this point, so the next check proves that this very
  // call reported the failure.
  EXPECT_FALSE(SaveSettingsFile(lost, nullptr));
  EXPECT_FALSE(reported.isEmpty());
  // The hook is removed so that later messages do not write into reported after it has gone out of
  // scope.
  SetMessageHook({});
}

TEST(Services, AutostartEntryFollowsTheSettingWithQuotedPath) {
  TempDir dir;
  // The expected entry path below lies under XDG_CONFIG_HOME, so pointing it at the temp folder
  // keeps the real autostart folder untouched.
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  const std::string entry = dir.file("autostart/mirabar.desktop");
  SetAutostart(true);
  std::string text = ReadFileBytes(entry);
  // The Exec line must carry the program path quoted by DesktopExecQuote, followed by /tray.
  EXPECT_NE(text.find("Exec=" + DesktopExecQuote(ProgramFilePath()) + " /tray\n"), std::string::npos) << text;
  SetAutostart(false);
  EXPECT_FALSE(std::filesystem::exists(entry));
  // The test only requires this call to complete when there is no entry left to remove.
  SetAutostart(false);  // nothing to remove: no failure
  unsetenv("XDG_CONFIG_HOME");
}

TEST(Services, DesktopExecQuoting) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/opt/mb/mb", R"("/opt/mb/mb")"}, {"/home/a b/mb", R"("/home/a b/mb")"},
      {"/x\"y/mb", R"("/x\\"y/mb")"},    {"/x$y/mb", R"("/x\\$y/mb")"},
      {"/x`y/mb", R"("/x\\`y/mb")"},     {"/x\\y/mb", R"("/x\\\\y/mb")"},
      {"/100%/mb", R"("/100%%/mb")"},
  };
  // Each path is wrapped in double quotes. Inside them, ", $ and ` get two backslashes, a
  // backslash becomes four, and % is doubled. For example, /x$y/mb gives "/x\\$y/mb".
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
  // An unquoted command ends its file at the first blank. A quoted one drops the quotes, and its
  // parameters start after the following blank. For example, "\"/my apps/run\" -x 1" gives /my
  // apps/run and -x 1.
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
  // The owner_all permission gives read, write and execute to the owner only, which is enough to
  // run the script.
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir.file(name);
    WriteFileBytes(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // Returns true only if the done callback ran before WaitUntil gave up. Pending Qt events are
  // processed on each poll before done is checked.
  bool RunAndWait(const QStringList& cmds, bool shell, bool wait) {
    bool done = false;
    RunCommands(cmds, shell, wait, [&] { done = true; });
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
  // first sleeps 0.3 s yet its line comes before second's, which shows that each command ends
  // before the next starts. The missing program is skipped, and "b c" arrives as one argument.
  ASSERT_TRUE(RunAndWait(
      {QString::fromStdString(first), "/no/such/program", QString::fromStdString(second) + " a \"b c\""},
      false, true));
  EXPECT_EQ(ReadFileBytes(log), "first\nsecond a b c\n");
}

TEST_F(RunCommandsTest, WithoutWaitingAllStartAndTheUiNeverBlocks) {
  const std::string log = dir.file("log");
  std::string a = Script("a", "echo a >> " + log);
  // done may come before either script has written, so the log is polled until both lines are
  // there.
  ASSERT_TRUE(RunAndWait({QString::fromStdString(a), QString::fromStdString(a)}, false, false));
  EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(log) == "a\na\n"; }));
}

TEST_F(RunCommandsTest, ShellModeOpensWithoutParametersAndNeverWaits) {
  UrlRecorder recorder("file");
  const std::string log = dir.file("log");
  std::string slow = Script("slow", "sleep 2; echo $1 >> " + log);
  // With shell mode on, wait is on here too, yet done is expected before the slow script's 2 s
  // sleep ends. The html path must reach the desktop opener, recorded for the file scheme.
  ASSERT_TRUE(RunAndWait({"/tmp/report.html", QString::fromStdString(slow) + " x"}, true, true));
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(recorder.urls[0].toLocalFile(), QString("/tmp/report.html"));
  EXPECT_EQ(ReadFileBytes(log), "");  // done came before the slow command ended
}

}  // namespace
