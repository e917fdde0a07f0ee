// "Now" for whatever depends on the local time of day, and steady seconds for
// intervals, injectable so that tests fix both. One clock for the program and
// the plug-ins.
#ifndef MIRABAR_BASE_CLOCK_H
#define MIRABAR_BASE_CLOCK_H

#include <cstdint>

#include "plugin_api/mbapi.h"

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time as a TDateTime, whole seconds.
  virtual TDateTime Now() const = 0;
  // Seconds of a clock nobody can set back, so that an interval measured on
  // it never stalls when the wall clock is changed.
  virtual std::int64_t SteadySeconds() const;
};

// The system's local time.
class SystemClock final : public Clock {
 public:
  TDateTime Now() const override;
};

// A clock that always tells the same moment (tests).
class FixedClock final : public Clock {
 public:
  explicit FixedClock(TDateTime now) : now_(now) {}
  TDateTime Now() const override { return now_; }

 private:
  TDateTime now_;
};

#endif
