// Record layouts of MetaStock data files: a period letter and a field count,
// with the minutes of an intraday period. The six layouts of the table are
// the only ones written or decoded; anything else has no shape.
#ifndef MIRABAR_MSFMT_MS_LAYOUT_H
#define MIRABAR_MSFMT_MS_LAYOUT_H

#include <cstdint>

namespace cedar {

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
  int recordBytes() const { return 4 * fields; }
};

bool IsIntraday(char period) noexcept;
// The shape of a layout of the table, or null.
const LayoutShape* ShapeOf(char period, int fields) noexcept;
inline const LayoutShape* ShapeOf(const MsLayout& l) noexcept { return ShapeOf(l.period, l.fields); }

}  // namespace cedar

#endif
