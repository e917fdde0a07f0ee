// What the data editor does to a series in memory: the rows it inserts,
// removes and cuts, the price format it shows, the numbers it reads from a
// cell. Pure functions of the series; no Qt.
#ifndef MIRABAR_APP_ENGINE_BAR_EDIT_H
#define MIRABAR_APP_ENGINE_BAR_EDIT_H

#include <optional>
#include <string>
#include <string_view>

#include "plugin_api/mbapi.h"

// Decimals of every price in the grid, chosen from the last bar's close as
// stored: 6 up to the double 0.1, 5 above it, 4 above 1, 3 above 50, 2 above
// 100 (strictly greater each time).
int PriceDecimals(float lastClose) noexcept;

// "%.*f" of v in the "C" locale ('.' as the point), whatever the process's
// locale says.
std::string DecimalText(double v, int decimals);

// A cell of a number column as the C library's atof reads it: blanks, then the
// longest start that is a decimal number (sign, digits, '.', digits, an
// exponent; no "inf", "nan" or hex), 0 when there is none. nullopt when the
// number is beyond a double. A value beyond a float becomes an infinity.
std::optional<float> LeadingNumber(std::string_view text) noexcept;

// The first bar dated 0 (no date), or -1 when every bar has a date. Such a
// bar is never written back: a store would read it back as another day (the
// text store's "30/12/99" is 1999-12-30).
int FirstUndatedBar(const TBarSeries& s) noexcept;

// Row operations. The columns keep their order; a new bar has every field 0,
// its date included. An index outside the series does nothing.
//
// Inserts a zero bar at index at (0..Count). The columns are replaced one at a
// time, so the extra memory is one column; when memory runs out the series is
// left as it was and std::bad_alloc is thrown.
void InsertZeroBar(TBarSeries& s, int at);
// Removes bar at; a series of one bar stays as it is. Works in place.
void RemoveBar(TBarSeries& s, int at);
// Keeps bars 0..last and drops the rest; the columns are not reallocated.
void TruncateAfter(TBarSeries& s, int last);

#endif
