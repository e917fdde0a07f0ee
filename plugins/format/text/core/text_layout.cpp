#include "text_layout.h"

#include <sys/stat.h>

#include <algorithm>
#include <variant>

#include "ini_file.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every text key, in the order the file keeps them, with its field. Numbers
// are whole numbers; a separator is stored as its (signed) code, a flag as 1 or 0.
using Field = std::variant<std::uint16_t TTextLayout::*, char TTextLayout::*, bool TTextLayout::*,
                           std::string TTextLayout::*>;
struct Key {
  const char* name;
  Field field;
};
const Key kKeys[] = {
    {"columns_n", &TTextLayout::columns_n},     {"del_column", &TTextLayout::del_column},
    {"spaces_n", &TTextLayout::spaces_n},       {"del_date", &TTextLayout::del_date},
    {"del_time", &TTextLayout::del_time},       {"format_date", &TTextLayout::format_date},
    {"format_time", &TTextLayout::format_time}, {"del_decimal", &TTextLayout::del_decimal},
    {"dec_n", &TTextLayout::dec_n},             {"skip_line", &TTextLayout::skip_line},
    {"vol_trunc", &TTextLayout::vol_trunc},     {"columns", &TTextLayout::columns},
    {"custom_col", &TTextLayout::custom_col},   {"add_header", &TTextLayout::add_header},
    {"ext_csv", &TTextLayout::ext_csv},
};

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

int SeparatorCode(char c) { return static_cast<signed char>(c); }

void ReadKey(const IniFile& ini, const Key& key, const TTextLayout& def, TTextLayout& l) {
  const char* name = key.name;
  std::visit(Overload{
                 [&](std::uint16_t TTextLayout::*m) {
                   l.*m = static_cast<std::uint16_t>(ini.ReadInteger(kLayoutSection, name, def.*m));
                 },
                 [&](char TTextLayout::*m) {
                   l.*m = static_cast<char>(
                       ini.ReadInteger(kLayoutSection, name, SeparatorCode(def.*m)));
                 },
                 [&](bool TTextLayout::*m) {
                   l.*m = ini.ReadInteger(kLayoutSection, name, def.*m ? 1 : 0) != 0;
                 },
                 [&](std::string TTextLayout::*m) {
                   l.*m = ini.ReadString(kLayoutSection, name, def.*m);
                 },
             },
             key.field);
}

void WriteKey(IniFile& ini, const Key& key, const TTextLayout& l) {
  const char* name = key.name;
  std::visit(Overload{
                 [&](std::uint16_t TTextLayout::*m) { ini.WriteInteger(kLayoutSection, name, l.*m); },
                 [&](char TTextLayout::*m) {
                   ini.WriteInteger(kLayoutSection, name, SeparatorCode(l.*m));
                 },
                 [&](bool TTextLayout::*m) { ini.WriteBool(kLayoutSection, name, l.*m); },
                 [&](std::string TTextLayout::*m) { ini.WriteString(kLayoutSection, name, l.*m); },
             },
             key.field);
}

}  // namespace

TTextLayout NoFileLayout() { return TTextLayout{}; }

TTextLayout MissingKeyLayout() {
  TTextLayout l;
  l.del_date = 0;
  l.del_time = 0;
  l.dec_n = 4;
  l.skip_line = 4;
  return l;
}

std::string LayoutFilePath(std::string_view folder) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kLayoutFileName;
}

bool HasLayoutFile(std::string_view folder) { return IsRegularFile(LayoutFilePath(folder)); }

TTextLayout ReadTextLayout(std::string_view folder) {
  if (!HasLayoutFile(folder)) return NoFileLayout();
  const IniFile ini(LayoutFilePath(folder));
  const TTextLayout def = MissingKeyLayout();
  TTextLayout l;
  for (const Key& key : kKeys) ReadKey(ini, key, def, l);
  return l;
}

const char* DataFileExtension(std::string_view folder) {
  return HasLayoutFile(folder) ? DataFileExtension(ReadTextLayout(folder)) : ".txt";
}

bool WriteTextLayout(std::string_view folder, const TTextLayout& l, std::string* error) {
  IniFile ini(LayoutFilePath(folder));
  for (const Key& key : kKeys) WriteKey(ini, key, l);
  return ini.UpdateFile(error);
}

std::string_view UsedColumns(const TTextLayout& layout) noexcept {
  std::string_view c = layout.columns;
  return c.substr(0, std::min<std::size_t>(c.size(), layout.columns_n));
}
