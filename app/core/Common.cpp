/*
 * Program-wide state and helpers: the program folder and settings path taken from the
 * /proc/self/exe link, the optional status label and the command-line switches. InitProgramPaths
 * must run before ProgramDir or SettingsPath is read. ShowStatus traces each text through
 * StartupTrace before painting it, so a traced start-up records every status step.
 */
#include "Common.h"

#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <filesystem>

std::string ProgramDir;
std::string SettingsPath;
QLabel* StatusLabel = nullptr;
bool StartedSilent = false;

Switches ParseSwitches(const QStringList& args) {
  Switches sw;
  for (const QString& a : args) {
    // Compared lowercased, so "/TRAY" and "/t" both set tray; unknown arguments are ignored and a
    // repeated switch stays true.
    const QString s = a.toLower();
    sw.tray |= s == "/tray" || s == "/t";
    sw.update |= s == "/update" || s == "/u";
    sw.convert |= s == "/convert" || s == "/cv";
    sw.close |= s == "/close" || s == "/c";
    sw.silent |= s == "/silent" || s == "/s";
  }
  return sw;
}

std::string ProgramFilePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty path when the link cannot be read.
  return ec ? std::string() : p.string();
}

void InitProgramPaths() {
  std::string exe = ProgramFilePath();
  // Keeps up to and including the last '/': "/opt/mb/mb" gives "/opt/mb/". With an empty exe,
  // rfind gives npos and npos + 1 wraps to 0, so ProgramDir is empty and SettingsPath is just
  // "mb.ini".
  ProgramDir = exe.substr(0, exe.rfind('/') + 1);
  SettingsPath = ProgramDir + "mb.ini";
}

void ShowStatus(const QString& text) {
  if (!StatusLabel) return;
  StartupTrace("status " + text);
  StatusLabel->setText(text);
  StatusLabel->repaint();
  // Paints the new text now but leaves clicks and keys queued, so none is handled in the middle of
  // the caller's step.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString GetVersionString() {
  QString text = QStringLiteral("Version: " MB_VERSION);
  QFileInfo file(QString::fromStdString(ProgramFilePath()));
  if (file.exists())
    text += "  ( " + QLocale::system().toString(file.lastModified().date(), QLocale::ShortFormat) +
            " )";
  return text;
}

void StartupTrace(const QString& line) {
  // Static: the variable is read once per process; later changes to it are not seen.
  static const QByteArray path = qgetenv("MB_STARTUP_TRACE");
  if (path.isEmpty()) return;
  QFile f(QString::fromLocal8Bit(path));
  // A file that cannot be opened just loses the line.
  if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}
