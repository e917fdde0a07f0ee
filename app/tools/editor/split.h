// Split adjustment: the prices, and on request the volumes, of every bar
// before a date multiplied by a ratio. In memory only; the editor saves.
#ifndef MIRABAR_APP_TOOLS_EDITOR_SPLIT_H
#define MIRABAR_APP_TOOLS_EDITOR_SPLIT_H

#include "plugin_api/mbapi.h"

struct SplitParams {
  TDateTime date = 0;  // bars dated strictly before it are adjusted
  bool adjustVolumes = false;
  float priceNum = 0, priceDen = 0;    // "priceNum for priceDen"
  float volumeNum = 0, volumeDen = 0;  // used only with adjustVolumes
};

// Prices (open, high, low, close) are multiplied by priceNum / priceDen, held
// as a float, unless the two parts are equal or either is not a finite
// positive number (0 included); volumes likewise
// by their own ratio when adjustVolumes is set. Open interest never changes;
// no bar is added, removed or moved.
void ApplySplit(TBarSeries& bars, const SplitParams& p) noexcept;

#endif
