#include "text_layout.h"

#include <sys/stat.h>

#include <algorithm>

#include "ini_file.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

char ReadChar(const IniFile& ini, const char* key, char def) {
  return static_cast<char>(ini.ReadInteger(kLayoutSection, key, static_cast<signed char>(def)));
}

std::uint16_t ReadU16(const IniFile& ini, const char* key, std::uint16_t def) {
  return static_cast<std::uint16_t>(ini.ReadInteger(kLayoutSection, key, def));
}

bool ReadFlag(const IniFile& ini, const char* key, bool def) {
  return ini.ReadInteger(kLayoutSection, key, def ? 1 : 0) != 0;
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

TTextLayout ReadTextLayout(std::string_view folder) {
  const std::string path = LayoutFilePath(folder);
  if (!IsRegularFile(path)) return NoFileLayout();
  const IniFile ini(path);
  const TTextLayout d = MissingKeyLayout();
  TTextLayout l;
  l.columns_n = ReadU16(ini, "columns_n", d.columns_n);
  l.columns = ini.ReadString(kLayoutSection, "columns", d.columns);
  l.del_column = ReadChar(ini, "del_column", d.del_column);
  l.spaces_n = ReadU16(ini, "spaces_n", d.spaces_n);
  l.del_date = ReadChar(ini, "del_date", d.del_date);
  l.del_time = ReadChar(ini, "del_time", d.del_time);
  l.format_date = ReadU16(ini, "format_date", d.format_date);
  l.format_time = ReadU16(ini, "format_time", d.format_time);
  l.custom_col = ini.ReadString(kLayoutSection, "custom_col", d.custom_col);
  l.del_decimal = ReadChar(ini, "del_decimal", d.del_decimal);
  l.dec_n = ReadU16(ini, "dec_n", d.dec_n);
  l.add_header = ReadFlag(ini, "add_header", d.add_header);
  l.skip_line = ReadU16(ini, "skip_line", d.skip_line);
  l.vol_trunc = ReadU16(ini, "vol_trunc", d.vol_trunc);
  l.ext_csv = ReadFlag(ini, "ext_csv", d.ext_csv);
  return l;
}

const char* DataFileExtension(std::string_view folder) {
  const std::string path = LayoutFilePath(folder);
  if (!IsRegularFile(path)) return ".txt";
  return DataFileExtension(ReadTextLayout(folder));
}

bool WriteTextLayout(std::string_view folder, const TTextLayout& l, std::string* error) {
  IniFile ini(LayoutFilePath(folder));
  auto put = [&ini](const char* key, int value) { ini.WriteInteger(kLayoutSection, key, value); };
  auto sep = [](char c) { return static_cast<int>(static_cast<signed char>(c)); };
  put("columns_n", l.columns_n);
  ini.WriteString(kLayoutSection, "columns", l.columns);
  put("del_column", sep(l.del_column));
  put("spaces_n", l.spaces_n);
  put("del_date", sep(l.del_date));
  put("del_time", sep(l.del_time));
  put("format_date", l.format_date);
  put("format_time", l.format_time);
  ini.WriteString(kLayoutSection, "custom_col", l.custom_col);
  put("del_decimal", sep(l.del_decimal));
  put("dec_n", l.dec_n);
  ini.WriteBool(kLayoutSection, "add_header", l.add_header);
  put("skip_line", l.skip_line);
  put("vol_trunc", l.vol_trunc);
  ini.WriteBool(kLayoutSection, "ext_csv", l.ext_csv);
  return ini.UpdateFile(error);
}

std::string_view UsedColumns(const TTextLayout& layout) noexcept {
  std::string_view c = layout.columns;
  return c.substr(0, std::min<std::size_t>(c.size(), layout.columns_n));
}
