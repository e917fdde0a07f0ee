#include "app/tools/editor/split.h"

#include <cmath>

namespace {

// The ratio as a factor, or 0 when it changes nothing (equal parts, a zero).
// A part that is not a finite positive number changes nothing either: a
// store would keep the infinities and nans it makes.
float Factor(float num, float den) noexcept {
  if (num == den || !(num > 0) || !(den > 0) || !std::isfinite(num) || !std::isfinite(den)) return 0;
  const float factor = num / den;
  return std::isfinite(factor) && factor > 0 ? factor : 0;
}

}  // namespace

void ApplySplit(TBarSeries& bars, const SplitParams& p) noexcept {
  const float price = Factor(p.priceNum, p.priceDen);
  const float volume = p.adjustVolumes ? Factor(p.volumeNum, p.volumeDen) : 0;
  for (int i = 0; i < bars.Count; ++i) {
    if (!(bars.Date[i] < p.date)) continue;
    if (price != 0) {
      bars.Open[i] *= price;
      bars.High[i] *= price;
      bars.Low[i] *= price;
      bars.Close[i] *= price;
    }
    if (volume != 0) bars.Volume[i] *= volume;
  }
}
