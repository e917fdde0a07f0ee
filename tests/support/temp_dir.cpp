/*
 * Test helpers for a throwaway folder and its files. TempDir makes a uniquely named folder under
 * the system temporary directory and removes its whole tree when destroyed. The free functions
 * read and write whole files as raw bytes, snapshot and restore the plain files of a folder, list
 * its dot-files, and poll a condition up to a deadline.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

TempDir::TempDir() {
  // mkdtemp replaces the trailing six X's in place, so the template must sit in a writable buffer;
  // the string's own data() serves as that buffer.
  std::string tmpl = (std::filesystem::temp_directory_path() / "mbtest.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // The trailing slash lets file(name) build a path by plain concatenation.
  path_ = tmpl + "/";
}

TempDir::~TempDir() {
  // The error_code overload keeps remove_all from throwing inside the destructor; a failed removal
  // is silently ignored.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> FolderSnapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFileBytes(e.path().string());
  return files;
}

void RestoreFolder(const std::string& dir, const std::map<std::string, std::string>& files) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
  for (const auto& [name, bytes] : files) WriteFileBytes(dir + "/" + name, bytes);
}

std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().front() == '.') out.push_back(e.path().filename().string());
  // Sorted, so a test can compare against a fixed list whatever order the directory iteration
  // gives.
  std::sort(out.begin(), out.end());
  return out;
}

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is tried at least once, even with a zero deadline, and once more after each 2 ms
  // sleep; with the 10 s default that is up to about 5000 polls.
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
