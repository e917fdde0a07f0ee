// A temporary folder removed with everything in it when the test ends.
#ifndef MIRABAR_TESTS_SUPPORT_TEMP_DIR_H
#define MIRABAR_TESTS_SUPPORT_TEMP_DIR_H

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder, ending with "/".
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Every plain file of the folder and its bytes (work files start with '.').
std::map<std::string, std::string> FolderSnapshot(const std::string& dir);
// The folder holds exactly these files, each made anew (so nothing a file
// carried besides its bytes survives).
void RestoreFolder(const std::string& dir, const std::map<std::string, std::string>& files);
// The hidden files of the folder: work files left behind.
std::vector<std::string> HiddenFiles(const std::string& dir);

// Polls cond until it holds or the deadline passes; never a fixed sleep.
bool WaitUntil(const std::function<bool()>& cond,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));

#endif
