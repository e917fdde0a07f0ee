// Data files F<n>.dat: a header record whose u16 at offset 2 counts the
// records (itself included), then one record of MBF fields per bar.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_DATA_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_DATA_H

#include <cstdint>
#include <string>

#include "plugin_api/mbapi.h"
#include "plugins/format/metastock/core/ms_layout.h"

namespace metastock {

// RecordCount is a u16 that counts the header record too.
inline constexpr std::int32_t kMaxBars = 65534;

// The header record of a file of recordCount records.
std::string HeaderRecord(const LayoutShape& shape, std::uint16_t recordCount);
// Bars [from, from + count) of s as records, written to out.
void EncodeBars(const TBarSeries& s, std::int32_t from, std::int32_t count, const LayoutShape& shape,
                std::uint8_t* out);
// count records into bars [to, to + count) of out.
void DecodeBars(const std::uint8_t* in, std::int32_t count, const LayoutShape& shape, TBarSeries& out,
                std::int32_t to = 0);
// The date of a record (with its time in an intraday layout), whole seconds;
// 0 when it does not decode.
TDateTime RecordDate(const std::uint8_t* record, const LayoutShape& shape);
float RecordClose(const std::uint8_t* record, const LayoutShape& shape);

}  // namespace metastock

#endif
