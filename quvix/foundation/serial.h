// Numbers that never repeat within one run: MSGID serials and the seeds of new TIC names.
// The UTC time down to the millisecond, plus a small random part, forced to rise strictly.
#pragma once

#include <cstdint>

#include "quvix/platform/clock.h"

namespace quvix {

class SerialGenerator {
 public:
  // Strictly greater than every value this generator returned before.
  uint32_t NextSerial(Clock& clock);

 private:
  uint32_t last_ = 0;
};

// The time-derived part alone: (year%3, month, day, hour, minute, second) packed by shifts of
// 4, 5, 5, 6, 6, then shifted by 4 and OR-ed with the milliseconds.
uint32_t SerialFromTime(const std::tm& utc, int millis);

}  // namespace quvix
