// Time as the programs see it: the current moment and its local and UTC breakdowns, and a
// steady clock for waits.
#pragma once

#include <cstdint>
#include <ctime>

namespace quvix {

// The length of a day on the clock, leap seconds aside.
inline constexpr int64_t kSecondsPerDay = 86400;

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the epoch.
  virtual int64_t Now() = 0;
  // Milliseconds since the epoch.
  virtual int64_t NowMillis() = 0;
  // Milliseconds since an arbitrary start, never stepped (by NTP or the sysop): every timeout,
  // wait and rate is measured with it, so that a wall clock set back cannot stretch a wait.
  // Dates written into files come from Now().
  virtual int64_t MonotonicMillis() = 0;
  virtual std::tm Local(int64_t t) = 0;
  virtual std::tm Utc(int64_t t) = 0;
};

}  // namespace quvix
