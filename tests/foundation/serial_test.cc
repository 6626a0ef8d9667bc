#include "quvix/foundation/serial.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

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

// The random parts depend on the generator's clock alone: no state outside it, such as
// std::rand's, changes them, and they vary from draw to draw.
TEST(SerialTest, RandomPartsComeFromTheGeneratorAlone) {
  testing::FakeClock clock;
  clock.millis = 1710498030LL * 1000 + 5;
  SerialGenerator a;
  SerialGenerator b;
  std::set<uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    std::srand(static_cast<unsigned>(i));
    uint32_t from_a = a.NextRandom(clock);
    std::srand(static_cast<unsigned>(i * 7 + 3));
    EXPECT_EQ(b.NextRandom(clock), from_a) << i;
    EXPECT_LT(from_a, 1u << 31);
    seen.insert(from_a);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace quvix
