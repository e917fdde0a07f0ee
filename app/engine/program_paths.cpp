/*
 * Finds the running program's file through the /proc/self/exe link and derives its folder, checks
 * that a file and its folder can be changed only by their owner, runs a copy of the program from a
 * fresh private folder and waits for it, builds the version text from the file's modification
 * date, and writes start-up trace lines for tests.
 */
#include "app/engine/program_paths.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/engine/regional_dates.h"
#include "base/owner_check.h"
#include "plugin_api/date_helpers.h"

std::string ProgramFilePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty path, and ProgramFolder then gives an empty folder too,
  // since npos + 1 wraps to 0.
  return ec ? std::string() : p.string();
}

bool OnlyOwnerCanChange(const std::string& path) {
  // The folder keeps its trailing slash; a path without '/' gives an empty folder.
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && OnlyOwnerCanChange(st, getuid()) &&
         OpenFolderOnlyOwnerCanChange(folder, getuid(), nullptr, nullptr);
}

std::string ProgramFolder() {
  const std::string exe = ProgramFilePath();
  return exe.substr(0, exe.rfind('/') + 1);
}

bool RunPrivateCopy(const std::vector<std::string>& args) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = std::string(runtime && *runtime ? runtime : "/tmp") + "/mirabar-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
  if (!mkdtemp(folder.data())) return false;  // made 0700, ours
  // The running image, not whatever the refused folder holds by now.
  const std::string copy = folder + "/mb";
  std::error_code ec;
  std::filesystem::copy_file("/proc/self/exe", copy, ec);
  // owner_all gives the owner read, write and execute, so the copy can be spawned.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all, ec);
  std::vector<char*> argv{const_cast<char*>(copy.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  // Spawning is skipped when the copy or its permissions set ec.
  const bool started = !ec && posix_spawn(&child, copy.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
  int status = 0;
  // A wait interrupted by a signal is retried, so the folder is removed only after the child has
  // ended.
  if (started)
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  std::filesystem::remove_all(folder, ec);
  return started;
}

QString GetVersionString() {
  QString text = QStringLiteral("Version: " MB_VERSION);
  QFileInfo file(QString::fromStdString(ProgramFilePath()));
  if (file.exists()) {
    const QDate day = file.lastModified().date();
    text += "  ( " + DateTimeText(EncodeDate(day.year(), day.month(), day.day()), UserDates(), kDayDateForm) +
            " )";
  }
  return text;
}

void StartupTrace(const QString& line) {
  // Both variables are read once, on the first call.
  static const QByteArray failAt = qgetenv("MB_STARTUP_FAIL_AT");
  if (!failAt.isEmpty() && line.toUtf8() == failAt)
    throw std::runtime_error("start-up step failed: " + line.toStdString());
  static const QByteArray path = qgetenv("MB_STARTUP_TRACE");
  if (path.isEmpty()) return;
  QFile f(QString::fromLocal8Bit(path));
  // A trace file that cannot be opened is skipped without error.
  if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}
