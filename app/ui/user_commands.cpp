#include "app/ui/user_commands.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/engine/program_paths.h"
#include "base/atomic_replace.h"

std::string AutostartEntryPath() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
    base = x;
  else if (const char* home = std::getenv("HOME"))
    base = std::string(home) + "/.config";
  return base + "/autostart/mirabar.desktop";
}

std::string DesktopExecQuote(const std::string& arg) {
  // Inside the quotes ", `, $ and \ take a backslash; then the value's own
  // escaping doubles every backslash and the field-code character % is doubled.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '%')
      value += "%%";
    else if (c == '\n')
      value += "\\n";
    else
      value += c;
  }
  return value;
}

void SetAutostart(bool on) {
  const std::string path = AutostartEntryPath();
  if (!on) {
    std::remove(path.c_str());
    return;
  }
  std::string folder = path.substr(0, path.rfind('/'));
  std::string config = folder.substr(0, folder.rfind('/'));
  ::mkdir(config.c_str(), 0700);
  ::mkdir(folder.c_str(), 0755);
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=Mirabar\nExec=" + DesktopExecQuote(ProgramFilePath()) +
      " /tray\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  // Not told when it fails, as the removal above is not: the option keeps
  // its tick and the next start simply does not begin by itself.
  (void)AtomicReplace(path, entry, nullptr, 0644);
}

void SplitShellCommand(const QString& command, QString& file, QString& params) {
  if (command.startsWith('"')) {
    int close = command.indexOf('"', 1);
    if (close > 0) {
      file = command.mid(1, close - 1);
      params = command.mid(close + 1).trimmed();
      return;
    }
  }
  int blank = command.indexOf(' ');
  file = blank < 0 ? command : command.left(blank);
  params = blank < 0 ? QString() : command.mid(blank + 1);
}

namespace {

void RunShell(const QString& command) {
  QString file, params;
  SplitShellCommand(command, file, params);
  if (file.isEmpty()) return;
  if (params.isEmpty())
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  else
    QProcess::startDetached(file, QProcess::splitCommand(params));
}

void RunFrom(std::shared_ptr<const QStringList> commands, int i, bool via_shell, bool wait,
             std::function<void()> done) {
  for (; i < commands->size(); ++i) {
    const QString& command = commands->at(i);
    if (via_shell) {
      RunShell(command);
      continue;
    }
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty()) continue;
    QString program = words.takeFirst();
    if (!wait) {
      QProcess::startDetached(program, words);
      continue;
    }
    // Waiting goes on in the event loop: the next command starts when this
    // one has ended or failed to start.
    auto* process = new QProcess(QCoreApplication::instance());  // freed at exit at the latest
    auto next = [=](bool) {
      process->deleteLater();
      RunFrom(commands, i + 1, via_shell, wait, done);
    };
    auto fired = std::make_shared<bool>(false);
    auto once = [=] {
      if (*fired) return;
      *fired = true;
      next(true);
    };
    QObject::connect(process, &QProcess::finished, process, [=](int, QProcess::ExitStatus) { once(); });
    QObject::connect(process, &QProcess::errorOccurred, process, [=](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart) once();
    });
    process->start(program, words);
    return;
  }
  if (done) done();
}

}  // namespace

void RunCommands(const QStringList& commands, bool via_shell, bool wait, std::function<void()> done) {
  RunFrom(std::make_shared<const QStringList>(commands), 0, via_shell, wait && !via_shell, std::move(done));
}
