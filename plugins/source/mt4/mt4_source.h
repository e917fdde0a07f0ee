// The MetaTrader 4 history source (crowfeed): bars out of the ".hst" files a
// trading terminal keeps, one ticker per file; a list is served only from a
// file whose period is the list's time frame. It only reads, and opens each
// file per command, so records a terminal appends are seen at once.
#ifndef MIRABAR_SOURCE_MT4_MT4_SOURCE_H
#define MIRABAR_SOURCE_MT4_MT4_SOURCE_H

#include <optional>
#include <string>
#include <vector>

#include "plugins/source/local/local_source.h"

namespace crowfeed {

inline constexpr const char* kSettingsFile = "mt4.ini";

class HistorySource : public local_source::LocalFileSource {
 public:
  explicit HistorySource(std::string baseDir = "");

 protected:
  std::string SettingsFileName() const override { return kSettingsFile; }
  std::string DataExtension(const std::string&) const override { return ".hst"; }
  // The file opens, is a version-400 file and its period is the list's time frame.
  bool Serves(const local_source::DataFile& file, const TListRecord* list) const override;
  std::optional<std::vector<Bar>> ReadBars(const local_source::DataFile& file,
                                           const local_source::Bounds& bounds) const override;
};

}  // namespace crowfeed

#endif
