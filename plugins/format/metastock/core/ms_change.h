// A change of several files of a MetaStock folder that a killed process
// leaves whole or not begun. MASTER and EMASTER must name the same tickers,
// and a new ticker's data file must be there before they name it; a rename
// per file cannot give that on its own, so a change of more than one file
// goes in three steps:
//   1. each new file is written and flushed beside its target under a parked
//      name, "." + name + ".mirabar-new";
//   2. a record of the renames to make, in order, and the files to remove is
//      put in place (".mirabar-change"): from here on the change counts as
//      made;
//   3. the renames and removals are carried out, and the record dropped.
// Every command of the store, readers too, first finishes a change that a
// killed process left after step 2 (FinishInterruptedChange). One killed
// before it leaves the old files and parked leftovers, which the next change
// of several files removes. The files go in place in one order for every
// command: data file, EMASTER, MASTER.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_CHANGE_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_CHANGE_H

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_replace.h"

namespace metastock {

inline constexpr std::string_view kChangeRecordName = ".mirabar-change";
inline constexpr std::string_view kParkedSuffix = ".mirabar-new";

class FolderChange {
 public:
  explicit FolderChange(std::string_view dir) : dir_(dir) {}

  // The new bytes of a file of the folder, written and flushed beside it;
  // false when they could not be (nothing changes then).
  [[nodiscard]] bool Stage(const std::string& path, const std::function<bool(std::FILE*)>& writer);
  [[nodiscard]] bool Stage(const std::string& path, std::string_view bytes);
  // A file of the folder removed once the staged ones are in place; one that
  // cannot be removed stays (no entry names it any more).
  void Remove(const std::string& path);
  // Puts the staged files in place in the order staged, then removes. One
  // file alone is renamed over its target with no record. False when nothing
  // changed (a failure before the record) or the record could not be carried
  // out (it stays for the next command).
  [[nodiscard]] bool Commit();

 private:
  struct Staged {
    std::string path;
    StagedReplace file;
  };
  std::string dir_;
  std::vector<Staged> staged_;
  std::vector<std::string> removals_;
};

// Carries out the record a killed change left: every parked file that is
// still there renamed over its target, in order (each at most once, however
// many processes meet here), the removals made, the record dropped. Called
// under the folder lock, shared or exclusive. False when a record is there
// and could not be carried out (a folder that cannot be written): a command
// that changes files must not build on it.
//
// The record names each file it replaces or removes with its identity as it
// was (change_record.h). When any of them has changed since (another program
// added a ticker), the record is not carried out: its parked files and the
// record go, the files stay as they are now, and a line says so. A record or
// parked file that is not the user's own plain file, or a record naming any
// file but MASTER, EMASTER and data files (only data files are removed), is
// left alone and the folder refused (false, *refused set), with a line
// naming the file: in a folder others may write to, it may be theirs.
[[nodiscard]] bool FinishInterruptedChange(std::string_view dir, bool* refused = nullptr,
                                           uid_t user = ::geteuid());

}  // namespace metastock

#endif
