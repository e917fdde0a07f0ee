#include "plugins/format/metastock/core/ms_layout.h"

namespace metastock {

bool IsIntraday(char period) noexcept { return period == 'I'; }

const LayoutShape* ShapeOf(char period, int fields) noexcept {
  switch (period) {
    case 'D':
    case 'W':
    case 'M':
    case 'Y':
      return fields == 5 ? &kDaily5 : fields == 6 ? &kDaily6 : fields == 7 ? &kDaily7 : nullptr;
    case 'I':
      return fields == 6 ? &kIntraday6 : fields == 7 ? &kIntraday7 : fields == 8 ? &kIntraday8 : nullptr;
    default:
      return nullptr;
  }
}

}  // namespace metastock
