// The converter's settings: the batch job of "convert.ini" ([autoconvert])
// and the wizard's last folders and dates in [mru] of "mb.ini".
//
// Numbers are written with '.' and read with '.' or ',', so a file written
// under a desktop that uses the comma still reads everywhere. The tickers are
// one comma text (CommaTextJoin / CommaTextSplit): a name holding a blank, a
// comma or a double quote is quoted, two commas in a row enclose an empty name.
#ifndef MIRABAR_APP_TOOLS_CONVERTER_CONVERT_JOB_H
#define MIRABAR_APP_TOOLS_CONVERTER_CONVERT_JOB_H

#include <string>
#include <string_view>
#include <vector>

#include "plugin_api/mbapi.h"

class IniFile;

inline constexpr const char* kConvertSection = "autoconvert";

struct ConvertJob {
  std::string srcFormat, srcDir, dstFormat, dstDir;  // format display names
  bool allData = true;
  TDateTime dateBegin = 0, dateEnd = 0;  // 0: no bound on that side
  std::vector<std::string> tickers;
};

// programDir + "convert.ini".
std::string ConvertIniPath(const std::string& programDir);

ConvertJob ReadConvertJob(const IniFile& ini);
// Writes the job's keys; other keys and sections of the file stay.
void WriteConvertJob(IniFile& ini, const ConvertJob& job);

// The wizard's [mru] keys in "mb.ini".
struct ConverterMru {
  std::string srcDir, dstDir;      // dir_conv_src, dir_conv_dst
  TDateTime date1 = 0, date2 = 0;  // date_conv1, date_conv2
};
ConverterMru ReadConverterMru(const IniFile& ini);
void WriteConverterMru(IniFile& ini, const ConverterMru& mru);

// A decimal number read with '.' or ',' as its point; def when missing or
// not a number.
double ReadDecimal(const IniFile& ini, std::string_view section, std::string_view key, double def);

#endif
