// Writing an edited series back to a ticker of a list, shared by the grid
// editor and the spreadsheet editing.
//
// The edit began from a series read from the store; its stamp (SeriesStamp)
// is what the write-back checks. Inside the folder's write gate (WriteGate),
// which every writer of stored bars in the program passes, the stored series
// is read again: only when it is still the one the edit began from is the
// edit written (fcWrite), so bars that an update stored meanwhile are never
// dropped in silence. Otherwise nothing is written and the caller says so;
// when the change is only bars added after the ones read, the caller may ask
// again with keepNewer, which writes the edit followed by those bars. After
// the write fcInfo (Data cleared) tells the stored range and last values;
// when they did not change, the series is read once more to tell a write the
// store refused (a read-only folder, a full disk) from one it kept.
//
// The target is held by value: a spreadsheet edit outlives the tree it was
// started from, so nothing here points into the lists. Any thread may call;
// the caller applies the result to the tree on the UI thread.
#ifndef MIRABAR_APP_TOOLS_EDITOR_WRITE_BACK_H
#define MIRABAR_APP_TOOLS_EDITOR_WRITE_BACK_H

#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "plugin_api/mbapi_helpers.h"

class PluginCalls;

// A ticker of a list, as an edit started on it.
struct EditTarget {
  std::string list;  // the list's name, to find its node again
  std::string dir;   // the list's data folder
  std::string ticker;
  int format = kNoIndex;  // the list's format plug-in
};

// A series as it was read: its length and a digest of every byte of its
// seven columns.
struct SeriesStamp {
  std::int32_t count = 0;
  std::array<unsigned char, 16> digest{};
  bool operator==(const SeriesStamp&) const = default;
};

// The stamp of the first count bars of s (every bar when count is below 0 or
// beyond s); a null or empty series stamps as no bars.
SeriesStamp StampOf(const TBarSeries* s, std::int32_t count = -1);

enum class WriteBackStatus {
  Written,        // the store holds the series
  NotAsked,       // the target does not fit or names no format: nothing asked
  StoredChanged,  // the stored series is no longer the one read: nothing written
  NotKept,        // the store was asked to write and kept the old series
};

struct WriteBackResult {
  WriteBackStatus status = WriteBackStatus::NotAsked;
  // StoredChanged: the bars stored after the ones read, when the ones read
  // are stored unchanged ahead of them; 0 for any other change.
  std::int32_t newerBars = 0;
  TDateTime first = 0, last = 0;                               // fcInfo's range, rounded to the second
  TLastValues values{kNoValue, kNoValue, kNoValue, kNoValue};  // kNoValue where none came
  std::string nodeText;                                        // "[dd/mm/yy hh:nn - dd/mm/yy hh:nn] ticker"
  bool written() const { return status == WriteBackStatus::Written; }
};

// True when the target's folder and ticker fit the contract's char[255]
// fields uncut; a target that does not is refused, never cut.
bool TargetFits(const EditTarget& target);

// The write-back of bars (the series stays the caller's) over the stored
// series stamped read. keepNewer: bars stored after the ones read are kept
// after the edit (see newerBars). A target that does not fit, or has no
// format, asks nothing.
WriteBackResult WriteBackSeries(const PluginCalls& calls, const EditTarget& target, const TBarSeries& bars,
                                const SeriesStamp& read, bool keepNewer = false);

// fcSaveFile of bars into the file the format's fcOpenFile kept (path), and
// whether the store wrote it. The contract's save answers nothing; a store
// that writes changes some file of that folder (the file itself, or the data
// file behind a folder's index), one that refused leaves them all as they were.
bool SaveFileKept(const PluginCalls& calls, int format, const std::string& path, const TBarSeries& bars);
// What says a file-mode save was not kept.
QString FileNotSavedText(const QString& path);

#endif
