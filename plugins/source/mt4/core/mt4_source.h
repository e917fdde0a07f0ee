// The MetaTrader 4 history source (crowfeed): bars out of the ".hst" files a
// trading terminal keeps, one ticker per file; a list is served only from a
// file whose period is the list's time frame. It only reads, and opens each
// file per command, so records a terminal appends are seen at once.
#ifndef MIRABAR_PLUGINS_SOURCE_MT4_CORE_MT4_SOURCE_H
#define MIRABAR_PLUGINS_SOURCE_MT4_CORE_MT4_SOURCE_H

#include <optional>
#include <string>
#include <vector>

#include "plugins/source/localframe/local_source.h"

namespace mt4 {

inline constexpr const char* kSettingsFile = "mt4.ini";

class HistorySource : public localframe::LocalFileSource {
 public:
  explicit HistorySource(std::string baseDir = "");

 protected:
  std::string SettingsFileName() const override { return kSettingsFile; }
  std::string DataExtension(const std::string&) const override { return ".hst"; }
  // The file opens, is a version-400 file and its period is the list's time frame.
  bool Serves(const localframe::DataFile& file, const TListRecord* list) const override;
  std::optional<std::vector<sourcecommon::Bar>> ReadBars(const localframe::DataFile& file,
                                                         const localframe::Bounds& bounds) const override;
};

}  // namespace mt4

#endif
