// The folders a local source scans: [main] dirs of its settings file, each
// folder followed by "|" (the last one too).
#ifndef MIRABAR_PLUGINS_SOURCE_LOCALFRAME_FOLDER_LIST_H
#define MIRABAR_PLUGINS_SOURCE_LOCALFRAME_FOLDER_LIST_H

#include <string>
#include <vector>

namespace localframe {

// The folders in the order of dirs; empty pieces are dropped. A missing file
// or key gives none.
std::vector<std::string> ReadFolderList(const std::string& settingsPath);
// Writes dirs (every other key of the file stays) and replaces the file
// atomically. False with *error set when it cannot be written.
[[nodiscard]] bool WriteFolderList(const std::string& settingsPath, const std::vector<std::string>& folders,
                                   std::string* error = nullptr);

// The value of dirs for these folders, and back.
std::string JoinFolders(const std::vector<std::string>& folders);
std::vector<std::string> SplitFolders(const std::string& dirs);

}  // namespace localframe

#endif
