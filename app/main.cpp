// Start-up: from the program file to the running message loop.
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "app/engine/app_context.h"
#include "app/engine/command_line.h"
#include "app/engine/program_paths.h"
#include "app/engine/settings.h"
#include "app/tool_wiring.h"
#include "app/tools/converter/converter_dialog.h"
#include "app/ui/instance_guard.h"
#include "app/ui/main_window.h"
#include "app/ui/splash_screen.h"
#include "app/ui/tool_launcher.h"
#include "app/ui/update_control.h"
#include "base/file_io.h"
#include "base/folder_lock.h"
#include "base/ini_file.h"
#include "base/owner_check.h"
#include "base/ui/messages.h"

namespace {

// Where a failure inside the program is told. A box waits for a click that a
// batch run (cron) or a start without a display never gets, so those say it
// on stderr; only an interactive start on a real display shows the box.
bool g_failuresToStderr = true;

std::string ExceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return *e.what() ? e.what() : "exception";
  } catch (...) {
    return "unknown exception";
  }
}

void ReportFailure(const std::string& why) {
  if (g_failuresToStderr) {
    std::fprintf(stderr, "mb: the program failed: %s\n", why.c_str());
    std::fflush(stderr);
  } else {
    ShowMessageText(nullptr, QString::fromStdString(why), MsgKind::Error);
  }
}

// Qt cannot carry an exception out of an event handler; one that escapes is
// told here. An interactive run goes on after the box; a batch run ends with
// a non-zero status, since what it was doing cannot be trusted to finish.
class Application : public QApplication {
 public:
  using QApplication::QApplication;
  bool batch = true;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      ReportFailure(ExceptionText(std::current_exception()));
      if (batch) QCoreApplication::exit(kFailedInside);
    }
    return false;
  }
  static constexpr int kFailedInside = 3;
};

bool HasExactArg(int argc, char** argv, const char* arg) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], arg) == 0) return true;
  return false;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Without a display Qt would abort; batch runs from cron or a terminal use
// the offscreen platform instead. A variable set to nothing ("DISPLAY=")
// names no display either.
void ChooseOffscreenWithoutDisplay() {
  if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Qt also takes plug-ins (platforms, image formats, styles, input methods)
// and a qt.conf from the program's folder, and does so while the application
// object is made, before anything of ours could stop it. So the program runs
// only from a folder that no other user can change, and Qt's plug-in path is
// set to the system's before and after the application object (the one it
// finds before reads no qt.conf of the program's folder).
bool ProgramFolderIsPrivate(const std::string& programDir) {
  if (OpenFolderOnlyOwnerCanChange(programDir, getuid(), nullptr, nullptr)) return true;
  std::fprintf(stderr,
               "mb: the program folder %s can be changed by other users (or is not yours); "
               "the program does not run from it. Make it writable only by you "
               "(chmod go-w).\n",
               programDir.c_str());
  return false;
}

QStringList SystemQtPluginPaths() { return {QLibraryInfo::path(QLibraryInfo::PluginsPath)}; }

// A refused folder is said in a box too where someone sees it: on a display,
// and not in a run meant to end by itself (cron's "/silent", "/close") that
// would then wait for a click. Qt must not start in that folder, so a copy of
// the program in a private folder shows the box (the switch below).
constexpr const char* kRefusedFolderSwitch = "--refused-folder";

bool SomeoneSees(const Switches& sw) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0))
    return false;
  return !sw.silent && !sw.close && (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"));
}

int ShowRefusedFolder(int argc, char** argv) {
  if (!OpenFolderOnlyOwnerCanChange(ProgramFolder(), getuid(), nullptr, nullptr)) return 1;
  const QStringList qtPlugins = SystemQtPluginPaths();
  QCoreApplication::setLibraryPaths(qtPlugins);
  Application app(argc, argv);
  QCoreApplication::setLibraryPaths(qtPlugins);
  app.setApplicationDisplayName("Mirabar");
  LoadQtTranslations(QLocale::system());
  StartupTrace("refused folder box");
  ShowRefusedProgramFolder(QString::fromLocal8Bit(argv[2]));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kRefusedFolderSwitch) == 0) return ShowRefusedFolder(argc, argv);
  // Working folder: the program's folder, where plug-ins and their settings
  // files are found.
  // What the windows share, made once here and handed to them by reference.
  AppContext context(ProgramFolder());
  // A store rolls back a write past the file-size limit; the signal would
  // end the run before it could.
  IgnoreFileSizeSignal();
  if (chdir(context.programDir.c_str()) != 0) context.programDir = "./";
  // Message language: read before anything is said.
  const IniFile settings = context.OpenSettingsFile();
  context.settings.app_lang = ReadKey(settings, main_key::kAppLang);
  // The stores wait this long for a data folder's lock, read before any of
  // them runs; without the key they keep their default (or the variable).
  if (settings.ValueExists("main", "lock_wait"))
    setenv(kLockWaitVariable, std::to_string(ReadKey(settings, main_key::kLockWait)).c_str(), 1);
  // Splash choice: only the exact "/silent" keeps the splash screen away.
  const bool noSplash = HasExactArg(argc, argv, "/silent");
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const Switches sw = ParseSwitches(args);
  context.startedSilent = sw.silent;
  // Silent with a job to do: nothing of the program is ever shown.
  const bool hidden = sw.silent && sw.Job();
  context.silentUpdate = hidden && sw.update;
  // Settings that cannot be read would run as "no lists" and end with
  // success: a batch run says so and fails instead.
  const bool batch = (sw.close || sw.silent) && sw.Job();
  if (settings.readFailed() && batch) {
    std::fprintf(stderr, "mb: the settings could not be read, nothing was done: %s\n",
                 settings.readError().c_str());
    return 2;
  }

  ChooseOffscreenWithoutDisplay();
  if (!ProgramFolderIsPrivate(context.programDir)) {
    // A copy that cannot run either leaves nothing more to show: the start
    // ends refused all the same.
    if (SomeoneSees(sw)) (void)RunPrivateCopy({kRefusedFolderSwitch, context.programDir});
    return 1;
  }
  const QStringList qtPlugins = SystemQtPluginPaths();
  QCoreApplication::setLibraryPaths(qtPlugins);
  // Application object: first here, as Qt needs it before any widget.
  Application app(argc, argv);
  QCoreApplication::setLibraryPaths(qtPlugins);
  app.setApplicationName("Mirabar");
  app.setApplicationDisplayName("Mirabar");
  app.batch = batch;
  g_failuresToStderr = batch || hidden || QGuiApplication::platformName() == "offscreen";
  std::setlocale(LC_NUMERIC, "C");
  // The guard outlives the window: a second start is handed over until the
  // window's threads have ended.
  std::unique_ptr<InstanceGuard> guard;
  std::unique_ptr<MainWindow> main;
  int exitCode = 0;
  try {
    StartupTrace("platform " + QGuiApplication::platformName());
    StartupTrace("qt plug-ins " + QCoreApplication::libraryPaths().join(':'));
    // One window per program folder: a second start brings the running one
    // forward. Batch runs (cron's "/update") run beside it; the stores' locks
    // keep their writes apart.
    guard = std::make_unique<InstanceGuard>(QString::fromStdString(context.programDir));
    if (!sw.Job() && guard->HandOverToRunning()) {
      StartupTrace("handed over");
      return 0;
    }
    // Qt's own texts (Yes/No, the folder chooser) in the user's language.
    if (LoadQtTranslations(QLocale::system())) StartupTrace("qt texts " + QLocale::system().name());
    if (context.settings.app_lang == 1) LoadLanguageFile(QString::fromStdString(context.programDir));
    if (settings.readFailed()) {
      StartupTrace("settings unreadable");
      ShowMessageText(nullptr, UnreadableSettingsText(QString::fromStdString(settings.readError())),
                      MsgKind::Error);
    }
    // Splash screen: shown unless "/silent".
    std::unique_ptr<SplashScreen> splash;
    if (!noSplash) {
      splash = std::make_unique<SplashScreen>();
      splash->show();
      splash->repaint();
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      StartupTrace("splash");
    }
    // Forms: each once, in this order.
    main = std::make_unique<MainWindow>(context, splash ? splash->statusLabel : nullptr);
    main->updates().SetBatchJob(sw.Job());  // before the schedule's first tick can come
    guard->SetOnActivate([&main] {
      StartupTrace("brought forward");
      main->BringForward();
    });
    WireEditor(*main, context);
    auto* converter = new ConverterDialog(main.get(), context);
    main->tools().SetConverter([converter, hidden](bool batch, bool closeAfter) {
      if (batch) return converter->ExecuteBatch(hidden, closeAfter).Ok();
      converter->ExecuteWizard();
      return true;
    });
    StartupTrace("forms");
    // Splash gone: the window showed its steps on it only while it was being
    // made.
    splash.reset();
    // Message loop: until the main window closes. A silent start never shows
    // the window.
    if (!hidden) main->show();
    QTimer::singleShot(0, main.get(), [&main, args] {
      StartupTrace("ready");  // what start-up queued has been served
      main->updates().ApplyCommandLine(args);
    });
    StartupTrace("loop");
    app.setQuitOnLastWindowClosed(true);
    // A batch run that failed ends with a non-zero status.
    exitCode = app.exec();
  } catch (...) {
    // The program cannot go on without its forms: said, and a failed run.
    ReportFailure(ExceptionText(std::current_exception()));
    exitCode = Application::kFailedInside;
  }
  return exitCode;
}
