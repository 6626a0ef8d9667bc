/*
 * Makes rising 32-bit serials from the clock. NextSerial packs the UTC time with SerialFromTime,
 * adds a draw from NextRandom and compares the sum with the last serial given, so both methods
 * advance one shared random sequence.
 */
#include "quvix/foundation/serial.h"

namespace quvix {

uint32_t SerialFromTime(const std::tm& utc, int millis) {
  uint32_t n = static_cast<uint32_t>((utc.tm_year + 1900) % 3);
  n = (n << 4) + static_cast<uint32_t>(utc.tm_mon + 1);
  n = (n << 5) + static_cast<uint32_t>(utc.tm_mday);
  n = (n << 5) + static_cast<uint32_t>(utc.tm_hour);
  n = (n << 6) + static_cast<uint32_t>(utc.tm_min);
  n = (n << 6) + static_cast<uint32_t>(utc.tm_sec);
  n = (n << 4) | static_cast<uint32_t>(millis);
  return n;
}

uint32_t SerialGenerator::NextSerial(Clock& clock) {
  int64_t ms = clock.NowMillis();
  int64_t seconds = ms / 1000;
  int millis = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so before 1970 the remainder is negative: -1 ms becomes second
  // -1 with 999 ms.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  uint32_t n = SerialFromTime(clock.Utc(seconds), millis);
  n += NextRandom(clock) % 100;
  // The packed time can fall, as when year % 3 goes from 2 to 0; counting then goes on from last_.
  if (n <= last_) n = last_ + 1;
  last_ = n;
  return n;
}

uint32_t SerialGenerator::NextRandom(Clock& clock) {
  if (!random_state_) random_state_ = static_cast<uint64_t>(clock.NowMillis());
  // splitmix64: every seed gives a full-period sequence of well-mixed values.
  uint64_t z = (*random_state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<uint32_t>(z >> 33);
}

}  // namespace quvix
