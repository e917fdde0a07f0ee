// Record layouts of MetaStock data files: a period letter and a field count,
// with the minutes of an intraday period. The six layouts of the table are
// the only ones written or decoded; anything else has no shape.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_LAYOUT_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_LAYOUT_H

#include <cstdint>

namespace metastock {

// The folder settings' time_frame, fields_num and ida_time.
struct MsLayout {
  char period = 'D';          // D, W, M, Y (daily) or I (intraday)
  std::uint8_t fields = 7;    // fields per data record
  std::uint8_t minutes = 60;  // minutes of an intraday period, 0 = ticks
  bool operator==(const MsLayout&) const = default;
};

inline constexpr MsLayout kDefaultLayout{};

// Where each column sits in a record, counted in 4-byte fields; -1 when the
// layout lacks it. The date is always field 0.
struct LayoutShape {
  int fields;
  int time, open, high, low, close, volume, openInt;
  std::uint8_t fieldMask;  // EMASTER's FieldMask
  constexpr int recordBytes() const { return 4 * fields; }
  constexpr bool operator==(const LayoutShape&) const = default;
};

// The six layouts of the table.
//                                         fields time open high low close vol  oi  mask
inline constexpr LayoutShape kDaily5{5, -1, -1, 1, 2, 3, 4, -1, 0x1F};
inline constexpr LayoutShape kDaily6{6, -1, 1, 2, 3, 4, 5, -1, 0x3F};
inline constexpr LayoutShape kDaily7{7, -1, 1, 2, 3, 4, 5, 6, 0x7F};
inline constexpr LayoutShape kIntraday6{6, 1, -1, 2, 3, 4, 5, -1, 0x9F};
inline constexpr LayoutShape kIntraday7{7, 1, 2, 3, 4, 5, 6, -1, 0xBF};
inline constexpr LayoutShape kIntraday8{8, 1, 2, 3, 4, 5, 6, 7, 0xFF};

bool IsIntraday(char period) noexcept;
// The shape of a layout of the table, or null.
const LayoutShape* ShapeOf(char period, int fields) noexcept;
inline const LayoutShape* ShapeOf(const MsLayout& l) noexcept { return ShapeOf(l.period, l.fields); }

}  // namespace metastock

#endif
