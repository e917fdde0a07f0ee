/*
 * Reads MetaTrader 4 .hst history files. A file is a fixed header, with the version at byte 0 and
 * the period at byte 80, followed by fixed-size records: a 32-bit time and five little-endian
 * doubles. HstFile serves the bytes of a file on disk through pread and HstMemory those of a
 * buffer; the parsing goes only through the ReadAt and Size they share. ReadHstBars first finds
 * the run of records a request needs, then decodes only that run into bars. Both passes work a
 * chunk of records at a time.
 */
#include "plugins/source/mt4/core/hst_file.h"

#include <endian.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "plugin_api/date_helpers.h"
#include "plugins/source/sourcecommon/numbers.h"

namespace mt4 {

namespace {

// Records read at a time: about 180 KB.
constexpr std::int64_t kChunkRecords = 4096;

// memcpy avoids unaligned reads, and le32toh converts from the file's little-endian order on any
// host.
std::int32_t Int32At(const unsigned char* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<std::int32_t>(le32toh(v));
}

double DoubleAt(const unsigned char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  v = le64toh(v);
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// Records [first, first + n) of the file, decoded, in file order.
bool ReadRecords(const HstBytes& file, std::int64_t first, std::int64_t n, std::vector<HstRecord>& out) {
  // out is resized each call, so one vector can be reused for chunk after chunk.
  out.resize(static_cast<std::size_t>(n));
  std::vector<unsigned char> raw(static_cast<std::size_t>(n * kRecordSize));
  // A zero count reads nothing and succeeds.
  if (n > 0 && !file.ReadAt(raw.data(), raw.size(), kHeaderSize + first * kRecordSize)) return false;
  for (std::int64_t i = 0; i < n; ++i)
    out[static_cast<std::size_t>(i)] = DecodeRecord(raw.data() + i * kRecordSize);
  return true;
}

bool IsVersion400(const HstBytes& file) {
  const auto header = ReadHeader(file);
  return header && header->version == kHstVersion;
}

}  // namespace

// Only these minute counts map to a time frame; any other period gives tfNone, and such a file
// serves no list.
std::uint8_t TimeFrameOfPeriod(std::int32_t minutes) noexcept {
  switch (minutes) {
    case 1:
      return tfMin1;
    case 5:
      return tfMin5;
    case 15:
      return tfMin15;
    case 30:
      return tfMin30;
    case 60:
      return tfHour;
    case 240:
      return tfHour4;
    case 1440:
      return tfDay;
    case 10080:
      return tfWeek;
    case 43200:
      return tfMonth;
    default:
      return tfNone;
  }
}

// Seconds become days from a base day number: time 86400 gives 1 + 25569 = 25570.
TDateTime RecordDate(std::int32_t time) noexcept { return time / 86400.0 + 25569; }

HstRecord DecodeRecord(const unsigned char* p) noexcept {
  return {Int32At(p),       DoubleAt(p + 4),  DoubleAt(p + 12),
          DoubleAt(p + 20), DoubleAt(p + 28), DoubleAt(p + 36)};
}

sourcecommon::Bar RecordBar(const HstRecord& r) noexcept {
  sourcecommon::Bar b;
  // Truncation to the second keeps fractions of a second left by the division out of the bar's
  // date.
  b.date = TruncDateTimeToSecond(RecordDate(r.time));
  b.open = sourcecommon::NarrowToFloat(r.open);
  b.high = sourcecommon::NarrowToFloat(r.high);
  b.low = sourcecommon::NarrowToFloat(r.low);
  b.close = sourcecommon::NarrowToFloat(r.close);
  b.volume = sourcecommon::NarrowToFloat(r.volume);
  return b;
}

HstFile::HstFile(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO or device; the fstat check then
  // rejects anything that is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // On a failed open or stat, fd_ and size_ are not set; the destructor closes only a descriptor
  // of 0 or above.
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  size_ = st.st_size;
}

HstFile::~HstFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool HstFile::ReadAt(void* dst, std::size_t n, std::int64_t off) const {
  auto* p = static_cast<char*>(dst);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, p, n, off);
    // A read cut short by a signal is retried; a read that returns part of the data continues from
    // where it stopped.
    if (got < 0 && errno == EINTR) continue;
    // An error or end of file before n bytes have been read fails the whole read.
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    off += got;
  }
  return true;
}

bool HstMemory::ReadAt(void* dst, std::size_t n, std::int64_t off) const {
  // Size() - off is compared with n, rather than off + n with the size, so a huge n cannot wrap
  // around the check.
  if (off < 0 || off > Size() || static_cast<std::int64_t>(n) > Size() - off) return false;
  std::memcpy(dst, bytes_.data() + off, n);
  return true;
}

std::optional<HstHeader> ReadHeader(const HstBytes& file) {
  unsigned char raw[kHeaderSize];
  // A file shorter than the header has no header.
  if (file.Size() < kHeaderSize || !file.ReadAt(raw, sizeof raw, 0)) return std::nullopt;
  return HstHeader{Int32At(raw), Int32At(raw + 80)};
}

std::uint8_t ServedTimeFrame(const HstBytes& file) {
  const auto header = ReadHeader(file);
  if (!header || header->version != kHstVersion) return tfNone;
  return TimeFrameOfPeriod(header->period);
}

std::int64_t RecordCount(const HstBytes& file) noexcept {
  // Integer division ignores a partly written last record.
  return file.Size() < kHeaderSize ? 0 : (file.Size() - kHeaderSize) / kRecordSize;
}

std::optional<std::vector<sourcecommon::Bar>> ReadHstBars(const HstBytes& file,
                                                          const localframe::Bounds& bounds) {
  if (!IsVersion400(file)) return std::nullopt;
  const std::int64_t count = RecordCount(file);
  std::vector<HstRecord> chunk;
  std::int64_t first = 0, taken = 0;  // the chosen records: [first, first + taken)
  bool ok = true;

  // End 0 is an open request: the records wanted are the newest ones, so the scan walks back from
  // the end of the file.
  if (bounds.end == 0) {
    // Backward over the tail, a chunk at a time.
    std::int64_t next = count;  // records [next, count) have been looked at
    std::size_t inChunk = 0;
    taken = static_cast<std::int64_t>(localframe::CountTail(
        [&](TDateTime& d) {
          // When the current chunk is used up, the chunk just before it is read, and its records
          // are handed out from last to first.
          if (inChunk == 0) {
            if (next == 0) return false;
            const std::int64_t n = std::min(next, kChunkRecords);
            // ok records a read failure, since CountTail only sees false and would take it for the
            // start of the file.
            if (!(ok = ReadRecords(file, next - n, n, chunk))) return false;
            next -= n;
            inChunk = chunk.size();
          }
          d = RecordDate(chunk[--inChunk].time);
          return true;
        },
        bounds.start));
    if (!ok) return std::nullopt;
    // The tail counted back from the end is the last taken records. An open request with nothing
    // new ends up with an empty list, not nothing.
    first = count - taken;
  } else {
    // Forward: the run starts at the first record not earlier than the start
    // and ends before the first one from the day after the end on.
    bool started = false, ended = false;
    // Records are read forward until the first one on or after the day after the end; the rest of
    // the file is never read.
    for (std::int64_t at = 0; at < count && !ended; at += kChunkRecords) {
      const std::int64_t n = std::min(count - at, kChunkRecords);
      if (!ReadRecords(file, at, n, chunk)) return std::nullopt;
      for (std::int64_t i = 0; i < n && !ended; ++i) {
        const TDateTime d = RecordDate(chunk[static_cast<std::size_t>(i)].time);
        if (!started) {
          // Records earlier than the start are skipped before the run begins, using the same
          // six-decimal compare as the bounds.
          if (localframe::SixDecimals(d) < bounds.start) continue;
          started = true;
          first = at + i;
        }
        if (localframe::BeforeDayAfter(d, bounds.end))
          ++taken;
        else
          ended = true;
      }
    }
    // A bounded request with no record inside it gives nothing.
    if (taken == 0) return std::nullopt;
  }

  std::vector<sourcecommon::Bar> bars;
  bars.reserve(static_cast<std::size_t>(taken));
  // A second pass decodes only the chosen run, chunk by chunk, so the bars come out in file order.
  for (std::int64_t at = first; at < first + taken; at += kChunkRecords) {
    const std::int64_t n = std::min(first + taken - at, kChunkRecords);
    if (!ReadRecords(file, at, n, chunk)) return std::nullopt;
    for (const HstRecord& r : chunk) bars.push_back(RecordBar(r));
  }
  return bars;
}

}  // namespace mt4
