#include "quvix/foundation/crc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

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

// A file of several read blocks gives the CRC of its bytes in one piece.
TEST(FileCrc32Test, SeveralBlocks) {
  TempDir t;
  std::mt19937 rng(7);
  std::string data(2500000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  t.Write("large", data);
  EXPECT_EQ(FileCrc32(PosixDisk(), t.Path("large")), Crc32UpdateZlib(0, data.data(), data.size()));
}

// One reading gives the CRC, the size and the bytes at both ends, for a file of one block and
// one of several; a link is not read through.
// (The last size ends in a block shorter than the tail kept.)
TEST(FileDigestTest, KeepsBothEndsOfOneReading) {
  TempDir t;
  std::mt19937 rng(5);
  for (size_t size : {size_t{4}, size_t{3000}, size_t{2500000}, (size_t{3} << 20) + 123}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    t.Write("file", data);
    FileDigest d;
    ASSERT_TRUE(ReadFileDigest(PosixDisk(), t.Path("file"), &d).ok());
    EXPECT_EQ(d.crc, Crc32UpdateZlib(0, data.data(), data.size()));
    EXPECT_EQ(d.info.size, data.size());
    EXPECT_EQ(d.head, data.substr(0, kDigestHead));
    EXPECT_EQ(d.tail, data.substr(data.size() - std::min(data.size(), kDigestTail)));
  }
  t.Write("small", "tiny");
  ASSERT_EQ(::symlink(t.Path("small").c_str(), t.Path("link").c_str()), 0);
  FileDigest d;
  Status link = ReadFileDigest(PosixDisk(), t.Path("link"), &d);
  EXPECT_EQ(link.code(), Disk::kNotRegularFile) << link.message();
  EXPECT_EQ(ReadFileDigest(PosixDisk(), t.Path("missing"), &d).code(), ENOENT);
}

}  // namespace
}  // namespace quvix
