// MetaTrader 4 history files (".hst", version 400): a 148-byte header and
// 44-byte records, every number little-endian whatever the host.
//
//   header  offset 0: version (int32, 400); offset 80: period in minutes (int32)
//   record  0: time (int32, seconds since 1970-01-01 00:00, no time zone)
//           4: open, 12: low, 20: high, 28: close, 36: volume (doubles)
//
// The low comes before the high. Files of version 401 (60-byte records) are
// not read: their records taken as 44-byte ones would be garbage bars.
#ifndef MIRABAR_PLUGINS_SOURCE_MT4_CORE_HST_FILE_H
#define MIRABAR_PLUGINS_SOURCE_MT4_CORE_HST_FILE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_api/mbapi.h"
#include "plugins/source/localframe/request_bounds.h"
#include "plugins/source/sourcecommon/bars.h"

namespace mt4 {

inline constexpr std::int64_t kHeaderSize = 148;
inline constexpr std::int64_t kRecordSize = 44;
inline constexpr std::int32_t kHstVersion = 400;

// The time frame of a period in minutes; tfNone for one outside the table
// (60 minutes is tfHour, never tfMin60; nothing is tfMin10).
std::uint8_t TimeFrameOfPeriod(std::int32_t minutes) noexcept;
// Seconds since 1970-01-01 00:00 as a TDateTime.
TDateTime RecordDate(std::int32_t time) noexcept;

struct HstRecord {
  std::int32_t time = 0;
  double open = 0, low = 0, high = 0, close = 0, volume = 0;
};
HstRecord DecodeRecord(const unsigned char* p) noexcept;
// The record's bar: the date kept to whole seconds, the doubles as floats.
sourcecommon::Bar RecordBar(const HstRecord& r) noexcept;

// The bytes of a history file, read at offsets.
class HstBytes {
 public:
  virtual ~HstBytes() = default;
  // The length as it was when the file was opened.
  virtual std::int64_t Size() const = 0;
  // Exactly n bytes at off; false when they cannot all be read.
  [[nodiscard]] virtual bool ReadAt(void* dst, std::size_t n, std::int64_t off) const = 0;
};

// A plain file opened for reading (never a FIFO or a device, which could
// hang the reader); closed when the object goes.
class HstFile final : public HstBytes {
 public:
  explicit HstFile(const std::string& path);
  ~HstFile() override;
  HstFile(const HstFile&) = delete;
  HstFile& operator=(const HstFile&) = delete;
  explicit operator bool() const { return fd_ >= 0; }
  std::int64_t Size() const override { return size_; }
  [[nodiscard]] bool ReadAt(void* dst, std::size_t n, std::int64_t off) const override;

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

// Bytes held in memory (tests, the fuzz target).
class HstMemory final : public HstBytes {
 public:
  explicit HstMemory(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  [[nodiscard]] bool ReadAt(void* dst, std::size_t n, std::int64_t off) const override;

 private:
  std::string_view bytes_;
};

struct HstHeader {
  std::int32_t version = 0;
  std::int32_t period = 0;
};
// Nothing when the file is shorter than its header.
[[nodiscard]] std::optional<HstHeader> ReadHeader(const HstBytes& file);
// The time frame the file serves: tfNone unless it is a version-400 file with
// a whole header and a period of the table.
std::uint8_t ServedTimeFrame(const HstBytes& file);
// The whole records behind the header (a record being written is not one yet).
std::int64_t RecordCount(const HstBytes& file) noexcept;

// The bars of a request. Open (end 0): the records from the last one back to
// the first one earlier than the start, in file order; none gives an empty
// list. Bounded: from the first record not earlier than the start, the
// records before the day after the end; none gives nothing. Nothing as well
// when the file is not a version-400 file or cannot be read.
std::optional<std::vector<sourcecommon::Bar>> ReadHstBars(const HstBytes& file,
                                                          const localframe::Bounds& bounds);

}  // namespace mt4

#endif
