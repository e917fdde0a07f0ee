// What the data editor does to a series in memory: the rows it inserts,
// removes and cuts, and the price format it shows. Pure functions of the
// series; no Qt.
#ifndef MIRABAR_APP_TOOLS_EDITOR_BAR_EDIT_H
#define MIRABAR_APP_TOOLS_EDITOR_BAR_EDIT_H

#include <optional>
#include <string>
#include <string_view>

#include "plugin_api/mbapi_helpers.h"

// Decimals of every price in the grid, chosen from the last bar's close as
// stored: 6 up to the double 0.1, 5 above it, 4 above 1, 3 above 50, 2 above
// 100 (strictly greater each time).
int PriceDecimals(float lastClose) noexcept;

// "%.*f" of v in the "C" locale ('.' as the point), whatever the process's
// locale says.
std::string DecimalText(double v, int decimals);

// Row operations. The columns keep their order; a new bar has every field 0,
// its date included. An index outside the series does nothing.
//
// The room a series of count bars is given when it is reserved: an eighth
// more, at least 64 bars.
int RoomFor(int count) noexcept;
// Inserts a zero bar at index at (0..Count): the bars after at move up in
// place, as RemoveBar moves them down, while capacity, how many bars the
// columns have room for (Count for a series as read), allows. A full series
// gets room for RoomFor(Count) bars first, one column at a time, so the extra
// memory while it runs is one column. When memory for the room runs out the
// series and capacity are left as they were and std::bad_alloc is thrown.
void InsertZeroBar(TBarSeries& s, int at, int& capacity);
// Removes bar at; a series of one bar stays as it is. Works in place.
void RemoveBar(TBarSeries& s, int at);
// Keeps bars 0..last and drops the rest; the columns are not reallocated.
void TruncateAfter(TBarSeries& s, int last);

// The date order a series is written in. The stores keep bars oldest first,
// one bar to a time, to the second: a series out of that order is stored as
// it stands, and the next update drops what lies out of place. So no writer
// of an edit stores one; the editor's OK and the sheet's write-back check it
// first (times rounded to the second, as the stores keep them).
struct DateOrderFault {
  enum Kind { None, OutOfOrder, SameTime };
  Kind kind = None;
  // OutOfOrder: the first bar whose successor is earlier, and that successor
  // (first + 1). SameTime: two bars at one time, first < second; sorting
  // cannot mend that, so it is named whenever it occurs anywhere.
  int first = -1, second = -1;
};
DateOrderFault FindDateOrderFault(const TBarSeries& s);
// The bars of s oldest first; bars at one time keep their order.
BarSeriesPtr SortedByDate(const TBarSeries& s);

#endif
