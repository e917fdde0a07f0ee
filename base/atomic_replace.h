// Replacing a file so that it is either the old or the new content, never a
// mixture: the bytes go to a temporary file in the same folder, are flushed,
// and only then renamed over the target.
#ifndef MIRABAR_BASE_ATOMIC_REPLACE_H
#define MIRABAR_BASE_ATOMIC_REPLACE_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// The writer gets the temporary file open for writing and returns false on
// failure; every write error of the stream is checked as well. On any failure
// the temporary file is removed, the target is untouched and *error says why.
//
// Nothing is left behind a killed process either. The new content is written
// into an unnamed file of the folder (O_TMPFILE) and given a name only once it
// is complete and flushed, just before the rename. Where the folder cannot
// hold unnamed files the name is there from the start. Either way the work
// file holds an flock while its process lives, and every replace first removes
// the work files in its folder that no living process holds: those of killed
// runs. The name ends in ".tmp~" and starts with a dot, so it never matches a
// data file pattern (*.txt, *.csv, MASTER, F<n>.dat).
//
// An existing target that is the writer's own keeps its permission bits and
// group (unless keepMode is false: then it, too, gets newFileMode); a new
// file, and one that replaces another user's file or a link, gets newFileMode
// less the process umask and belongs to the writer. A symbolic link as the
// target is replaced by the new file, not followed.
[[nodiscard]] bool AtomicReplace(const std::string& path, const std::function<bool(std::FILE*)>& writer,
                                 std::string* error = nullptr, mode_t newFileMode = 0644,
                                 bool keepMode = true);
[[nodiscard]] bool AtomicReplace(const std::string& path, std::string_view bytes,
                                 std::string* error = nullptr, mode_t newFileMode = 0644,
                                 bool keepMode = true);

// The same in two steps, so that several files can be written first and put
// in place one after another: a failure while any of them is written leaves
// every target as it was. Stage writes and flushes the temporary file; Commit
// renames it over the target. A staged file that is never committed is
// removed when the object goes.
class StagedReplace {
 public:
  StagedReplace() = default;
  ~StagedReplace();
  StagedReplace(StagedReplace&& other) noexcept;
  StagedReplace& operator=(StagedReplace&& other) noexcept;
  StagedReplace(const StagedReplace&) = delete;
  StagedReplace& operator=(const StagedReplace&) = delete;

  [[nodiscard]] bool Stage(const std::string& path, const std::function<bool(std::FILE*)>& writer,
                           std::string* error = nullptr, mode_t newFileMode = 0644, bool keepMode = true);
  [[nodiscard]] bool Commit(std::string* error = nullptr);
  // Renames the staged file to parkedPath, beside the target, instead of over
  // it, and lets go of it: for a change of several files that a record of the
  // caller's puts in place, whose parked files must outlive a killed process
  // (the cleaner below removes work files, never a parked name the caller
  // chose outside their pattern).
  [[nodiscard]] bool Park(const std::string& parkedPath, std::string* error = nullptr);
  bool staged() const { return !temp_.empty(); }
  void Discard() noexcept;

 private:
  // Renames the staged file; on failure drops it and says why.
  [[nodiscard]] bool MoveTo(const std::string& to, const char* what, std::string* error);

  std::string path_, temp_;
  int lockFd_ = -1;  // holds the work file's flock until the rename
};

// Removes the work files of killed runs from the folder: names of the form
// ".<name>.XXXXXX.tmp~" that belong to this user and that no process holds.
// The number removed.
int RemoveStaleWorkFiles(const std::string& folder);

// The same for other work files: the names isWorkFile accepts.
int RemoveStaleFiles(const std::string& folder, const std::function<bool(std::string_view name)>& isWorkFile);
// Whether name is "<stem>.XXXXXX<suffix>" (six letters or digits, as mkstemps
// makes them); the stem goes to *stem.
bool SplitTempName(std::string_view name, std::string_view suffix, std::string_view* stem);
// A new file from the template (mkstemps: "XXXXXX" then suffixLen bytes),
// held by an flock on the returned descriptor for as long as it is open, so
// that RemoveStaleFiles leaves it alone. -1 on failure.
[[nodiscard]] int CreateHeldFile(std::string& tmpl, int suffixLen);

// Makes the renames and removals in the folder durable, where it can.
void SyncFolder(const std::string& folder);

// The umask of the process, read without changing it (umask(2) cannot be
// read without setting it, which races with other threads creating files).
mode_t CurrentUmask();

#endif
