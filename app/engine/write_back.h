// Writing an edited series back to a ticker of a list, shared by the grid
// editor and the spreadsheet editing: fcWrite replaces the stored bars, then
// fcInfo (with Data cleared) tells the stored range and last values, which
// become the ticker's node text and its Last.
//
// The target is held by value: a spreadsheet edit outlives the tree it was
// started from, so nothing here points into the lists. Any thread may call
// (the plug-ins answer concurrent calls); the caller applies the result to
// the tree on the UI thread.
//
// The store takes its own cross-process lock inside fcWrite; fcInfo only
// reads, so the write-back needs no lock of its own.
#ifndef MIRABAR_APP_ENGINE_WRITE_BACK_H
#define MIRABAR_APP_ENGINE_WRITE_BACK_H

#include <string>

#include "mbapi_helpers.h"

class PluginCalls;

// A ticker of a list, as an edit started on it.
struct EditTarget {
  std::string list;    // the list's name, to find its node again
  std::string dir;     // the list's data folder
  std::string ticker;
  int format = kNoIndex;  // the list's format plug-in
};

struct WriteBackResult {
  bool written = false;     // fcWrite was asked (the target fits and names a format)
  TDateTime first = 0, last = 0;  // fcInfo's range, rounded to the second
  TLastValues values{kNoValue, kNoValue, kNoValue, kNoValue};  // kNoValue where none came
  std::string nodeText;     // "[dd/mm/yy hh:nn - dd/mm/yy hh:nn] ticker"
};

// True when the target's folder and ticker fit the contract's char[255]
// fields uncut; a target that does not is refused, never cut.
bool TargetFits(const EditTarget& target);

// fcWrite of bars (the series stays the caller's), then fcInfo. A target
// that does not fit, or has no format, writes nothing and gives the result of
// an empty answer.
WriteBackResult WriteBackSeries(const PluginCalls& calls, const EditTarget& target,
                                const TBarSeries& bars);

#endif
