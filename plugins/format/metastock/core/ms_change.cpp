#include "plugins/format/metastock/core/ms_change.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "base/change_record.h"
#include "base/file_io.h"
#include "base/folder_lock.h"
#include "plugins/format/metastock/core/ms_directory.h"
#include "plugins/format/metastock/core/ms_folder.h"

namespace metastock {

namespace {

// Each line names the identity (change_record.h) of the file it replaces or
// removes, as the record found it.
constexpr std::string_view kRecordHead = "mirabar change 2\n";
// Of an older build: lines without identities, which cannot be checked.
constexpr std::string_view kOldRecordHead = "mirabar change 1\n";
constexpr std::size_t kMaxRecordBytes = 1 << 16;

struct Rename {
  std::string from, to, identity;
};
struct Removal {
  std::string name, identity;
};
struct Record {
  std::vector<Rename> renames;
  std::vector<Removal> removals;
  bool checkable = true;
};

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParkedName(std::string_view name) { return "." + std::string(name) + std::string(kParkedSuffix); }

bool IsParkedName(std::string_view name) {
  return name.size() > 1 + kParkedSuffix.size() && name.front() == '.' && name.ends_with(kParkedSuffix);
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "F<n>.dat" in any letter case, n from 1 to 255 as DataFileName writes it.
bool DataName(std::string_view name) {
  if (name.size() < 6 || (name[0] != 'F' && name[0] != 'f') ||
      !SameLetters(name.substr(name.size() - 4), ".dat"))
    return false;
  const std::string_view digits = name.substr(1, name.size() - 5);
  int number = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return r.ec == std::errc() && r.ptr == digits.data() + digits.size() && number >= 1 &&
         number <= kMaxFileNumber && DataFileName(number).size() == name.size();
}

// The files a change of the store replaces (MASTER, EMASTER, a data file) and
// removes (a data file): a record that names any other is not the store's.
bool ReplacedName(std::string_view name) {
  return SameLetters(name, kMaster.fileName) || SameLetters(name, kEMaster.fileName) || DataName(name);
}

// The record's lines; false for anything this store does not write, which
// is then left alone.
bool ParseRecord(std::string_view text, Record& r) {
  r.checkable = text.starts_with(kRecordHead);
  if (!r.checkable && !text.starts_with(kOldRecordHead)) return false;
  text.remove_prefix(kRecordHead.size());
  // The identity at the end of a line of a checkable record.
  auto identity = [&r](std::string_view& rest, std::string& out) {
    if (!r.checkable) return true;
    const std::size_t tab = rest.rfind('\t');
    if (tab == std::string_view::npos) return false;
    out = rest.substr(tab + 1);
    rest = rest.substr(0, tab);
    return !out.empty();
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    const std::string_view verb = line.substr(0, tab);
    std::string_view rest = line.substr(tab + 1);
    std::string id;
    if (!identity(rest, id)) return false;
    if (verb == "remove" && DataName(rest)) {
      r.removals.push_back({std::string(rest), id});
      continue;
    }
    const std::size_t second = rest.find('\t');
    if (verb != "rename" || second == std::string_view::npos) return false;
    const std::string_view from = rest.substr(0, second), to = rest.substr(second + 1);
    if (!ReplacedName(to) || from != ParkedName(to)) return false;
    r.renames.push_back({std::string(from), std::string(to), id});
  }
  return true;
}

bool CarryOut(std::string_view dir, const Record& r) {
  for (const Rename& op : r.renames) {
    Step("commit file");
    // Gone already: this or another process renamed it.
    if (std::rename(FolderFile(dir, op.from).c_str(), FolderFile(dir, op.to).c_str()) != 0 && errno != ENOENT)
      return false;
  }
  for (const Removal& removal : r.removals) {
    Step("remove file");
    unlink(FolderFile(dir, removal.name).c_str());
  }
  const std::string folder = FolderFile(dir, "");
  SyncFolder(folder);
  Step("drop record");
  if (unlink(FolderFile(dir, kChangeRecordName).c_str()) != 0 && errno != ENOENT) return false;
  SyncFolder(folder);
  return true;
}

// An exclusive flock on the open record, waited for as long as a folder
// lock is.
bool HoldRecord(int fd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(LockWaitSeconds());
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

bool FolderChange::Stage(const std::string& path, const std::function<bool(std::FILE*)>& writer) {
  Step("stage");
  staged_.push_back({path, StagedReplace()});
  return staged_.back().file.Stage(path, writer);
}

bool FolderChange::Stage(const std::string& path, std::string_view bytes) {
  return Stage(path, [bytes](std::FILE* f) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  });
}

void FolderChange::Remove(const std::string& path) { removals_.push_back(path); }

bool FolderChange::Commit() {
  if (staged_.empty() && removals_.empty()) return true;
  if (staged_.size() == 1 && removals_.empty()) {
    Step("commit file");
    return staged_.front().file.Commit();
  }
  // Parked files of changes killed before their record.
  RemoveStaleFiles(FolderFile(dir_, ""), IsParkedName);
  std::string text(kRecordHead);
  std::vector<std::string> parked;
  auto undo = [&parked] {
    for (const std::string& p : parked) unlink(p.c_str());
    return false;
  };
  for (Staged& s : staged_) {
    const std::string name = BaseName(s.path);
    const std::string identity = FileIdentityAt(AT_FDCWD, s.path);
    if (identity.empty()) return undo();
    parked.push_back(FolderFile(dir_, ParkedName(name)));
    Step("park");
    if (!s.file.Park(parked.back())) return undo();
    text += "rename\t" + ParkedName(name) + "\t" + name + "\t" + identity + "\n";
  }
  for (const std::string& path : removals_) {
    const std::string identity = FileIdentityAt(AT_FDCWD, path);
    if (identity.empty()) return undo();
    text += "remove\t" + BaseName(path) + "\t" + identity + "\n";
  }
  Record record;
  if (!ParseRecord(text, record)) return undo();
  Step("record");
  // Only the user may change it: a record anyone else could write would not be carried out.
  if (!AtomicReplace(FolderFile(dir_, kChangeRecordName), text, nullptr, 0600, false)) return undo();
  return CarryOut(dir_, record);
}

bool FinishInterruptedChange(std::string_view dir, bool* refused, uid_t user) {
  if (refused) *refused = false;
  const std::string recordPath = FolderFile(dir, kChangeRecordName);
  auto refuse = [&](const std::string& file, const char* why) {
    SayOnce(file + ": " + why + "; the folder is left alone until it is removed");
    if (refused) *refused = true;
    return false;
  };
  struct stat st {};
  if (fstatat(AT_FDCWD, recordPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!IsOwnPlainFile(st, user))
    return refuse(recordPath, "a change record that is not this user's own file");
  struct stat opened {};
  const FileHandle fd = OpenRegularFile(recordPath, false, false, &opened);
  if (!fd) return false;
  if (opened.st_ino != st.st_ino || !IsOwnPlainFile(opened, user))
    return refuse(recordPath, "a change record that is not this user's own file");
  // Readers finish a record under a shared folder lock: one process at a
  // time judges and carries it out, and the next finds it gone.
  if (!HoldRecord(fd.get())) return false;
  if (fstatat(AT_FDCWD, recordPath.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_ino != opened.st_ino)
    return true;
  std::string text(kMaxRecordBytes, '\0');
  const ssize_t n = ReadFileAt(fd.get(), text.data(), text.size(), 0);
  if (n < 0) return false;
  text.resize(static_cast<std::size_t>(n));
  Record record;
  if (!ParseRecord(text, record)) return refuse(recordPath, "a change record this program does not write");
  // A parked file is carried out only when it is the user's own plain file;
  // one already gone was put in place by a run that died later.
  bool current = record.checkable;
  for (const Rename& op : record.renames) {
    const std::string parked = FolderFile(dir, op.from);
    if (fstatat(AT_FDCWD, parked.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return false;
      continue;
    }
    if (!IsOwnPlainFile(st, user))
      return refuse(parked, "a parked file that is not this user's own plain file");
    current = current && FileIdentityAt(AT_FDCWD, FolderFile(dir, op.to)) == op.identity;
  }
  for (const Removal& removal : record.removals) {
    const std::string identity = FileIdentityAt(AT_FDCWD, FolderFile(dir, removal.name));
    current = current && (identity == kNoFile || identity == removal.identity);
  }
  if (current) return CarryOut(dir, record);
  // Someone changed the files since the record was written: carried out now,
  // it would put back what they replaced. The files stay as they are.
  std::vector<std::string> parkedNames;
  for (const Rename& op : record.renames) parkedNames.push_back(op.from);
  const std::string folder = FolderFile(dir, "");
  RemoveStaleFiles(folder, [&parkedNames](std::string_view name) {
    return std::find(parkedNames.begin(), parkedNames.end(), name) != parkedNames.end();
  });
  if (unlink(recordPath.c_str()) != 0 && errno != ENOENT) return false;
  SyncFolder(folder);
  Say(recordPath +
      ": a change a stopped command left was not made: its files have changed since; they are kept as "
      "they are");
  return true;
}

}  // namespace metastock
