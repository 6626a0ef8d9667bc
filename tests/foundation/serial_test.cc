#include "quvix/foundation/serial.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/foundation/test_env.h"

namespace quvix {
namespace {

TEST(SerialTest, PacksTheTimeFields) {
  // 2024-03-15 10:20:30.999 UTC; the milliseconds overlap the seconds bits.
  testing::FakeClock clock;
  std::tm utc = clock.Utc(1710498030);
  EXPECT_EQ(SerialFromTime(utc, 999), 2380944359u);
}

TEST(SerialTest, FirstValueIsTheTimePlusTheRandomPart) {
  testing::FakeClock clock;
  clock.millis = 1710498030LL * 1000 + 999;
  SerialGenerator gen;
  uint32_t first = gen.NextSerial(clock);
  EXPECT_GE(first, 2380944359u);
  EXPECT_LE(first, 2380944359u + 99);
}

TEST(SerialTest, RisesStrictlyWithinARunEvenWhenTimeStands) {
  testing::FakeClock clock;
  clock.millis = 1710498030LL * 1000;
  std::srand(7);
  SerialGenerator gen;
  uint32_t last = gen.NextSerial(clock);
  for (int i = 0; i < 500; ++i) {
    uint32_t next = gen.NextSerial(clock);
    EXPECT_GT(next, last);
    last = next;
  }
  // Separate runs are separate generators: a new one starts from the time again.
  SerialGenerator other;
  EXPECT_LT(other.NextSerial(clock), last);
}

}  // namespace
}  // namespace quvix
