#include "app/engine/program_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <stdexcept>

#include "app/engine/regional_dates.h"
#include "base/owner_check.h"
#include "plugin_api/date_helpers.h"

std::string ProgramFilePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

bool OnlyOwnerCanChange(const std::string& path) {
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && OnlyOwnerCanChange(st, getuid()) &&
         OpenFolderOnlyOwnerCanChange(folder, getuid(), nullptr, nullptr);
}

std::string ProgramFolder() {
  const std::string exe = ProgramFilePath();
  return exe.substr(0, exe.rfind('/') + 1);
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
  static const QByteArray failAt = qgetenv("MB_STARTUP_FAIL_AT");
  if (!failAt.isEmpty() && line.toUtf8() == failAt)
    throw std::runtime_error("start-up step failed: " + line.toStdString());
  static const QByteArray path = qgetenv("MB_STARTUP_TRACE");
  if (path.isEmpty()) return;
  QFile f(QString::fromLocal8Bit(path));
  if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}
