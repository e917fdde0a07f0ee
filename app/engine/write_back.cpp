/*
 * Carries out the write-back the header describes: a target that fits and names a format is
 * written, then read back through PluginCalls; any other target skips both calls and keeps the
 * result's defaults.
 */
#include "write_back.h"

#include "list_update_worker.h"
#include "plugin_calls.h"

bool TargetFits(const EditTarget& target) {
  return PluginCalls::FitsField(target.dir) && PluginCalls::FitsField(target.ticker);
}

WriteBackResult WriteBackSeries(const PluginCalls& calls, const EditTarget& target,
                                const TBarSeries& bars) {
  WriteBackResult r;
  if (TargetFits(target) && target.format != kNoIndex) {
    calls.Write(target.format, target.dir, target.ticker, bars);
    r.written = true;
    const StoredState s = calls.Info(target.format, target.dir, target.ticker);
    r.first = s.first;
    r.last = s.last;
    if (s.hasValues) r.values = s.values;
  }
  // Runs on every path, so a refused target still gets node text, built from the zero range.
  r.nodeText = TickerNodeText(r.first, r.last, target.ticker);
  return r;
}
