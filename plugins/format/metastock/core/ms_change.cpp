#include "plugins/format/metastock/core/ms_change.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/file_io.h"
#include "plugins/format/metastock/core/ms_folder.h"

namespace metastock {

namespace {

constexpr std::string_view kRecordHead = "mirabar change 1\n";
constexpr std::size_t kMaxRecordBytes = 1 << 16;

struct Rename {
  std::string from, to;
};
struct Record {
  std::vector<Rename> renames;
  std::vector<std::string> removals;
};

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParkedName(std::string_view name) { return "." + std::string(name) + std::string(kParkedSuffix); }

bool IsParkedName(std::string_view name) {
  return name.size() > 1 + kParkedSuffix.size() && name.front() == '.' && name.ends_with(kParkedSuffix);
}

// A name of a file in the folder itself.
bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\t\n\0", 4)) == std::string_view::npos;
}

// The record's lines; false for anything this store does not write, which
// is then left alone.
bool ParseRecord(std::string_view text, Record& r) {
  if (!text.starts_with(kRecordHead)) return false;
  text.remove_prefix(kRecordHead.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    const std::string_view verb = line.substr(0, tab), rest = line.substr(tab + 1);
    if (verb == "remove" && PlainName(rest)) {
      r.removals.emplace_back(rest);
      continue;
    }
    const std::size_t second = rest.find('\t');
    if (verb != "rename" || second == std::string_view::npos) return false;
    const std::string_view from = rest.substr(0, second), to = rest.substr(second + 1);
    if (!PlainName(to) || from != ParkedName(to)) return false;
    r.renames.push_back({std::string(from), std::string(to)});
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
  for (const std::string& name : r.removals) {
    Step("remove file");
    unlink(FolderFile(dir, name).c_str());
  }
  const std::string folder = FolderFile(dir, "");
  SyncFolder(folder);
  Step("drop record");
  if (unlink(FolderFile(dir, kChangeRecordName).c_str()) != 0 && errno != ENOENT) return false;
  SyncFolder(folder);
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
    parked.push_back(FolderFile(dir_, ParkedName(name)));
    Step("park");
    if (!s.file.Park(parked.back())) return undo();
    text += "rename\t" + ParkedName(name) + "\t" + name + "\n";
  }
  for (const std::string& path : removals_) text += "remove\t" + BaseName(path) + "\n";
  Record record;
  if (!ParseRecord(text, record)) return undo();
  Step("record");
  if (!AtomicReplace(FolderFile(dir_, kChangeRecordName), text)) return undo();
  return CarryOut(dir_, record);
}

bool FinishInterruptedChange(std::string_view dir) {
  const FileHandle fd = OpenRegularFile(FolderFile(dir, kChangeRecordName), false, false);
  if (!fd) return errno == ENOENT;
  std::string text(kMaxRecordBytes, '\0');
  const ssize_t n = ReadFileAt(fd.get(), text.data(), text.size(), 0);
  if (n < 0) return false;
  text.resize(static_cast<std::size_t>(n));
  Record record;
  // Not one of ours: nothing to finish, and nothing of it is acted on.
  if (!ParseRecord(text, record)) return true;
  return CarryOut(dir, record);
}

}  // namespace metastock
