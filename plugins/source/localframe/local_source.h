// The frame of the sources that read files from the user's own folders (text
// files, MetaTrader 4 history files).
//
// The folders come from [main] dirs of the source's settings file. They are
// scanned once, when the info entry loads the plug-in, into a list of data
// files (ticker and path); that list never changes afterwards, so the
// commands read it without a lock, and every command keeps its working state
// (file handle, lines, records) to itself. The settings dialog changes only
// the folder list, which the commands never read; a new folder list is
// scanned at the next start of the program.
#ifndef MIRABAR_PLUGINS_SOURCE_LOCALFRAME_LOCAL_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_LOCALFRAME_LOCAL_SOURCE_H

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_api/mbapi.h"
#include "plugins/source/localframe/request_bounds.h"
#include "plugins/source/sourcecommon/bars.h"
#include "plugins/source/sourcecommon/source_entry.h"

namespace localframe {

// One file found by the scan: the ticker is its name without the last
// extension, the path the folder as listed joined with the name.
struct DataFile {
  std::string ticker;
  std::string folder;
  std::string path;
};

// The plain files of one folder (no subfolders, no hidden files) whose
// extension equals ext without regard to ASCII case. Sorted by name without
// regard to case, then by bytes: directory order differs between file
// systems, and the first file of a name wins. A folder that cannot be read
// gives none.
std::vector<DataFile> ScanFolder(const std::string& folder, std::string_view ext);

class LocalFileSource : public sourcecommon::SourcePlugin {
 public:
  // baseDir: the folder of the settings file, "" for the working directory
  // (the program folder when the host runs).
  LocalFileSource(std::string baseDir, sourcecommon::SourceSpec spec);

  const sourcecommon::SourceSpec& Spec() const override { return spec_; }
  // Reads the folder list and scans the folders; always accepted.
  int Load() override;
  // The path of the file that serves the ticker, or "ticker not found".
  CStringPtr TickerInfo(const TSourceRequest& req) override;
  BarSeriesPtr GetBars(const TSourceRequest& req) override;
  // Every ticker of the scan in order, duplicates included; the platform
  // name is not looked at.
  TickerListPtr ListTickers(const char* platform) override;
  // Runs the settings dialog on the UI thread; no lock is held meanwhile.
  void Settings() override;

  std::string SettingsPath() const;
  std::vector<std::string> Folders() const;
  // The dialog's OK: the new folder list in memory and in the settings file.
  [[nodiscard]] bool ReplaceFolders(std::vector<std::string> folders, std::string* error = nullptr);
  const std::vector<DataFile>& Files() const { return files_; }

  // The first file of the scan whose ticker equals the name without regard
  // to case and that serves the list.
  std::optional<std::size_t> FindFile(const TListRecord* list, std::string_view ticker) const;
  // The bars of a request, dated bars only; nothing for no result (null).
  std::optional<std::vector<sourcecommon::Bar>> Bars(const TListRecord* list, std::string_view ticker,
                                                     TDateTime from, TDateTime to) const;

  using SettingsDialog = std::function<void(LocalFileSource&)>;
  void SetSettingsDialog(SettingsDialog dialog) { dialog_ = std::move(dialog); }

 protected:
  virtual std::string SettingsFileName() const = 0;
  // The extension of the data files of a folder, such as ".txt".
  virtual std::string DataExtension(const std::string& folder) const = 0;
  // Whether a file whose name matched serves the list (a history file: its
  // period); a file that cannot be opened serves none.
  virtual bool Serves(const DataFile&, const TListRecord*) const { return true; }
  // The bars of a file for the bounds; nothing for no result. Bars dated 0
  // are dropped afterwards.
  virtual std::optional<std::vector<sourcecommon::Bar>> ReadBars(const DataFile& file,
                                                                 const Bounds& bounds) const = 0;

 private:
  std::string baseDir_;
  sourcecommon::SourceSpec spec_;
  std::vector<DataFile> files_;  // filled by Load, read-only afterwards
  mutable std::mutex foldersMu_;
  std::vector<std::string> folders_;
  SettingsDialog dialog_;
};

}  // namespace localframe

#endif
