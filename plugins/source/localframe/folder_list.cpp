/*
 * Stores a local source's folder list as a single "|"-joined value under [main] dirs of its
 * settings file. Reading splits that value back into folders; writing marks the file private and
 * then replaces it.
 */
#include "plugins/source/localframe/folder_list.h"

#include "base/ini_file.h"

namespace localframe {

namespace {
constexpr const char* kSection = "main";
constexpr const char* kKey = "dirs";
}  // namespace

std::string JoinFolders(const std::vector<std::string>& folders) {
  std::string dirs;
  // Every folder gets a trailing "|": {"a","b"} gives "a|b|".
  for (const std::string& f : folders) dirs += f + "|";
  return dirs;
}

std::vector<std::string> SplitFolders(const std::string& dirs) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The loop runs once more at start == size, so a last piece without a trailing "|" is kept. For
  // "a||b|" the result is {"a","b"}, and "" gives no folders.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find('|', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) out.push_back(dirs.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> ReadFolderList(const std::string& settingsPath) {
  return SplitFolders(IniFile(settingsPath).ReadString(kSection, kKey, ""));
}

bool WriteFolderList(const std::string& settingsPath, const std::vector<std::string>& folders,
                     std::string* error) {
  IniFile ini(settingsPath);
  ini.setPrivate();
  ini.WriteString(kSection, kKey, JoinFolders(folders));
  return ini.UpdateFile(error);
}

}  // namespace localframe
