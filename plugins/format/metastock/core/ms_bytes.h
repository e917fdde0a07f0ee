// Little-endian fields at byte offsets, as every MetaStock file holds them.
// One unaligned load or store each (a byte swap on a big-endian host): they
// run for every field of every bar.
#ifndef MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_BYTES_H
#define MIRABAR_PLUGINS_FORMAT_METASTOCK_CORE_MS_BYTES_H

#include <bit>
#include <cstdint>
#include <cstring>

namespace metastock {

inline std::uint16_t GetU16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t GetU32(const std::uint8_t* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) noexcept {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

}  // namespace metastock

#endif
