/*
 * Implements the local-file source frame. Load reads the folder list, scans each folder in list
 * order and appends the files it finds to one list. FindFile takes the first case-insensitive
 * ticker match that the subclass's Serves accepts. Bars then derives the request bounds, lets the
 * subclass's ReadBars read that file and drops undated bars. The folder list has its own mutex,
 * because the settings dialog can replace it while commands run.
 */
#include "plugins/source/localframe/local_source.h"

#include <algorithm>
#include <filesystem>

#include "base/ascii_ci_map.h"
#include "base/encoding.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/source/localframe/folder_list.h"

namespace localframe {

namespace {

namespace fs = std::filesystem;

// Adds a "/" only when the folder does not already end in one; an empty folder gives the bare
// name.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::vector<DataFile> ScanFolder(const std::string& folder, std::string_view ext) {
  std::vector<DataFile> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // A folder that cannot be opened, or an error in the middle of the listing, ends the scan with
  // the files found so far.
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t dot = name.rfind('.');
    if (name.empty() || name[0] == '.' || dot == std::string::npos) continue;
    // The extension is compared from the last dot on, dot included, so a name "a.b.TXT" matches
    // ".txt" and its ticker is "a.b".
    if (!SameAsciiCi(std::string_view(name).substr(dot), ext)) continue;
    std::error_code typeEc;
    // The entry is checked as a plain file only after the name matches, so entries with other
    // names are never looked at.
    if (!it->is_regular_file(typeEc)) continue;
    files.push_back({name.substr(0, dot), folder, JoinPath(folder, name)});
  }
  std::sort(files.begin(), files.end(), [](const DataFile& a, const DataFile& b) {
    const int c = CompareTextCi(a.path, b.path);
    // Paths equal without regard to case fall back to a byte compare, so "A.txt" and "a.txt" come
    // out in the same order on every file system.
    return c != 0 ? c < 0 : a.path < b.path;
  });
  return files;
}

LocalFileSource::LocalFileSource(std::string baseDir, sourcecommon::SourceSpec spec)
    : baseDir_(std::move(baseDir)), spec_(std::move(spec)) {}

std::string LocalFileSource::SettingsPath() const {
  return baseDir_.empty() ? SettingsFileName() : JoinPath(baseDir_, SettingsFileName());
}

int LocalFileSource::Load() {
  std::vector<std::string> folders = ReadFolderList(SettingsPath());
  // The files of all folders go into one list in folder order, so a ticker in an earlier folder
  // shadows the same ticker in a later one.
  files_.clear();
  for (const std::string& folder : folders) {
    std::vector<DataFile> found = ScanFolder(folder, DataExtension(folder));
    files_.insert(files_.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  // Only the folder list needs the lock; files_ is written before any command runs.
  std::lock_guard lock(foldersMu_);
  folders_ = std::move(folders);
  return 1;
}

std::vector<std::string> LocalFileSource::Folders() const {
  std::lock_guard lock(foldersMu_);
  return folders_;
}

bool LocalFileSource::ReplaceFolders(std::vector<std::string> folders, std::string* error) {
  std::lock_guard lock(foldersMu_);
  folders_ = std::move(folders);
  // The new list is in memory even when the write fails, and the lock is held through the write so
  // two saves cannot interleave. files_ is not rescanned.
  return WriteFolderList(SettingsPath(), folders_, error);
}

std::optional<std::size_t> LocalFileSource::FindFile(const TListRecord* list, std::string_view ticker) const {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (SameTextCi(files_[i].ticker, ticker) && Serves(files_[i], list)) return i;
  return std::nullopt;
}

CStringPtr LocalFileSource::TickerInfo(const TSourceRequest& req) {
  if (!req.Ticker) return nullptr;
  const auto index = FindFile(req.List, req.Ticker);
  return CStringPtr(MallocString(index ? files_[*index].path : std::string("ticker not found")));
}

std::optional<std::vector<sourcecommon::Bar>> LocalFileSource::Bars(const TListRecord* list,
                                                                    std::string_view ticker, TDateTime from,
                                                                    TDateTime to) const {
  const auto bounds = RequestBounds(from, to);
  if (!bounds) return std::nullopt;
  const auto index = FindFile(list, ticker);
  if (!index) return std::nullopt;
  auto bars = ReadBars(files_[*index], *bounds);
  if (!bars) return std::nullopt;
  // A first bar dated 0 would make the store replace the whole stored history.
  std::erase_if(*bars, [](const sourcecommon::Bar& b) { return b.date == 0; });
  // A bounded request that finds no dated bars gives nothing. An open request with no new bars
  // gives an empty list, which still counts as a result.
  if (bars->empty() && bounds->end != 0) return std::nullopt;
  return bars;
}

BarSeriesPtr LocalFileSource::GetBars(const TSourceRequest& req) {
  if (!req.Ticker) return nullptr;
  // A null ticker, a missing From, an unknown ticker or a failed read all end in a null series.
  auto bars = Bars(req.List, req.Ticker, req.From, req.To);
  return bars ? sourcecommon::ToSeries(*bars) : nullptr;
}

TickerListPtr LocalFileSource::ListTickers(const char*) {
  std::vector<std::string> names;
  names.reserve(files_.size());
  for (const DataFile& f : files_) names.push_back(f.ticker);
  return TickerListPtr(NewTickerList(names));
}

void LocalFileSource::Settings() {
  // Does nothing until SetSettingsDialog has supplied a dialog.
  if (dialog_) dialog_(*this);
}

}  // namespace localframe
