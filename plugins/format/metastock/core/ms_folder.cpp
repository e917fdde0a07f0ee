/*
 * Locates and reads the files of one folder. It builds paths, finds a file by its exact name or by
 * a name differing only in ASCII letter case, and lists which data file numbers are taken. It also
 * reads the start of a file and loads and saves three layout settings from the folder's ini file.
 * FolderFile builds every path, and ResolveFile and OptionsPath rely on it.
 */
#include "plugins/format/metastock/core/ms_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ascii_ci_map.h"
#include "base/file_io.h"
#include "base/ini_file.h"

namespace metastock {

namespace {

std::string OptionsPath(std::string_view dir) { return FolderFile(dir, "_format_.ini"); }

}  // namespace

std::string FolderFile(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // An empty dir gives the bare name, which is then relative to the working directory.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

std::string ResolveFile(std::string_view dir, std::string_view name) {
  const std::string exact = FolderFile(dir, name);
  struct stat st {};
  // Any lstat outcome other than ENOENT, including a dangling link or a permission error, keeps
  // the exact name with no search.
  if (lstat(exact.c_str(), &st) == 0 || errno != ENOENT) return exact;
  const std::string folder = dir.empty() ? "." : std::string(dir);
  DIR* d = opendir(folder.c_str());
  if (!d) return exact;
  std::string found;
  // Takes the first case-insensitive match in readdir order and stops scanning there.
  while (dirent* e = readdir(d)) {
    if (SameAsciiCi(e->d_name, name)) {
      found = FolderFile(dir, e->d_name);
      break;
    }
  }
  closedir(d);
  return found.empty() ? exact : found;
}

std::string DataFileName(int number) { return "F" + std::to_string(number) + ".dat"; }

bool NumbersOfFiles(std::string_view dir, std::bitset<256>& numbers) {
  numbers.reset();
  DIR* d = opendir(FolderFile(dir, "").c_str());
  if (!d) return false;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    // "F1.dat" is the shortest candidate at six characters, so the digits between the F and the
    // extension are never empty after this test.
    if (name.size() < 6 || (name[0] != 'F' && name[0] != 'f')) continue;
    const std::string_view ext = name.substr(name.size() - 4), digits = name.substr(1, name.size() - 5);
    if (!SameAsciiCi(ext, ".dat") && !SameAsciiCi(ext, ".mwd")) continue;
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    // Leading zeros count as well: such a name is kept clear of too.
    const std::string_view significant =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    // "F007.DAT" leaves "7" and sets bit 7; "F0.dat" leaves nothing and is skipped; more than
    // three significant digits can never be below 256.
    if (significant.empty() || significant.size() > 3) continue;
    const int n = std::stoi(std::string(significant));
    // Three digits can still reach 999, so numbers of 256 and up set no bit.
    if (static_cast<std::size_t>(n) < numbers.size()) numbers.set(static_cast<std::size_t>(n));
  }
  closedir(d);
  return true;
}

ReadResult ReadFileHead(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  const FileHandle fd = OpenRegularFile(path);
  // The errno of the failed open tells a missing file apart from any other failure.
  if (!fd) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  const off_t size = FileSize(fd.get());
  if (size < 0) return ReadResult::kFailed;
  // Reads from offset 0 and at most maxBytes; a file shorter than that is read whole.
  bytes.resize(std::min<std::size_t>(maxBytes, static_cast<std::size_t>(size)));
  return ReadExactly(fd.get(), bytes.data(), bytes.size(), 0) ? ReadResult::kOk : ReadResult::kFailed;
}

MsLayout ReadOptions(std::string_view dir) {
  const IniFile ini(OptionsPath(dir));
  MsLayout l;
  // & 0xFF keeps only the low byte of each setting, and the third argument is the default for a
  // missing file or key.
  l.period = static_cast<char>(ini.ReadInteger("main", "time_frame", 68) & 0xFF);
  l.fields = static_cast<std::uint8_t>(ini.ReadInteger("main", "fields_num", 7) & 0xFF);
  l.minutes = static_cast<std::uint8_t>(ini.ReadInteger("main", "ida_time", 60) & 0xFF);
  return l;
}

bool WriteOptions(std::string_view dir, const MsLayout& layout) {
  IniFile ini(OptionsPath(dir));
  // The period is widened through unsigned char so that a byte above 127 is written as 128 to 255
  // rather than negative; ReadOptions masks it back to the same byte.
  ini.WriteInteger("main", "time_frame", static_cast<unsigned char>(layout.period));
  ini.WriteInteger("main", "fields_num", layout.fields);
  ini.WriteInteger("main", "ida_time", layout.minutes);
  return ini.UpdateFile();
}

}  // namespace metastock
