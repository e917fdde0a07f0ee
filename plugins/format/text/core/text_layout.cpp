/*
 * Reads and writes a text folder's TextLayout as keys in one section of an INI file inside that
 * folder. A single table binds each key name to a member pointer of TextLayout. ReadKey and
 * WriteKey visit the pointer's type to choose the integer, flag or string conversion, so one table
 * entry covers both directions. A folder without the file gets NoFileLayout for every key, while a
 * file that lacks some keys gets MissingKeyLayout's values for those keys only.
 */
#include "text_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <variant>

#include "ini_file.h"

namespace textfmt {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links; a directory or a missing path gives false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every text key, in the order the file keeps them, with its field. Numbers
// are whole numbers; a separator is stored as its (signed) code, a flag as 1 or 0.
using Field = std::variant<std::uint16_t TextLayout::*, char TextLayout::*, bool TextLayout::*,
                           std::string TextLayout::*>;
struct Key {
  const char* name;
  Field field;
};
// Writing follows this order.
const Key kKeys[] = {
    {"columns_n", &TextLayout::columns_n},     {"del_column", &TextLayout::del_column},
    {"spaces_n", &TextLayout::spaces_n},       {"del_date", &TextLayout::del_date},
    {"del_time", &TextLayout::del_time},       {"format_date", &TextLayout::format_date},
    {"format_time", &TextLayout::format_time}, {"del_decimal", &TextLayout::del_decimal},
    {"dec_n", &TextLayout::dec_n},             {"skip_line", &TextLayout::skip_line},
    {"vol_trunc", &TextLayout::vol_trunc},     {"columns", &TextLayout::columns},
    {"custom_col", &TextLayout::custom_col},   {"add_header", &TextLayout::add_header},
    {"ext_csv", &TextLayout::ext_csv},
};

// Lets std::visit take one lambda for each member-pointer type.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// A byte above 127 is stored as a negative code, for example 0xFF as −1, and the cast back to char
// on reading restores 0xFF.
int SeparatorCode(char c) { return static_cast<signed char>(c); }

void ReadKey(const IniFile& ini, const Key& key, const TextLayout& def, TextLayout& l) {
  const char* name = key.name;
  std::visit(Overload{
                 [&](std::uint16_t TextLayout::*m) {
                   // Values outside 0 to 65535 wrap; for example 70000 reads as 4464.
                   l.*m = static_cast<std::uint16_t>(ini.ReadInteger(kLayoutSection, name, def.*m));
                 },
                 [&](char TextLayout::*m) {
                   l.*m = static_cast<char>(
                       ini.ReadInteger(kLayoutSection, name, SeparatorCode(def.*m)));
                 },
                 [&](bool TextLayout::*m) {
                   // Any nonzero integer reads as true.
                   l.*m = ini.ReadInteger(kLayoutSection, name, def.*m ? 1 : 0) != 0;
                 },
                 [&](std::string TextLayout::*m) {
                   l.*m = ini.ReadString(kLayoutSection, name, def.*m);
                 },
             },
             key.field);
}

void WriteKey(IniFile& ini, const Key& key, const TextLayout& l) {
  const char* name = key.name;
  std::visit(Overload{
                 [&](std::uint16_t TextLayout::*m) { ini.WriteInteger(kLayoutSection, name, l.*m); },
                 [&](char TextLayout::*m) {
                   ini.WriteInteger(kLayoutSection, name, SeparatorCode(l.*m));
                 },
                 [&](bool TextLayout::*m) { ini.WriteBool(kLayoutSection, name, l.*m); },
                 [&](std::string TextLayout::*m) { ini.WriteString(kLayoutSection, name, l.*m); },
             },
             key.field);
}

}  // namespace

TextLayout NoFileLayout() { return TextLayout{}; }

TextLayout MissingKeyLayout() {
  TextLayout l;
  l.del_date = 0;
  l.del_time = 0;
  l.dec_n = 4;
  l.skip_line = 4;
  return l;
}

std::string LayoutFilePath(std::string_view folder) {
  std::string path(folder);
  // The slash is added only when missing, so "data" gives "data/" plus the file name; an empty
  // folder gives the bare name.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kLayoutFileName;
}

bool HasLayoutFile(std::string_view folder, int folderFd) {
  // AT_FDCWD means no folder descriptor was given, so the path is used. Otherwise the name is
  // looked up relative to folderFd, following links.
  if (folderFd == AT_FDCWD) return IsRegularFile(LayoutFilePath(folder));
  struct stat st {};
  return ::fstatat(folderFd, kLayoutFileName, &st, 0) == 0 && S_ISREG(st.st_mode);
}

TextLayout ReadTextLayout(std::string_view folder, int folderFd) {
  if (!HasLayoutFile(folder, folderFd)) return NoFileLayout();
  // The file is read by its path even when a descriptor was given.
  const IniFile ini(LayoutFilePath(folder));
  const TextLayout def = MissingKeyLayout();
  TextLayout l;
  // Each key falls back on its own, so a partial file mixes stored values with the defaults.
  for (const Key& key : kKeys) ReadKey(ini, key, def, l);
  return l;
}

const char* DataFileExtension(std::string_view folder) {
  // A folder without a layout file gives ".txt"; otherwise the stored layout decides.
  return HasLayoutFile(folder) ? DataFileExtension(ReadTextLayout(folder)) : ".txt";
}

bool WriteTextLayout(std::string_view folder, const TextLayout& l, std::string* error) {
  IniFile ini(LayoutFilePath(folder));
  // Nothing reaches the disk until UpdateFile, whose success and error text are returned.
  for (const Key& key : kKeys) WriteKey(ini, key, l);
  return ini.UpdateFile(error);
}

std::string_view UsedColumns(const TextLayout& layout) noexcept {
  std::string_view c = layout.columns;
  // columns_n beyond the text's length is clamped; "OHLC" with columns_n 6 gives "OHLC", and with
  // 2 gives "OH".
  return c.substr(0, std::min<std::size_t>(c.size(), layout.columns_n));
}

}  // namespace textfmt
