/*
 * Reads and writes a folder's text layout, kept in an INI settings file. kKeys maps each key name
 * to a TextLayout member pointer held in a variant. ReadKey and WriteKey visit it through Overload
 * to handle a whole number, a separator code, a flag or a string, so both directions walk one key
 * list in one order. ReadFolderLayout gives the NoFileLayout defaults when there is no file. It
 * uses MissingKeyLayout values for keys a file lacks, and nullopt with a reason when the file is
 * there but cannot be read. folderFd AT_FDCWD means the folder path is used; otherwise the name
 * resolves inside that open folder.
 */
#include "plugins/format/textstore/core/text_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <variant>

#include "base/file_io.h"
#include "base/ini_file.h"

namespace textstore {

namespace {

// Every text key, in the order the file keeps them, with its field. Numbers
// are whole numbers; a separator is stored as its (signed) code, a flag as 1 or 0.
using Field = std::variant<std::uint16_t TextLayout::*, char TextLayout::*, bool TextLayout::*,
                           std::string TextLayout::*>;
struct Key {
  const char* name;
  Field field;
};
// Writing follows this order too.
const Key kKeys[] = {
    {"columns_n", &TextLayout::columns_n},
    {"del_column", &TextLayout::del_column},
    {"spaces_n", &TextLayout::spaces_n},
    {"del_date", &TextLayout::del_date},
    {"del_time", &TextLayout::del_time},
    {"format_date", &TextLayout::format_date},
    {"format_time", &TextLayout::format_time},
    {"del_decimal", &TextLayout::del_decimal},
    {"dec_n", &TextLayout::dec_n},
    {"skip_line", &TextLayout::skip_line},
    {"vol_trunc", &TextLayout::vol_trunc},
    {"columns", &TextLayout::columns},
    {"custom_col", &TextLayout::custom_col},
    {"add_header", &TextLayout::add_header},
    {"ext_csv", &TextLayout::ext_csv},
};

// Merges the lambdas into one visitor, and the deduction guide lets Overload{...} infer its types.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// A byte above 127 is stored negative: 0xFF is stored as -1.
int SeparatorCode(char c) { return static_cast<signed char>(c); }

void ReadKey(const IniFile& ini, const Key& key, const TextLayout& def, TextLayout& l) {
  const char* name = key.name;
  std::visit(
      Overload{
          [&](std::uint16_t TextLayout::*m) {
            // Absent keys take def's value. The int is cut to 16 bits modulo 2^16.
            l.*m = static_cast<std::uint16_t>(ini.ReadInteger(kLayoutSection, name, def.*m));
          },
          [&](char TextLayout::*m) {
            // Casting the signed code back gives the byte that SeparatorCode wrote.
            l.*m = static_cast<char>(ini.ReadInteger(kLayoutSection, name, SeparatorCode(def.*m)));
          },
          [&](bool TextLayout::*m) { l.*m = ini.ReadInteger(kLayoutSection, name, def.*m ? 1 : 0) != 0; },
          [&](std::string TextLayout::*m) { l.*m = ini.ReadString(kLayoutSection, name, def.*m); },
      },
      key.field);
}

void WriteKey(IniFile& ini, const Key& key, const TextLayout& l) {
  const char* name = key.name;
  std::visit(Overload{
                 [&](std::uint16_t TextLayout::*m) { ini.WriteInteger(kLayoutSection, name, l.*m); },
                 [&](char TextLayout::*m) { ini.WriteInteger(kLayoutSection, name, SeparatorCode(l.*m)); },
                 [&](bool TextLayout::*m) { ini.WriteBool(kLayoutSection, name, l.*m); },
                 [&](std::string TextLayout::*m) { ini.WriteString(kLayoutSection, name, l.*m); },
             },
             key.field);
}

}  // namespace

TextLayout NoFileLayout() { return TextLayout{}; }

// Starts from TextLayout's own defaults and changes five fields. A file that exists but lacks a
// key takes that key's value from here.
TextLayout MissingKeyLayout() {
  TextLayout l;
  l.del_date = 0;
  l.del_time = 0;
  l.dec_n = 4;
  l.add_header = false;
  l.skip_line = 4;
  return l;
}

std::string LayoutFilePath(std::string_view folder) {
  std::string path(folder);
  // An empty folder gives the bare file name.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kLayoutFileName;
}

bool HasLayoutFile(std::string_view folder, int folderFd) {
  struct stat st {};
  const std::string path = folderFd == AT_FDCWD ? LayoutFilePath(folder) : kLayoutFileName;
  // The flags argument 0 follows symbolic links.
  return ::fstatat(folderFd, path.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Text as an INI file holds it: no NUL and no control byte but Tab, CR and LF.
bool IsText(std::string_view bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // DEL (127) is refused as well.
    return (b < 32 && b != '\t' && b != '\r' && b != '\n') || b == 127;
  });
}

// The bytes of the settings file into *bytes (nothing without one); false,
// with *why, when one stands there and cannot be read.
bool ReadLayoutFile(std::string_view folder, int folderFd, std::optional<std::string>* bytes,
                    std::string* why) {
  const std::string path = LayoutFilePath(folder);
  const std::string name = folderFd == AT_FDCWD ? path : kLayoutFileName;
  const auto failed = [&](const std::string& reason) {
    if (why) *why = path + ": " + reason;
    return false;
  };
  const auto failedErrno = [&] { return failed(std::error_code(errno, std::generic_category()).message()); };
  // Cleared first, so an absent file leaves nothing.
  bytes->reset();
  struct stat st {};
  // Under the name itself: a link that leads nowhere is a file that cannot be read.
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || errno == ENOTDIR || failedErrno();
  const FileHandle fd = OpenRegularFileAt(folderFd, name);
  if (!fd) return errno == EINVAL ? failed("not a regular file") : failedErrno();
  std::string read;
  char buf[16 * 1024];
  // Reads at increasing offsets until a read returns 0, so the whole file is held in memory.
  for (off_t at = 0;;) {
    const ssize_t n = ReadFileAt(fd.get(), buf, sizeof buf, at);
    if (n < 0) return failedErrno();
    if (n == 0) break;
    read.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  if (!IsText(read)) return failed("not a text file");
  *bytes = std::move(read);
  return true;
}

}  // namespace

std::optional<TextLayout> ReadFolderLayout(std::string_view folder, int folderFd, std::string* why) {
  std::optional<std::string> bytes;
  if (!ReadLayoutFile(folder, folderFd, &bytes, why)) return std::nullopt;
  // A file that is present, even an empty one, is parsed, with every absent key taken from
  // MissingKeyLayout.
  if (!bytes) return NoFileLayout();
  IniFile ini;
  ini.setText(*bytes);
  const TextLayout def = MissingKeyLayout();
  TextLayout l;
  // Every key in kKeys overwrites its field.
  for (const Key& key : kKeys) ReadKey(ini, key, def, l);
  return l;
}

TextLayout ReadTextLayout(std::string_view folder, int folderFd) {
  // An unreadable file counts as no file, and the reason is dropped.
  return ReadFolderLayout(folder, folderFd).value_or(NoFileLayout());
}

const char* DataFileExtension(std::string_view folder) { return DataFileExtension(ReadTextLayout(folder)); }

bool WriteTextLayout(std::string_view folder, const TextLayout& l, std::string* error) {
  // Refuses to write over a settings file that exists but cannot be read; error then carries the
  // reason.
  if (!ReadFolderLayout(folder, AT_FDCWD, error)) return false;
  IniFile ini(LayoutFilePath(folder));
  for (const Key& key : kKeys) WriteKey(ini, key, l);
  return ini.UpdateFile(error);
}

std::string_view UsedColumns(const TextLayout& layout) noexcept {
  std::string_view c = layout.columns;
  // With columns "DTOHLCV" and columns_n 5, the result is "DTOHL". A larger columns_n keeps the
  // whole string.
  return c.substr(0, std::min<std::size_t>(c.size(), layout.columns_n));
}

}  // namespace textstore
