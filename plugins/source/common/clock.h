// "Now" and "today" of the sources, injectable so that rules that depend on
// the local time of day can be tested.
#ifndef MIRABAR_SOURCE_COMMON_CLOCK_H
#define MIRABAR_SOURCE_COMMON_CLOCK_H

#include "mbapi.h"

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time as a TDateTime, whole seconds.
  virtual TDateTime Now() const = 0;
};

// localtime_r of the system time.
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
