/*
 * Maps the converter's batch job and its most-recently-used folders and dates to and from IniFile
 * keys, with one function per direction and per struct. Every date is read through ReadDecimal,
 * and the writers leave the file's other keys in place.
 */
#include "app/tools/converter/convert_job.h"

#include <algorithm>

#include "base/comma_text.h"
#include "base/ini_file.h"
#include "base/number_text.h"

std::string ConvertIniPath(const std::string& programDir) { return programDir + "convert.ini"; }

double ReadDecimal(const IniFile& ini, std::string_view section, std::string_view key, double def) {
  std::string text = ini.ReadString(section, key, "");
  // Either point, but only one of them: "1,234.5" is no number here.
  if (text.find(',') != std::string::npos && text.find('.') != std::string::npos) return def;
  // After this one swap "1,5" reads as 1.5, the same as "1.5"; ParseFloatText then decides whether
  // the rest is a number.
  std::replace(text.begin(), text.end(), ',', '.');
  double value = def;
  // value starts at def, and a failed parse also returns def, so a missing key, empty text or
  // "abc" all give def.
  return ParseFloatText(text, &value) ? value : def;
}

ConvertJob ReadConvertJob(const IniFile& ini) {
  ConvertJob job;
  job.srcFormat = ini.ReadString(kConvertSection, "src_format", "");
  job.srcDir = ini.ReadString(kConvertSection, "src_dir", "");
  job.dstFormat = ini.ReadString(kConvertSection, "dst_format", "");
  job.dstDir = ini.ReadString(kConvertSection, "dst_dir", "");
  // A missing all_data key means the whole series; dates of 0 then leave both sides unbounded.
  job.allData = ini.ReadBool(kConvertSection, "all_data", true);
  job.dateBegin = ReadDecimal(ini, kConvertSection, "date_begin", 0);
  job.dateEnd = ReadDecimal(ini, kConvertSection, "date_end", 0);
  const std::string tikers = ini.ReadString(kConvertSection, "tikers", "");
  // An empty key skips the splitter and leaves the ticker list empty.
  if (!tikers.empty()) job.tickers = CommaTextSplit(tikers);
  return job;
}

void WriteConvertJob(IniFile& ini, const ConvertJob& job) {
  ini.WriteString(kConvertSection, "src_format", job.srcFormat);
  ini.WriteString(kConvertSection, "src_dir", job.srcDir);
  ini.WriteString(kConvertSection, "dst_format", job.dstFormat);
  ini.WriteString(kConvertSection, "dst_dir", job.dstDir);
  ini.WriteBool(kConvertSection, "all_data", job.allData);
  ini.WriteFloat(kConvertSection, "date_begin", job.dateBegin);
  ini.WriteFloat(kConvertSection, "date_end", job.dateEnd);
  ini.WriteString(kConvertSection, "tikers", CommaTextJoin(job.tickers));
}

ConverterMru ReadConverterMru(const IniFile& ini) {
  ConverterMru m;
  m.srcDir = ini.ReadString("mru", "dir_conv_src", "");
  m.dstDir = ini.ReadString("mru", "dir_conv_dst", "");
  m.date1 = ReadDecimal(ini, "mru", "date_conv1", 0);
  m.date2 = ReadDecimal(ini, "mru", "date_conv2", 0);
  return m;
}

void WriteConverterMru(IniFile& ini, const ConverterMru& m) {
  ini.WriteString("mru", "dir_conv_src", m.srcDir);
  ini.WriteString("mru", "dir_conv_dst", m.dstDir);
  ini.WriteFloat("mru", "date_conv1", m.date1);
  ini.WriteFloat("mru", "date_conv2", m.date2);
}
