// Start-up of the real program in a temporary program folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/ui/messages.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct StartupRun {
  std::string trace;
};

// Starts a copy of mb from another working folder and returns its start-up
// trace once it holds the line (the message loop runs: "loop"), in the given
// locale when one is named; the process is ended afterwards.
StartupRun RunUntilLoop(const TempDir& programDir, const QStringList& args, const std::string& line = "loop",
                        const QString& locale = {}) {
  TempDir elsewhere;
  const std::string tracePath = elsewhere.file("trace.txt");
  QProcess mb;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!locale.isEmpty())
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) env.insert(v, locale);
  env.insert("MB_STARTUP_TRACE", QString::fromStdString(tracePath));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  mb.setProcessEnvironment(env);
  mb.setWorkingDirectory(QString::fromStdString(elsewhere.path()));
  mb.start(QString::fromStdString(programDir.file("mb")), args);
  EXPECT_TRUE(mb.waitForStarted(10000));
  bool looped = WaitUntil([&] { return ReadFileBytes(tracePath).find(line + "\n") != std::string::npos; },
                          std::chrono::seconds(60));
  EXPECT_TRUE(looped) << ReadFileBytes(tracePath);
  mb.kill();
  mb.waitForFinished(10000);
  return {ReadFileBytes(tracePath)};
}

void MakeProgramFolder(const TempDir& dir) {
  fs::copy_file(std::string(MB_BIN_DIR) + "/mb", dir.file("mb"));
  for (const char* p : {"fake_source.so", "fake_format.so"})
    fs::copy_file(std::string(MB_TEST_PLUGIN_DIR) + "/" + p, dir.file(p));
}

bool Has(const std::string& trace, const std::string& line) {
  return trace.find(line + "\n") != std::string::npos;
}

TEST(Startup, FindsItsPluginsFromAnotherFolderAndOnlyExactSilentHidesTheSplash) {
  TempDir program;
  MakeProgramFolder(program);
  WriteFileBytes(program.file("mb.ini"), "[main]\napp_lang=1\n");  // no language file there

  const struct {
    QStringList args;
    bool splash;
  } cases[] = {{{}, true}, {{"/silent"}, false}, {{"/SILENT"}, true}, {{"/s"}, true}};
  for (const auto& c : cases) {
    std::string trace = RunUntilLoop(program, c.args).trace;
    SCOPED_TRACE(c.args.join(' ').toStdString() + "\n" + trace);
    EXPECT_EQ(Has(trace, "splash"), c.splash);
    // Binding shows its steps only on the splash screen.
    EXPECT_EQ(Has(trace, "status init plugins: fake_source.so"), c.splash);
    EXPECT_EQ(Has(trace, "status init plugins: fake_format.so"), c.splash);
    EXPECT_TRUE(Has(trace, "forms"));
  }
}

// Qt's own plug-ins never come from the program's folder: a folder others
// can change is refused before Qt looks into it, and Qt's plug-in path is the
// system's alone (Qt adds the program's folder by default).
TEST(Startup, QtsPluginsComeOnlyFromTheSystemsQt) {
  TempDir program;
  MakeProgramFolder(program);
  fs::create_directory(program.file("platforms"));
  const std::string trace = RunUntilLoop(program, {"/silent"}).trace;
  SCOPED_TRACE(trace);
  const std::size_t at = trace.find("qt plug-ins ");
  ASSERT_NE(at, std::string::npos);
  const std::string paths = trace.substr(at + 12, trace.find('\n', at) - at - 12);
  EXPECT_EQ(paths, QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
}

// Without a display no box is shown either: the run ends at once.
TEST(Startup, AProgramFolderOthersCanChangeIsRefusedBeforeQtLooksIntoIt) {
  for (fs::perms open : {fs::perms::group_write, fs::perms::others_write})
    for (const QStringList& args : {QStringList{"/silent"}, QStringList{}}) {
      SCOPED_TRACE(args.join(' ').toStdString());
      TempDir program, elsewhere;
      MakeProgramFolder(program);
      fs::permissions(program.path(), open, fs::perm_options::add);
      QProcess mb;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("MB_STARTUP_TRACE", QString::fromStdString(elsewhere.file("trace.txt")));
      env.insert("QT_QPA_PLATFORM", "offscreen");
      mb.setProcessEnvironment(env);
      mb.start(QString::fromStdString(program.file("mb")), args);
      ASSERT_TRUE(mb.waitForFinished(30000));
      EXPECT_EQ(mb.exitCode(), 1);
      EXPECT_NE(mb.readAllStandardError().indexOf("can be changed by other users"), -1);
      EXPECT_FALSE(fs::exists(elsewhere.file("trace.txt"))) << "Qt started";
    }
}

// The pids of the processes whose parent is pid.
std::vector<int> ChildrenOf(int pid) {
  std::vector<int> children;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFileBytes(e.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent) == 1 && parent == pid)
      children.push_back(std::stoi(name));
  }
  return children;
}

// On a display the refusal is said in a box as well, by a copy of the program
// in a private folder (Qt never starts in the refused one), which is gone once
// the box is; a silent start shows none and ends at once.
TEST(Startup, ARefusedProgramFolderIsSaidInABoxOnADisplay) {
  if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "no xvfb-run";
  for (const QStringList& args : {QStringList{}, QStringList{"/silent"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    TempDir program, elsewhere, runtime;
    MakeProgramFolder(program);
    fs::permissions(program.path(), fs::perms::group_write, fs::perm_options::add);
    const std::string trace = elsewhere.file("trace.txt");
    QProcess xvfb;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.insert("MB_STARTUP_TRACE", QString::fromStdString(trace));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
    xvfb.setProcessEnvironment(env);
    xvfb.start("/usr/bin/xvfb-run", QStringList{"-a", QString::fromStdString(program.file("mb"))} + args);
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    if (args.isEmpty()) {
      const bool boxed = WaitUntil([&] { return Has(ReadFileBytes(trace), "refused folder box"); },
                                   std::chrono::seconds(60));
      EXPECT_TRUE(boxed) << ReadFileBytes(trace);
      EXPECT_EQ(ReadFileBytes(trace), "refused folder box\n");
      // The box's copy is a child of the refused program; ending it ends the wait.
      int refused = 0;
      for (const auto& e : fs::directory_iterator("/proc")) {
        std::error_code ec;
        if (fs::read_symlink(e.path() / "exe", ec) == program.file("mb"))
          refused = std::stoi(e.path().filename().string());
      }
      ASSERT_NE(refused, 0);
      for (int child : ChildrenOf(refused)) kill(child, SIGTERM);
    }
    ASSERT_TRUE(xvfb.waitForFinished(30000));
    EXPECT_EQ(xvfb.exitCode(), 1);
    EXPECT_NE(xvfb.readAllStandardError().indexOf("can be changed by other users"), -1);
    EXPECT_TRUE(fs::is_empty(runtime.path())) << "the private copy is left behind";
    if (!args.isEmpty()) {
      EXPECT_FALSE(fs::exists(trace));
    }
  }
}

TEST(Startup, TheRefusalBoxSaysInRussianHowToMendTheFolder) {
  QString seen;
  MsgKind kind{};
  SetMessageHook([&](const QString& text, MsgKind k) {
    seen = text;
    kind = k;
    return int(MsgOk);
  });
  ShowRefusedProgramFolder("/home/u/mirabar/");
  SetMessageHook({});
  EXPECT_TRUE(seen.startsWith("Программа не запускается из каталога\n/home/u/mirabar/:"))
      << seen.toStdString();
  EXPECT_TRUE(seen.contains("chmod go-w"));
  EXPECT_EQ(kind, MsgKind::Error);
}

// A second start on the program folder of a running program brings that
// one's window forward and ends; a batch run (cron's "/update") runs beside it.
TEST(Startup, ASecondStartHandsOverAndABatchRunGoesBeside) {
  TempDir program, elsewhere;
  MakeProgramFolder(program);
  WriteFileBytes(program.file("mb.ini"), "[main]\n");
  auto start = [&](QProcess& p, const QStringList& args, const std::string& trace) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MB_STARTUP_TRACE", QString::fromStdString(trace));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(program.file("mb")), args);
    return p.waitForStarted(10000);
  };
  const std::string firstTrace = elsewhere.file("first.txt");
  QProcess first;
  ASSERT_TRUE(start(first, {}, firstTrace));
  ASSERT_TRUE(WaitUntil([&] { return Has(ReadFileBytes(firstTrace), "loop"); }, std::chrono::seconds(60)));

  QProcess second;
  ASSERT_TRUE(start(second, {}, elsewhere.file("second.txt")));
  EXPECT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(Has(ReadFileBytes(elsewhere.file("second.txt")), "handed over"));
  EXPECT_FALSE(Has(ReadFileBytes(elsewhere.file("second.txt")), "forms"));
  EXPECT_TRUE(WaitUntil([&] { return Has(ReadFileBytes(firstTrace), "brought forward"); }));

  // No lists: the batch run ends at once, after running as a program of its own.
  QProcess batch;
  ASSERT_TRUE(start(batch, {"/update", "/close"}, elsewhere.file("batch.txt")));
  EXPECT_TRUE(batch.waitForFinished(30000));
  EXPECT_TRUE(Has(ReadFileBytes(elsewhere.file("batch.txt")), "loop"));
  EXPECT_FALSE(Has(ReadFileBytes(elsewhere.file("batch.txt")), "handed over"));

  first.kill();
  first.waitForFinished(10000);
}

// "mb.ini" that cannot be read: a batch run says so on stderr and fails
// instead of running as "no lists"; an interactive start says so in a
// message. The file is left as it was.
TEST(Startup, SettingsThatCannotBeReadFailABatchRunAndAreNotWrittenOver) {
  TempDir program, elsewhere;
  MakeProgramFolder(program);
  const std::string ini = program.file("mb.ini");
  const std::string whole = "[main]\nlists=A\n[A]\nformat=FakeFormat\ntikers=GAZP\n";
  const struct {
    const char* label;
    std::function<void()> make;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); }},
      {"folder", [&] { fs::create_directory(ini); }},
      {"link loop", [&] { fs::create_symlink("mb.ini", ini); }},
      {"binary",
       [&] {
         WriteFileBytes(ini, std::string("\x7f"
                                         "ELF\x02\x01\x01\0\0\0",
                                         10));
       }},
      {"truncated", [&] { WriteFileBytes(ini, whole.substr(0, whole.size() - 7)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(ini);
    c.make();
    std::error_code ec;
    const bool plain = fs::is_regular_file(fs::symlink_status(ini, ec));
    const std::string before = plain ? ReadFileBytes(ini) : std::string();
    QProcess batch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    batch.setProcessEnvironment(env);
    batch.start(QString::fromStdString(program.file("mb")), {"/update", "/silent"});
    ASSERT_TRUE(batch.waitForFinished(30000));
    EXPECT_NE(batch.exitCode(), 0);
    EXPECT_TRUE(batch.readAllStandardError().contains("settings could not be read"));
    if (plain) {
      EXPECT_EQ(ReadFileBytes(ini), before);
    } else {
      EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(ini, ec)));
    }
  }
  // Interactive: the message (its box waits for an answer; the run ends there).
  RunUntilLoop(program, {}, "settings unreadable");
}

// A failure inside start-up (a step that throws) or inside the running
// message loop: a batch run, and a start without a display, say why on stderr
// and end with a failed status; none waits on a box nobody can answer.
TEST(Startup, AFailureInsideEndsABatchRunWithItsReasonAndNoBox) {
  TempDir program;
  MakeProgramFolder(program);
  WriteFileBytes(program.file("mb.ini"), "[main]\nlists=\n");
  const struct {
    QStringList args;
    const char* step;
  } cases[] = {
      {{"/update", "/silent"}, "forms"},  {{"/update", "/close"}, "forms"},
      {{"/convert", "/close"}, "forms"},  {{"/convert", "/silent"}, "forms"},
      {{"/update", "/silent"}, "ready"},  {{"/update", "/close"}, "ready"},
      {{"/convert", "/silent"}, "ready"}, {{}, "forms"},
      {{"/update", "/close"}, "splash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString() + " failing at " + c.step);
    QProcess mb;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display named at all: the program itself falls back to offscreen.
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(v);
    env.insert("MB_STARTUP_FAIL_AT", c.step);
    mb.setProcessEnvironment(env);
    mb.start(QString::fromStdString(program.file("mb")), c.args);
    ASSERT_TRUE(mb.waitForStarted(10000));
    const bool ended = mb.waitForFinished(30000);
    if (!ended) {
      mb.kill();
      mb.waitForFinished(10000);
    }
    EXPECT_TRUE(ended) << "the run waits (on a box)";
    EXPECT_EQ(mb.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(mb.exitCode(), 0);
    const QByteArray err = mb.readAllStandardError();
    EXPECT_TRUE(err.contains(QByteArray("start-up step failed: ") + c.step)) << err.toStdString();
  }
}

// Sends SIGTERM to every process whose executable is path.
void EndProcessesOf(const std::string& path) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink(e.path() / "exe", ec) == path) kill(std::stoi(pid), SIGTERM);
  }
}

// On a real X server (Xvfb) the program shows its window with the lists of
// its mb.ini, through the xcb platform rather than offscreen.
TEST(Startup, ShowsItsWindowOnARealDisplay) {
  if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "no xvfb-run";
  TempDir program, elsewhere;
  MakeProgramFolder(program);
  WriteFileBytes(program.file("mb.ini"),
                 "[main]\nlists=Акции,Futures\n[Акции]\nformat=FakeFormat\ntikers=GAZP,SBER\n");
  const std::string trace = elsewhere.file("trace.txt");
  QProcess xvfb;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("DISPLAY");
  env.insert("MB_STARTUP_TRACE", QString::fromStdString(trace));
  xvfb.setProcessEnvironment(env);
  xvfb.start("/usr/bin/xvfb-run", {"-a", QString::fromStdString(program.file("mb"))});
  ASSERT_TRUE(xvfb.waitForStarted(10000));
  const bool looped = WaitUntil([&] { return ReadFileBytes(trace).find("loop\n") != std::string::npos; },
                                std::chrono::seconds(60));
  // Ending the program itself, found by its executable: xvfb-run then ends
  // its X server on its own.
  EndProcessesOf(program.file("mb"));
  xvfb.waitForFinished(20000);
  ASSERT_TRUE(looped) << ReadFileBytes(trace);
  EXPECT_TRUE(Has(ReadFileBytes(trace), "platform xcb"));
  EXPECT_TRUE(Has(ReadFileBytes(trace), "status make list: Акции"));
}

TEST(Startup, WithoutALanguageFileTheMessagesStayTheProgramsOwn) {
  TempDir empty;
  EXPECT_FALSE(LoadLanguageFile(QString::fromStdString(empty.path())));
  EXPECT_EQ(MessageText(kMsgNotDuringUpdate),
            QString("Данную операцию не рекомендуется выполнять при запущенном обновлении!"));
  EXPECT_EQ(MessageText(125), QString());  // an entry the table does not hold
}

// Qt's own texts (the standard buttons under the program's Russian questions,
// the folder chooser) follow the user's language, as the program's do.
TEST(Startup, QtsOwnTextsComeInTheUsersLanguage) {
  TempDir program;
  MakeProgramFolder(program);
  const std::string trace = RunUntilLoop(program, {"/silent"}, "loop", "ru_RU.UTF-8").trace;
  EXPECT_TRUE(Has(trace, "qt texts ru_RU")) << trace;

  ASSERT_TRUE(LoadQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)));
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Да");
  EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Нет");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Отмена");
  QFileDialog chooser;
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::Directory);
  const QLabel* lookIn = chooser.findChild<QLabel*>("lookInLabel");
  ASSERT_NE(lookIn, nullptr);
  EXPECT_NE(lookIn->text(), "Look in:");
  EXPECT_FALSE(lookIn->text().contains(QRegularExpression("[A-Za-z]"))) << lookIn->text().toStdString();
}

TEST(Startup, MessageBoxesGoThroughTheHookAsPlainText) {
  QString seen;
  MsgKind kind{};
  SetMessageHook([&](const QString& text, MsgKind k) {
    seen = text;
    kind = k;
    return int(MsgYes);
  });
  EXPECT_EQ(ShowMessage(nullptr, kMsgDeleteListQuestion, MsgKind::Question, "<b>Мой</b> ?"), MsgYes);
  EXPECT_EQ(seen, QString("Вы действительно хотите удалить список: <b>Мой</b> ?"));
  EXPECT_EQ(kind, MsgKind::Question);
  SetMessageHook({});
}

}  // namespace
