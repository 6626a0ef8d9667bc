// Numbers that never repeat within one run: MSGID serials and the seeds of new TIC names.
// The UTC time down to the millisecond, plus a small random part, forced to rise strictly.
// The random parts come from the generator's own sequence, seeded from the clock at its first
// draw, so a run's numbers depend on nothing but its clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "quvix/platform/clock.h"

namespace quvix {

class SerialGenerator {
 public:
  // Strictly greater than every value this generator returned before.
  uint32_t NextSerial(Clock& clock);

  // The next number of the generator's random sequence, 0 to 2^31 - 1.
  uint32_t NextRandom(Clock& clock);

 private:
  uint32_t last_ = 0;
  std::optional<uint64_t> random_state_;  // seeded at the first draw
};

// The time-derived part alone: (year%3, month, day, hour, minute, second) packed by shifts of
// 4, 5, 5, 6, 6, then shifted by 4 and OR-ed with the milliseconds.
uint32_t SerialFromTime(const std::tm& utc, int millis);

}  // namespace quvix
