// The pause after every request to a source, for the update threads and the
// period download alike: a random whole number of milliseconds below
// request_delay seconds (none when it is 0), so that a vendor is not asked in
// a fixed rhythm.
#ifndef MIRABAR_APP_ENGINE_REQUEST_PAUSE_H
#define MIRABAR_APP_ENGINE_REQUEST_PAUSE_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

#include "app/engine/settings.h"

// No pause at all (not even one of 0 ms) when request_delay is 0.
inline std::optional<std::chrono::milliseconds> RequestPause(const ProgramSettings& settings,
                                                             std::mt19937_64& random) {
  const std::int64_t ms = static_cast<std::int64_t>(settings.request_delay.load()) * 1000;
  if (ms <= 0) return std::nullopt;
  std::uniform_int_distribution<std::int64_t> below(0, ms - 1);
  return std::chrono::milliseconds(below(random));
}

#endif
