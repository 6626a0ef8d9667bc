#include "quvix/foundation/crc.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/test_env.h"

namespace quvix {
namespace {

using testing::TempDir;

TEST(FileCrc32Test, KnownValues) {
  TempDir t;
  Disk& disk = PosixDisk();
  t.Write("check", "123456789");
  t.Write("empty", "");
  std::string big(100000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  t.Write("big", big);  // several read blocks
  EXPECT_EQ(FileCrc32(disk, t.Path("check")), 0xCBF43926u);
  EXPECT_EQ(FileCrc32(disk, t.Path("empty")), 0u);
  EXPECT_EQ(FileCrc32(disk, t.Path("missing")), 0u);
  EXPECT_EQ(FileCrc32(disk, t.Path("big")), 0x0eaf0153u);

  uint64_t size = 7;
  uint32_t crc = 7;
  ASSERT_TRUE(FileSizeAndCrc32(disk, t.Path("big"), &size, &crc).ok());
  EXPECT_EQ(size, 100000u);
  EXPECT_EQ(crc, 0x0eaf0153u);
  ASSERT_TRUE(FileSizeAndCrc32(disk, t.Path("empty"), &size, &crc).ok());
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(crc, 0u);
}

// A file that cannot be opened or read gives an error, never a size or CRC of nothing.
TEST(FileCrc32Test, SizeAndCrcReportUnreadableFiles) {
  TempDir t;
  Disk& disk = PosixDisk();
  t.Write("dir/x", "x");
  uint64_t size = 7;
  uint32_t crc = 7;
  EXPECT_FALSE(FileSizeAndCrc32(disk, t.Path("missing"), &size, &crc).ok());
  EXPECT_FALSE(FileSizeAndCrc32(disk, t.Path("dir"), &size, &crc).ok());  // read fails
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(crc, 7u);
}

}  // namespace
}  // namespace quvix
