// The commands of the store on a data folder.
#include "plugins/format/textstore/core/text_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/folder_lock.h"
#include "base/grow_in_place.h"
#include "base/step_hook.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugin_api/text_fields.h"

namespace textstore {

namespace {

bool IsPlainFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string DataFilePath(std::string_view dir, std::string_view ticker, std::string_view ext) {
  if (dir.empty() || ticker.empty()) return {};
  std::string path(dir);
  if (path.back() != '/') path += '/';
  return path.append(SanitizeFileName(ticker)).append(ext);
}

// ---- the commands on a folder

// A folder whose settings file cannot be read has no layout to go by: its
// commands read nothing and write nothing (ReadFolderLayout).

void StoreRename(std::string_view dir, std::string_view ticker, std::string_view newTicker) {
  if (dir.empty() || ticker.empty() || newTicker.empty()) return;
  FolderLock lock(dir, true);
  if (!lock.held()) return;
  const std::optional<TextLayout> layout = ReadFolderLayout(dir, lock.dirFd());
  if (!layout) return;
  const std::string ext = DataFileExtension(*layout);
  const std::string from = DataFilePath(dir, ticker, ext), to = DataFilePath(dir, newTicker, ext);
  Step("rename");
  // Never over an existing file: POSIX rename would replace its data silently.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    if (::link(from.c_str(), to.c_str()) == 0) ::unlink(from.c_str());
  }
}

void StoreDelete(std::string_view dir, std::string_view ticker) {
  if (dir.empty() || ticker.empty()) return;
  FolderLock lock(dir, true);
  if (!lock.held()) return;
  const std::optional<TextLayout> layout = ReadFolderLayout(dir, lock.dirFd());
  if (!layout) return;
  const std::string path = DataFilePath(dir, ticker, DataFileExtension(*layout));
  Step("delete");
  ::unlink(path.c_str());
}

// The readers hold the folder shared. A merge that a killed process left half
// done is undone before the file is read (InfoOfFile looks for its record on
// the file it opens): every process that finds it does the same, and no
// writer runs meanwhile.
TextStoredRange StoreInfo(std::string_view dir, std::string_view ticker) {
  if (dir.empty() || ticker.empty()) return {};
  FolderLock lock(dir, false);
  if (!lock.held()) return {};
  const std::optional<TextLayout> layout = ReadFolderLayout(dir, lock.dirFd());
  if (!layout) return {};
  return InfoOfFile(DataFilePath(dir, ticker, DataFileExtension(*layout)), *layout, lock.dirFd());
}

std::vector<std::string> StoreTickers(std::string_view dir) {
  std::vector<std::string> names;
  if (dir.empty()) return names;
  const std::optional<TextLayout> layout = ReadFolderLayout(dir);
  if (!layout) return names;
  const std::string ext = DataFileExtension(*layout);
  std::string folder(dir);
  if (folder.back() != '/') folder += '/';
  DIR* d = ::opendir(folder.c_str());
  if (!d) return names;
  while (const dirent* ent = ::readdir(d)) {
    std::string_view name = ent->d_name;
    // Hidden files (a leading dot) are not listed, as on the store's first platform.
    if (name.empty() || name.front() == '.' || name.size() <= ext.size() ||
        name.substr(name.size() - ext.size()) != ext)
      continue;
    if (!IsPlainFile(folder + std::string(name))) continue;
    names.emplace_back(name.substr(0, name.rfind('.')));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool StoreAppend(std::string_view dir, std::string_view ticker, const TBarSeries* bars) {
  if (!HasBars(bars) || dir.empty() || ticker.empty()) return false;
  FolderLock lock(dir, true);
  if (!lock.held()) return false;
  const std::optional<TextLayout> layout = ReadFolderLayout(dir, lock.dirFd());
  if (!layout) return false;
  const std::string path = DataFilePath(dir, ticker, DataFileExtension(*layout));
  return AppendBarsFile(path, *layout, ticker, bars, lock.dirFd());
}

bool StoreWrite(std::string_view dir, std::string_view ticker, const TBarSeries* bars) {
  if (dir.empty() || ticker.empty()) return false;
  FolderLock lock(dir, true);
  if (!lock.held()) return false;
  const std::optional<TextLayout> layout = ReadFolderLayout(dir, lock.dirFd());
  if (!layout) return false;
  const std::string path = DataFilePath(dir, ticker, DataFileExtension(*layout));
  return WriteBarsFile(path, *layout, ticker, bars, lock.dirFd());
}

BarSeriesPtr StoreRead(std::string_view dir, std::string_view ticker) {
  if (dir.empty() || ticker.empty()) return nullptr;
  FolderLock lock(dir, false);
  if (!lock.held()) return nullptr;
  const std::optional<TextLayout> layout = ReadFolderLayout(dir, lock.dirFd());
  if (!layout) return nullptr;
  const std::string path = DataFilePath(dir, ticker, DataFileExtension(*layout));
  (void)FinishInterruptedGrowth(path);  // one that cannot be undone is read as it is
  return ReadBarsFile(path, *layout);
}

}  // namespace textstore
