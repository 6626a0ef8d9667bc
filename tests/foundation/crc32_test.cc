#include "quvix/foundation/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quvix {
namespace {

TEST(Crc32, KnownValue) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32Update(0, check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32UpdateZlib(0, check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0, check.data(), 0), 0u);
}

// Whichever implementation is built in gives zlib's value for every length, start and split
// (the fast ones take different paths for short tails and unaligned starts).
TEST(Crc32, AgreesWithZlibOnEveryLengthStartAndSplit) {
  std::mt19937 rng(13);
  std::vector<unsigned char> data(70000);
  for (unsigned char& c : data) c = static_cast<unsigned char>(rng());
  for (size_t start = 0; start < 9; ++start) {
    for (size_t len : {0, 1, 3, 15, 16, 17, 63, 64, 65, 255, 256, 1023, 4096, 65537, 69990}) {
      if (start + len > data.size()) continue;
      const unsigned char* p = data.data() + start;
      const uint32_t zlib = Crc32UpdateZlib(0, p, len);
      EXPECT_EQ(Crc32Update(0, p, len), zlib) << start << "+" << len;
      const size_t split = len / 3;
      EXPECT_EQ(Crc32Update(Crc32Update(0, p, split), p + split, len - split), zlib)
          << start << "+" << len << " split at " << split;
    }
  }
  std::printf("CRC-32 through %s\n", Crc32UsesIsal() ? "ISA-L" : "zlib");
}

}  // namespace
}  // namespace quvix
