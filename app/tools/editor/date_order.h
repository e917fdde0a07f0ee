// What the editor's OK and the sheet's write-back say of bars they refuse to
// write as they stand (FindDateOrderFault): two bars at one time are refused,
// bars out of date order are put in order only when the user says so. Bars
// are named as the user sees them: the grid's "№", the sheet's row.
#ifndef MIRABAR_APP_TOOLS_EDITOR_DATE_ORDER_H
#define MIRABAR_APP_TOOLS_EDITOR_DATE_ORDER_H

#include <QString>
#include <functional>

#include "app/engine/regional_dates.h"
#include "app/tools/editor/bar_edit.h"

// The name of bar i where the user sees it ("№ 4", "строка 6").
using BarName = std::function<QString(int bar)>;

// Two bars at one time: why nothing was written and what to do, as a clause
// to follow "...: " (lower case, ending with a full stop).
QString SameTimeText(const TBarSeries& bars, const DateOrderFault& f, const BarName& name,
                     const RegionalDates& dates);
// Bars out of date order: the question whether to write them in order (Yes)
// or not (No: noMeans says what then).
QString OutOfOrderQuestion(const TBarSeries& bars, const DateOrderFault& f, const BarName& name,
                           const RegionalDates& dates, const QString& noMeans);

#endif
