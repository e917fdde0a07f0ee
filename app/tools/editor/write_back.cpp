/*
 * Writes an edited bar series back to a ticker only when the stored series still matches the stamp
 * the edit began from, then checks whether the store kept the write. StampOf hashes a series'
 * length and column bytes with libsodium's generic hash. Under the folder's WriteGate,
 * WriteBackSeries reads the stored series again, compares stamps, and can append the bars stored
 * after the edit began (WithNewerBars). It fills the result's range, values and node text through
 * TakeState. SaveFileKept judges a file-mode save by comparing the folder's file stamps before and
 * after.
 */
#include "app/tools/editor/write_back.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/engine/list_update_worker.h"
#include "app/engine/plugin_calls.h"
#include "base/file_io.h"
#include "base/write_gate.h"

namespace {

// Values are compared byte for byte, and only when the views carry them, so the bytes of a view
// without values never make two states differ.
bool SameState(const StoredTickerView& a, const StoredTickerView& b) {
  return a.first == b.first && a.last == b.last && a.hasValues == b.hasValues &&
         (!a.hasValues || std::memcmp(&a.values, &b.values, sizeof a.values) == 0);
}

// out must hold n + extra elements: the edit's n first, then extra stored ones.
template <class T>
void Join(const T* edit, std::int32_t n, const T* stored, std::int32_t extra, T* out) {
  std::copy_n(edit, n, out);
  std::copy_n(stored, extra, out + n);
}

// The edit followed by the stored bars from index from on.
BarSeriesPtr WithNewerBars(const TBarSeries& bars, const TBarSeries& stored, std::int32_t from) {
  // Example: an edit of 100 bars, 105 stored and from 100 give extra 5 and a series of 105 bars.
  // The caller passes from below stored.Count.
  const std::int32_t n = bars.Count, extra = stored.Count - from;
  BarSeriesPtr out(NewBarSeriesToFill(n + extra));
  Join(bars.Date, n, stored.Date + from, extra, out->Date);
  Join(bars.Open, n, stored.Open + from, extra, out->Open);
  Join(bars.High, n, stored.High + from, extra, out->High);
  Join(bars.Low, n, stored.Low + from, extra, out->Low);
  Join(bars.Close, n, stored.Close + from, extra, out->Close);
  Join(bars.Volume, n, stored.Volume + from, extra, out->Volume);
  Join(bars.OpenInt, n, stored.OpenInt + from, extra, out->OpenInt);
  return out;
}

// When the view has no values, r.values keeps its kNoValue defaults.
void TakeState(WriteBackResult& r, const StoredTickerView& s, const std::string& ticker) {
  r.first = s.first;
  r.last = s.last;
  if (s.hasValues) r.values = s.values;
  r.nodeText = TickerNodeText(r.first, r.last, ticker);
}

}  // namespace

// count is clamped to the series: with 50 bars, 30 stamps the first 30, while -1 or 80 stamps all
// 50.
SeriesStamp StampOf(const TBarSeries* s, std::int32_t count) {
  SeriesStamp stamp;
  if (!HasBars(s)) return stamp;
  stamp.count = count < 0 || count > s->Count ? s->Count : count;
  // A function-local static runs sodium_init once, even with several threads calling.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  crypto_generichash_state state;
  // The hash is unkeyed, and its length is the digest's 16 bytes.
  crypto_generichash_init(&state, nullptr, 0, stamp.digest.size());
  const auto n = static_cast<std::size_t>(stamp.count);
  auto add = [&](const void* column, std::size_t bytes) {
    crypto_generichash_update(&state, static_cast<const unsigned char*>(column), bytes);
  };
  // The columns are hashed in a fixed order, Date as doubles and the rest as floats. Changing that
  // order changes every stamp, so a stamp taken before the change no longer matches.
  add(s->Date, n * sizeof(double));
  for (const float* column : {s->Open, s->High, s->Low, s->Close, s->Volume, s->OpenInt})
    add(column, n * sizeof(float));
  crypto_generichash_final(&state, stamp.digest.data(), stamp.digest.size());
  return stamp;
}

bool TargetFits(const EditTarget& target) {
  return PluginCalls::FitsField(target.dir) && PluginCalls::FitsField(target.ticker);
}

WriteBackResult WriteBackSeries(const PluginCalls& calls, const EditTarget& target, const TBarSeries& bars,
                                const SeriesStamp& read, bool keepNewer) {
  WriteBackResult r;
  // The status stays NotAsked, and the result carries an empty range.
  if (!TargetFits(target) || target.format == kNoIndex) {
    TakeState(r, StoredTickerView{}, target.ticker);
    return r;
  }
  const int format = target.format;
  const WriteGate gate(target.dir);
  if (gate.blocked()) {
    // Another run of the user kept the gate for the whole wait: as a folder
    // another process keeps locked, the write is not made.
    r.status = WriteBackStatus::NotKept;
    TakeState(r, calls.Info(format, target.dir, target.ticker), target.ticker);
    return r;
  }
  // This read happens inside the gate, so no other writer can change the series between this
  // comparison and the write.
  const BarSeriesPtr stored = calls.Read(format, target.dir, target.ticker);
  const SeriesStamp now = StampOf(stored.get());
  const StoredTickerView before = calls.Info(format, target.dir, target.ticker);
  const TBarSeries* toWrite = &bars;
  BarSeriesPtr merged;
  if (now != read) {
    // Newer bars count only when the store grew and its first read.count bars still stamp as read.
    // Example: 100 bars read, 103 stored now with the first 100 unchanged, gives newerBars 3.
    if (read.count > 0 && now.count > read.count && StampOf(stored.get(), read.count) == read)
      r.newerBars = now.count - read.count;
    // Without keepNewer, or for any other change, nothing is written.
    if (!keepNewer || r.newerBars == 0) {
      r.status = WriteBackStatus::StoredChanged;
      TakeState(r, before, target.ticker);
      return r;
    }
    merged = WithNewerBars(bars, *stored, read.count);
    toWrite = merged.get();
  }
  calls.Write(format, target.dir, target.ticker, *toWrite);
  const StoredTickerView after = calls.Info(format, target.dir, target.ticker);
  // Unchanged range and last values: either the write changed bars in
  // between, or the store refused it. Only a second read tells.
  bool kept = !SameState(before, after) || StampOf(toWrite) == now;
  if (!kept) kept = StampOf(calls.Read(format, target.dir, target.ticker).get()) != now;
  r.status = kept ? WriteBackStatus::Written : WriteBackStatus::NotKept;
  TakeState(r, after, target.ticker);
  return r;
}

// A path with no folder part uses ".". The save counts as kept when fewer files are unchanged than
// there were files before. A folder with no files before the save therefore gives false.
bool SaveFileKept(const PluginCalls& calls, int format, const std::string& path, const TBarSeries& bars) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const std::string dir = folder.empty() ? "." : folder;
  const auto before = StampsOfFolder(dir);
  calls.SaveFile(format, bars);
  return UnchangedFiles(before, StampsOfFolder(dir)).size() < before.size();
}

QString FileNotSavedText(const QString& path) {
  return QStringLiteral(
             "Модуль формата не сохранил файл %1: файл остался прежним (папка недоступна для записи, "
             "диск заполнен или файл защищён от изменений).")
      .arg(path);
}
