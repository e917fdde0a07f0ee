#include "ms_layout.h"

namespace cedar {

namespace {

//                                  fields time open high low close vol  oi  mask
constexpr LayoutShape kDaily5{5, -1, -1, 1, 2, 3, 4, -1, 0x1F};
constexpr LayoutShape kDaily6{6, -1, 1, 2, 3, 4, 5, -1, 0x3F};
constexpr LayoutShape kDaily7{7, -1, 1, 2, 3, 4, 5, 6, 0x7F};
constexpr LayoutShape kIntraday6{6, 1, -1, 2, 3, 4, 5, -1, 0x9F};
constexpr LayoutShape kIntraday7{7, 1, 2, 3, 4, 5, 6, -1, 0xBF};
constexpr LayoutShape kIntraday8{8, 1, 2, 3, 4, 5, 6, 7, 0xFF};

}  // namespace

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

}  // namespace cedar
