#include "plugins/format/metastock/core/ms_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/encoding.h"
#include "base/file_io.h"
#include "plugin_api/date_helpers.h"
#include "plugin_api/mbapi_helpers.h"
#include "plugins/format/metastock/core/ms_change.h"
#include "plugins/format/metastock/core/ms_codes.h"
#include "plugins/format/metastock/core/ms_data.h"
#include "plugins/format/metastock/core/ms_directory.h"
#include "plugins/format/metastock/core/ms_folder.h"

namespace metastock {

namespace {

// A directory file as read: its path (resolved), whether it was there, and
// its records.
struct DirFile {
  std::string path;
  ReadResult state = ReadResult::kMissing;
  Directory dir;
  bool changed = false;
};

DirFile LoadDir(std::string_view folder, const DirFormat& format, const std::string& path = {}) {
  DirFile f{path.empty() ? ResolveFile(folder, format.fileName) : path, ReadResult::kMissing,
            Directory(format)};
  std::string bytes;
  // A u16 counts the entries: nothing past 65535 of them is ever read.
  f.state = ReadFileHead(f.path, format.recordBytes * 65536, bytes);
  if (f.state == ReadResult::kOk) f.dir = Directory::Parse(format, bytes);
  return f;
}

bool StageDir(FolderChange& change, const DirFile& f) {
  return !f.changed || change.Stage(f.path, f.dir.Bytes());
}

// Nothing is written through a symbolic link, nor over a directory file that
// is there but cannot be read (a FIFO, a folder, a link loop).
bool MayWrite(const DirFile& f) { return f.state != ReadResult::kFailed && !IsSymbolicLink(f.path); }

// A data file that a stored ticker's bars may replace: a plain file, or none.
bool MayReplaceData(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

// Whether another MASTER entry names the data file of entry i: a write in
// one's layout would be read as the other's bars.
bool SharesDataFile(const Directory& master, std::size_t i) {
  for (std::size_t j = 0; j < master.size(); ++j)
    if (j != i && master.fileNumber(j) == master.fileNumber(i)) return true;
  return false;
}

// An open data file and what its header says, taken no further than the
// file reaches: records counts the header, at least 1 for a whole header.
struct DataFile {
  std::size_t recordBytes = 0;
  std::int32_t records = 0;
  off_t size = 0;
};

bool OpenData(int fd, const LayoutShape& shape, DataFile& d) {
  d.size = fd < 0 ? -1 : FileSize(fd);
  if (d.size < 0) return false;
  d.recordBytes = static_cast<std::size_t>(shape.recordBytes());
  if (static_cast<std::size_t>(d.size) < d.recordBytes) return false;
  std::uint8_t head[4];
  if (!ReadExactly(fd, head, sizeof head, 0)) return false;
  const std::int64_t held = d.size / static_cast<off_t>(d.recordBytes);
  d.records = static_cast<std::int32_t>(std::min<std::int64_t>(GetU16(head + 2), held));
  d.records = std::max(d.records, 1);
  return true;
}

// The entry of a ticker in MASTER with its shape, or false.
struct Found {
  long index = -1;
  const LayoutShape* shape = nullptr;
  std::string dataPath;
};

// A store command has no other way to say why it did nothing: the
// contract's commands hand back no reason.
void SayRefused(std::string_view dir, const std::string& why) {
  std::fprintf(stderr, "mb: MetaStock folder %.*s: %s\n", static_cast<int>(dir.size()), dir.data(),
               why.c_str());
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// What the ticker names in a directory file (Directory::match); a ticker
// that could mean two symbols is refused, and said so.
NameMatch MatchIn(std::string_view dir, const DirFile& f, std::string_view ticker) {
  NameMatch m = f.state == ReadResult::kOk ? f.dir.match(ticker) : NameMatch{};
  if (m.ambiguous()) {
    std::string names;
    for (const std::string& s : m.rivals) names += (names.empty() ? "" : ", ") + Quoted(s);
    SayRefused(dir, Quoted(ticker) + " is none of the tickers " + names +
                        ", which differ only in letter case; nothing done");
  }
  return m;
}

// The entries a ticker names in both directory files: MASTER's by the
// ticker, EMASTER's by the symbol found in MASTER (by the ticker when MASTER
// has none: a run stopped between the two files leaves an EMASTER entry
// alone). False when it could mean two symbols of either.
struct Named {
  NameMatch master, emaster;
};

bool NameInBoth(std::string_view dir, const DirFile& master, const DirFile& emaster, std::string_view ticker,
                Named& n) {
  n.master = MatchIn(dir, master, ticker);
  if (n.master.ambiguous()) return false;
  n.emaster = MatchIn(dir, emaster, n.master.found ? std::string_view(n.master.symbol) : ticker);
  return !n.emaster.ambiguous();
}

// The first entry of the symbol named, or -1.
long EntryNamed(const DirFile& f, const NameMatch& m) { return m.found ? f.dir.findSymbol(m.symbol) : -1; }

bool FindTicker(std::string_view dir, const DirFile& master, std::string_view ticker, Found& f) {
  f.index = EntryNamed(master, MatchIn(dir, master, ticker));
  if (f.index < 0) return false;
  f.shape = ShapeOf(master.dir.layout(static_cast<std::size_t>(f.index)));
  if (!f.shape) return false;
  f.dataPath = ResolveFile(dir, DataFileName(master.dir.fileNumber(static_cast<std::size_t>(f.index))));
  return true;
}

bool ValidSeries(const TBarSeries* bars) { return bars && (bars->Count < 1 || HasBars(bars)); }

// A number that no entry of either directory names and no file of the folder
// takes (a data file that no entry names, or one of an entry past a short
// EntryCount, may still be another program's): from the one after the last
// handed out, then from 1; 0 when all 255 are taken or the folder cannot be
// listed.
int FreeFileNumber(std::string_view dir, const Directory& master, const Directory& emaster) {
  std::bitset<256> onDisk;
  if (!NumbersOfFiles(dir, onDisk)) return 0;
  auto free = [&](int n) {
    return !onDisk.test(static_cast<std::size_t>(n)) && !master.namesFile(n) && !emaster.namesFile(n);
  };
  for (int n = master.lastFileNumber() + 1; n <= kMaxFileNumber; ++n)
    if (free(n)) return n;
  for (int n = 1; n <= kMaxFileNumber; ++n)
    if (free(n)) return n;
  return 0;
}

void RaiseLastFileNumber(Directory& d, int number) {
  if (d.lastFileNumber() < number) d.setLastFileNumber(static_cast<std::uint16_t>(number));
}

// Records go through buffers of this size: a whole history never needs a
// second copy in memory, the buffer stays in the processor's cache between
// the file's bytes and the columns, and a command never takes 2 MB of new
// pages for it (in a virtual machine the first touch of a new page can cost
// more than converting its bars).
constexpr std::size_t kChunkBytes = 1 << 16;

std::int32_t RecordsPerChunk(std::size_t recordBytes) {
  return static_cast<std::int32_t>(kChunkBytes / recordBytes);
}

// Writes bars [0, count) of the series as records.
bool PutBars(std::FILE* out, const LayoutShape& shape, const TBarSeries* bars, std::int32_t count) {
  const std::size_t r = static_cast<std::size_t>(shape.recordBytes());
  const std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kChunkBytes]);
  for (std::int32_t at = 0; at < count; at += RecordsPerChunk(r)) {
    const std::int32_t n = std::min(RecordsPerChunk(r), count - at);
    EncodeBars(*bars, at, n, shape, buf.get());
    if (std::fwrite(buf.get(), r, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
      return false;
  }
  return true;
}

// A data file of the header record and the bars.
bool StageData(FolderChange& change, const std::string& path, const LayoutShape& shape,
               const TBarSeries* bars, std::int32_t count) {
  return change.Stage(path, [&](std::FILE* out) {
    const std::string header = HeaderRecord(shape, static_cast<std::uint16_t>(count + 1));
    return std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
           PutBars(out, shape, bars, count);
  });
}

// Records counted from the end that a merge starting at t0 replaces.
std::int32_t RecordsReplaced(int fd, const DataFile& d, const LayoutShape& shape, TDateTime t0) {
  // Blocks from the end, small first: an update replaces a bar or two.
  std::int32_t blockBars = 16;
  std::vector<std::uint8_t> block;
  std::int32_t k = 0;
  const std::int32_t bars = d.records - 1;
  while (k < bars) {
    const std::int32_t count = std::min(blockBars, bars - k);
    blockBars = std::min(blockBars * 4, 4096);
    const std::int32_t first = d.records - k - count;  // index of the block's first record
    block.resize(static_cast<std::size_t>(count) * d.recordBytes);
    if (!ReadExactly(fd, block.data(), block.size(),
                     static_cast<off_t>(first) * static_cast<off_t>(d.recordBytes)))
      return -1;
    for (std::int32_t j = count - 1; j >= 0; --j) {
      const TDateTime date = RecordDate(block.data() + static_cast<std::size_t>(j) * d.recordBytes, shape);
      if (!(date >= t0 || std::fabs(date - t0) < 0.0001)) return k;
      ++k;
    }
  }
  return k;
}

// The merge as writes behind the old end and a new header, when every stored
// record stays as it is. A failed write cuts the file back to its old length.
bool AppendInPlace(int fd, const DataFile& d, const LayoutShape& shape, const std::string& added,
                   std::int32_t records) {
  const off_t end = static_cast<off_t>(d.records) * static_cast<off_t>(d.recordBytes);
  if (!added.empty()) {
    Step("append records");
    if (!WriteExactly(fd, added.data(), added.size(), end) || fdatasync(fd) != 0) {
      while (ftruncate(fd, d.size) != 0 && errno == EINTR) {
      }
      return false;
    }
  }
  Step("append header");
  const std::string header = HeaderRecord(shape, static_cast<std::uint16_t>(records));
  if (!WriteExactly(fd, header.data(), header.size(), 0)) return false;
  const off_t newSize = static_cast<off_t>(records) * static_cast<off_t>(d.recordBytes);
  if (d.size > newSize) {
    Step("cut stale records");
    [[maybe_unused]] int ignored = ftruncate(fd, newSize);
  }
  return true;
}

// Before a read: a change a killed process left is finished; a folder
// whose record is refused as someone else's is not read either. One that
// cannot be finished (a folder the user may not write) is read as it is.
bool FinishLeftChange(std::string_view dir) {
  bool refused = false;
  (void)FinishInterruptedChange(dir, &refused);
  return !refused;
}

}  // namespace

bool StoreRename(std::string_view dir, std::string_view ticker, std::string_view newTicker) {
  if (!FolderGiven(dir) || !FitsSymbol(newTicker)) return false;
  FolderLock lock(dir, true);
  if (!lock.held()) return false;
  if (!FinishInterruptedChange(dir)) return false;
  // EMASTER first, MASTER last, as every command puts them in place.
  DirFile files[] = {LoadDir(dir, kEMaster), LoadDir(dir, kMaster)};
  if (!MayWrite(files[0]) || !MayWrite(files[1])) return false;
  Named named;
  if (!NameInBoth(dir, files[1], files[0], ticker, named)) return false;
  const long at[] = {EntryNamed(files[0], named.emaster), EntryNamed(files[1], named.master)};
  // The new name may match no other entry, in any letter case: two symbols
  // that differ only in case cannot both be reached by the store's lookup,
  // and a symbol held twice hides the second entry's bars.
  for (std::size_t k = 0; k < 2; ++k) {
    const Directory& d = files[k].dir;
    for (std::size_t j = 0; j < d.size(); ++j) {
      if (static_cast<long>(j) == at[k] || !SameTextCi(d.symbol(j), newTicker)) continue;
      const std::string held = d.symbol(j);
      SayRefused(dir,
                 "the new name " + Quoted(newTicker) +
                     (held == newTicker ? " is another entry's"
                                        : " differs only in letter case from the ticker " + Quoted(held)) +
                     "; nothing renamed");
      return false;
    }
  }
  FolderChange change(dir);
  for (std::size_t k = 0; k < 2; ++k) {
    DirFile& f = files[k];
    const long i = at[k];
    if (i < 0) continue;
    f.dir.setSymbol(static_cast<std::size_t>(i), newTicker);
    f.changed = true;
    if (!StageDir(change, f)) return false;
  }
  return change.Commit() && (files[0].changed || files[1].changed);
}

bool StoreDelete(std::string_view dir, std::string_view ticker) {
  if (!FolderGiven(dir)) return false;
  FolderLock lock(dir, true);
  if (!lock.held()) return false;
  if (!FinishInterruptedChange(dir)) return false;
  DirFile emaster = LoadDir(dir, kEMaster), master = LoadDir(dir, kMaster);
  if (!MayWrite(master) || !MayWrite(emaster)) return false;
  Named named;
  if (!NameInBoth(dir, master, emaster, ticker, named)) return false;
  std::vector<int> dropped;
  for (DirFile* f : {&emaster, &master}) {
    const NameMatch& m = f == &master ? named.master : named.emaster;
    if (!m.found) continue;
    // Every entry of the symbol goes, a symbol held twice too.
    for (std::size_t i = f->dir.size(); i-- > 0;) {
      if (f->dir.symbol(i) != m.symbol) continue;
      if (f == &master) dropped.push_back(f->dir.fileNumber(i));
      f->dir.erase(i);
      f->changed = true;
    }
  }
  FolderChange change(dir);
  if (!StageDir(change, emaster) || !StageDir(change, master)) return false;
  // A number that a remaining entry still names keeps its file. A data file
  // that is a link loses the link, never what it leads to.
  std::sort(dropped.begin(), dropped.end());
  dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
  for (int number : dropped)
    if (!master.dir.namesFile(number)) change.Remove(ResolveFile(dir, DataFileName(number)));
  return change.Commit() && (master.changed || emaster.changed);
}

MsStoredRange StoreInfo(std::string_view dir, std::string_view ticker) {
  MsStoredRange r;
  if (!FolderGiven(dir)) return r;
  FolderLock lock(dir, false);
  if (!lock.held()) return r;
  if (!FinishLeftChange(dir)) return r;
  const DirFile master = LoadDir(dir, kMaster);
  Found found;
  if (!FindTicker(dir, master, ticker, found)) return r;
  FileHandle fd = OpenRegularFile(found.dataPath);
  DataFile d;
  if (!OpenData(fd.get(), *found.shape, d) || d.records < 2) return r;
  // The first bar, then the one before the last (the header when only one
  // bar is stored, whose close is 0) and the last.
  const std::size_t rb = d.recordBytes;
  std::vector<std::uint8_t> first(rb), tail(2 * rb);
  if (!ReadExactly(fd.get(), first.data(), rb, static_cast<off_t>(rb)) ||
      !ReadExactly(fd.get(), tail.data(), 2 * rb, static_cast<off_t>(d.records - 2) * static_cast<off_t>(rb)))
    return r;
  r.first = TruncDateTimeToSecond(RecordDate(first.data(), *found.shape));
  r.last = TruncDateTimeToSecond(RecordDate(tail.data() + rb, *found.shape));
  const float last = RecordClose(tail.data() + rb, *found.shape);
  const float previous = d.records > 2 ? RecordClose(tail.data(), *found.shape) : 0.0f;
  r.hasLastValues = true;
  r.lastClose = last;
  r.changePercent = previous == 0 ? 0.0f : (last - previous) / previous * 100.0f;
  return r;
}

std::vector<std::string> StoreTickers(std::string_view dir, const std::string& masterPath) {
  if (!FolderGiven(dir)) return {};
  FolderLock lock(dir, false);
  if (!lock.held()) return {};
  if (!FinishLeftChange(dir)) return {};
  const DirFile master = LoadDir(dir, kMaster, masterPath);
  std::vector<std::string> names;
  names.reserve(master.dir.size());
  for (std::size_t i = 0; i < master.dir.size(); ++i) names.push_back(master.dir.symbol(i));
  return names;
}

TBarSeries* StoreRead(std::string_view dir, std::string_view ticker, const std::string& masterPath) {
  if (!FolderGiven(dir)) return nullptr;
  FolderLock lock(dir, false);
  if (!lock.held()) return nullptr;
  if (!FinishLeftChange(dir)) return nullptr;
  const DirFile master = LoadDir(dir, kMaster, masterPath);
  Found found;
  if (!FindTicker(dir, master, ticker, found)) return nullptr;
  FileHandle fd = OpenRegularFile(found.dataPath);
  DataFile d;
  if (!OpenData(fd.get(), *found.shape, d)) return nullptr;
  const std::int32_t count = d.records - 1;
  BarSeriesPtr bars(NewBarSeriesToFill(count));
  const std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kChunkBytes]);
  for (std::int32_t at = 0; at < count; at += RecordsPerChunk(d.recordBytes)) {
    const std::int32_t n = std::min(RecordsPerChunk(d.recordBytes), count - at);
    if (!ReadExactly(fd.get(), buf.get(), static_cast<std::size_t>(n) * d.recordBytes,
                     static_cast<off_t>(at + 1) * static_cast<off_t>(d.recordBytes)))
      return nullptr;
    DecodeBars(buf.get(), n, *found.shape, *bars, at);
  }
  return bars.release();
}

bool StoreAppend(std::string_view dir, std::string_view ticker, const TBarSeries* bars) {
  if (!FolderGiven(dir) || !HasBars(bars) || !FitsSymbol(ticker)) return false;
  FolderLock lock(dir, true);
  if (!lock.held()) return false;
  if (!FinishInterruptedChange(dir)) return false;
  DirFile master = LoadDir(dir, kMaster);
  Found found;
  if (!MayWrite(master) || !FindTicker(dir, master, ticker, found) ||
      SharesDataFile(master.dir, static_cast<std::size_t>(found.index)))
    return false;
  const LayoutShape& shape = *found.shape;
  // A data file that is a link is not opened: the merge is refused.
  FileHandle fd = OpenRegularFile(found.dataPath, true, false);
  DataFile d;
  if (!OpenData(fd.get(), shape, d)) return false;

  const TDateTime t0 = RoundDateTimeToSecond(bars->Date[0]);
  const std::int32_t k = RecordsReplaced(fd.get(), d, shape, t0);
  if (k < 0) return false;
  const std::int32_t kept = d.records - k;  // header included
  if (static_cast<std::int64_t>(kept) - 1 + bars->Count > kMaxBars) return false;
  const std::int32_t records = kept + bars->Count;
  const std::size_t r = d.recordBytes;

  std::string added(static_cast<std::size_t>(bars->Count) * r, '\0');
  EncodeBars(*bars, 0, bars->Count, shape, reinterpret_cast<std::uint8_t*>(added.data()));
  std::string replaced(static_cast<std::size_t>(k) * r, '\0');
  if (k > 0 && !ReadExactly(fd.get(), replaced.data(), replaced.size(),
                            static_cast<off_t>(kept) * static_cast<off_t>(r)))
    return false;

  // MASTER's last date, staged before any byte of the data file changes.
  const std::size_t i = static_cast<std::size_t>(found.index);
  const std::uint32_t lastDate = DateCodeOf(RoundDateTimeToSecond(bars->Date[bars->Count - 1]));
  FolderChange masterChange(dir);
  if (GetU32(master.dir.entry(i) + kMaster.lastAt) != lastDate) {
    master.dir.setLastDate(i, lastDate);
    master.changed = true;
    if (!StageDir(masterChange, master)) return false;
  }

  if (k <= bars->Count && added.compare(0, replaced.size(), replaced) == 0) {
    if (!AppendInPlace(fd.get(), d, shape, added.substr(replaced.size()), records)) return false;
  } else {
    // Stored records change: the whole file anew, kept records first.
    std::string bytes(static_cast<std::size_t>(kept) * r, '\0');
    if (!ReadExactly(fd.get(), bytes.data(), bytes.size(), 0)) return false;
    const std::string header = HeaderRecord(shape, static_cast<std::uint16_t>(records));
    bytes.replace(0, r, header);
    bytes += added;
    FolderChange data(dir);
    if (!data.Stage(found.dataPath, bytes) || !data.Commit()) return false;
  }
  return masterChange.Commit();
}

bool StoreWrite(std::string_view dir, std::string_view ticker, const TBarSeries* bars) {
  if (!FolderGiven(dir) || !ValidSeries(bars) || !FitsSymbol(ticker) || bars->Count > kMaxBars) return false;
  const std::int32_t count = std::max<std::int32_t>(bars->Count, 0);
  FolderLock lock(dir, true);
  if (!lock.held()) return false;
  if (!FinishInterruptedChange(dir)) return false;
  DirFile master = LoadDir(dir, kMaster), emaster = LoadDir(dir, kEMaster);
  if (!MayWrite(master) || !MayWrite(emaster)) return false;

  Named named;
  if (!NameInBoth(dir, master, emaster, ticker, named)) return false;
  const long mi = EntryNamed(master, named.master);
  if (mi < 0 && count == 0) return false;
  const std::string masterBefore = master.dir.Bytes(), emasterBefore = emaster.dir.Bytes();
  MsLayout layout;
  int number;
  std::string dataPath;
  if (mi >= 0) {
    // A found entry is written in its own layout, under its own number.
    const std::size_t i = static_cast<std::size_t>(mi);
    if (SharesDataFile(master.dir, i)) return false;
    layout = master.dir.layout(i);
    number = master.dir.fileNumber(i);
    dataPath = ResolveFile(dir, DataFileName(number));
    if (!MayReplaceData(dataPath)) return false;
  } else {
    layout = master.dir.size() > 0 ? master.dir.layout(0) : ReadOptions(dir);
    number = FreeFileNumber(dir, master.dir, emaster.dir);
    dataPath = FolderFile(dir, DataFileName(number));
  }
  const LayoutShape* shape = ShapeOf(layout);
  if (!shape || number < 1) return false;

  if (count > 0) {
    const std::uint32_t first = DateCodeOf(bars->Date[0]), last = DateCodeOf(bars->Date[count - 1]);
    const long ei = EntryNamed(emaster, named.emaster);
    if (mi >= 0 && ei >= 0) {
      emaster.dir.setDates(static_cast<std::size_t>(ei), first, last);
    } else if (ei >= 0) {
      // An EMASTER entry that MASTER lacks (a run stopped between the two
      // files) becomes the new ticker's, so the two stay in step.
      emaster.dir.remake(static_cast<std::size_t>(ei), number, layout, ticker, first, last);
    } else {
      emaster.dir.append(number, layout, ticker, first, last);
    }
    RaiseLastFileNumber(emaster.dir, number);
    if (mi >= 0) {
      master.dir.setDates(static_cast<std::size_t>(mi), first, last);
    } else {
      master.dir.append(number, layout, ticker, first, last);
      RaiseLastFileNumber(master.dir, number);
    }
  }
  master.changed = master.state == ReadResult::kMissing || master.dir.Bytes() != masterBefore;
  emaster.changed = emaster.state == ReadResult::kMissing || emaster.dir.Bytes() != emasterBefore;

  FolderChange change(dir);
  return StageData(change, dataPath, *shape, bars, count) && StageDir(change, emaster) &&
         StageDir(change, master) && change.Commit();
}

}  // namespace metastock
