/*
 * Adapts the history-file reader to the local-file source framework. The spec offers every time
 * frame from tfMin1 through tfHour4, and a file serves a list only when its header's time frame
 * equals the list's. Bars come from ReadHstBars. Each call opens the file anew and closes it on
 * return.
 */
#include "plugins/source/mt4/core/mt4_source.h"

#include "plugins/source/mt4/core/hst_file.h"

namespace mt4 {

namespace {

sourcecommon::SourceSpec HistorySpec() {
  sourcecommon::SourceSpec spec;
  spec.name = "MetaTrader 4";
  spec.platforms = {"History"};
  for (std::uint8_t tf = tfMin1; tf <= tfHour4; ++tf) spec.timeFrames.push_back(tf);
  spec.hasSettings = true;
  spec.canListTickers = true;
  return spec;
}

}  // namespace

HistorySource::HistorySource(std::string baseDir) : LocalFileSource(std::move(baseDir), HistorySpec()) {}

bool HistorySource::Serves(const localframe::DataFile& file, const TListRecord* list) const {
  // A null list, or one whose time frame is tfNone, is never served.
  if (!list) return false;
  const std::uint8_t wanted = list->TimeFrame;
  if (wanted == tfNone) return false;
  HstFile hst(file.path);
  return hst && ServedTimeFrame(hst) == wanted;
}

std::optional<std::vector<sourcecommon::Bar>> HistorySource::ReadBars(
    const localframe::DataFile& file, const localframe::Bounds& bounds) const {
  HstFile hst(file.path);
  if (!hst) return std::nullopt;
  return ReadHstBars(hst, bounds);
}

}  // namespace mt4
