// The commands of the MetaStock store on a data folder: MASTER and EMASTER
// name the tickers, F<n>.dat hold their bars. Every command reads what it
// needs afresh and keeps nothing between calls; each holds the folder lock
// (ms_folder.h) for its whole run, so commands of several threads and
// processes on one folder follow one another.
//
// What a kill at any moment leaves: every change is staged in temporary files
// first and put in place in one order for every command, data file first,
// then EMASTER, MASTER last; a change of more than one file goes through a
// record that the next command, reader or writer, carries out (ms_change.h),
// so MASTER and EMASTER never name different tickers and a MASTER names only
// whole data files. A merge that keeps every stored record writes its new
// records behind the old end and then the header that counts them, then
// MASTER's last date (a kill between the two leaves that date behind the
// bars until the next merge). A failed write (a full disk) leaves every file
// as it was.
//
// Refused, with nothing written: a request without a folder, a ticker or new
// name the symbol field cannot hold (FitsSymbol), a result above 65534 bars, a
// new ticker when no file number from 1 to 255 is free (one is free when no
// entry names it and no F<n>.dat or F<n>.mwd of any letter case is there), a
// layout outside the table, a write through an entry whose data file another
// entry names too, any write to a MASTER, EMASTER or data file that is a
// symbolic link (reading follows it; a delete removes a linked data file's
// link, never what it leads to), and any change of a folder whose MASTER or
// EMASTER exists but cannot be read, or whose last change cannot be finished.
//
// Names: a command acts on the entry whose symbol is the ticker exactly, else
// on the one that matches it without regard to letter case. A ticker that
// matches two symbols differing only in case ("ABC" and "abc", two tickers
// to other readers) and is neither is refused by every command, as is a
// rename to a name another entry holds in any letter case; the refusal is
// said on stderr.
//
// A folder whose change record or parked file is not the user's own, or names
// files the store never replaces, is refused by readers too (ms_change.h).
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_STORE_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_STORE_H

#include <string>
#include <string_view>
#include <vector>

#include "plugin_api/mbapi.h"
#include "plugins/format/metastock/core/ms_layout.h"

namespace metastock {

// What fcInfo reports. hasLastValues: a TLastValues block goes out.
struct MsStoredRange {
  TDateTime first = 0, last = 0;
  bool hasLastValues = false;
  float lastClose = 0, changePercent = 0;
  bool operator==(const MsStoredRange&) const = default;
};

// Each returns false when it changed nothing.
[[nodiscard]] bool StoreRename(std::string_view dir, std::string_view ticker, std::string_view newTicker);
[[nodiscard]] bool StoreDelete(std::string_view dir, std::string_view ticker);
[[nodiscard]] MsStoredRange StoreInfo(std::string_view dir, std::string_view ticker);
// The trimmed symbols of MASTER in file order, duplicates kept; masterPath
// names the MASTER file when it is not the folder's own.
[[nodiscard]] std::vector<std::string> StoreTickers(std::string_view dir, const std::string& masterPath = {});
[[nodiscard]] bool StoreAppend(std::string_view dir, std::string_view ticker, const TBarSeries* bars);
// A series of 0 bars leaves a stored ticker with a header-only data file and
// its entry's dates, and creates nothing for a new one.
[[nodiscard]] bool StoreWrite(std::string_view dir, std::string_view ticker, const TBarSeries* bars);
// Null when nothing is stored or the entry's layout is outside the table.
[[nodiscard]] TBarSeries* StoreRead(std::string_view dir, std::string_view ticker,
                                    const std::string& masterPath = {});

}  // namespace metastock

#endif
