#include "quvix/foundation/file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "quvix/foundation/crc.h"
#include "tests/foundation/test_env.h"

namespace quvix {
namespace {

using testing::TempDir;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  return data;
}

void ExpectSumOf(const ReadSum& sum, const std::string& data) {
  EXPECT_FALSE(sum.failed);
  EXPECT_EQ(sum.bytes, data.size());
  EXPECT_EQ(sum.crc, Crc32UpdateZlib(0, data.data(), data.size()));
  EXPECT_EQ(sum.head, data.substr(0, ReadSum::kHeadKept));
  EXPECT_EQ(sum.tail, data.substr(data.size() - std::min(data.size(), ReadSum::kTailKept)));
}

// One reader serves files one after another, small ones on its caller's thread and large ones
// in two, three and four parts, its workers kept from one file to the next.
TEST(FileReaderTest, OneReaderReadsFilesOfEverySizeInTurn) {
  TempDir t;
  FileReader reader;
  const size_t mib = size_t{1} << 20;
  unsigned seed = 1;
  for (size_t size :
       {mib * 5 + 17, size_t{10}, mib * 2, mib * 3 - 1, size_t{0}, mib * 9 + 4095, mib * 5 + 17}) {
    SCOPED_TRACE(size);
    const std::string data = RandomBytes(size, seed++);
    t.Write("file", data);
    std::unique_ptr<InputFile> in = PosixDisk().OpenRegular(t.Path("file"));
    ASSERT_TRUE(in);
    ExpectSumOf(reader.Read(*in, /*keep_ends=*/true), data);
  }
}

// A file held in memory whose reading can be made to go wrong: Info tells the size it had when
// it was opened, which the bytes it holds now may differ from; ReadAt can fail at an offset and
// Read can fail altogether.
class ChangingFile : public InputFile {
 public:
  ChangingFile(std::string bytes, uint64_t opened_size, uint64_t read_at_fails_at = UINT64_MAX,
               bool read_fails = false)
      : bytes_(std::move(bytes)),
        opened_size_(opened_size),
        fail_at_(read_at_fails_at),
        read_fails_(read_fails) {}
  long Read(char* buf, size_t n) override {
    if (read_fails_) return -1;
    const long got = Copy(buf, n, at_);
    at_ += static_cast<uint64_t>(got);
    return got;
  }
  bool Info(FileInfo* info) override {
    info->is_regular = true;
    info->size = opened_size_;
    return true;
  }
  bool ReadsAt() const override { return true; }
  long ReadAt(char* buf, size_t n, uint64_t offset) override {
    if (offset <= fail_at_ && fail_at_ < offset + n) return -1;
    return Copy(buf, n, offset);
  }

 private:
  long Copy(char* buf, size_t n, uint64_t offset) const {
    if (offset >= bytes_.size()) return 0;
    const size_t got = std::min<size_t>(n, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, got);
    return static_cast<long>(got);
  }

  std::string bytes_;
  uint64_t opened_size_;
  uint64_t fail_at_;
  bool read_fails_;
  uint64_t at_ = 0;
};

// Whatever happens to a file while its parts are read, the sum describes bytes it held from
// its start, as one reading from the start would: a file cut short, or one a part of which
// cannot be read, is read once more from its start; what was appended after the open is read
// too; a reading that fails on the second try too is reported as failed.
TEST(FileReaderTest, AFileThatChangesWhileReadGivesTheSumOfOneReading) {
  const size_t mib = size_t{1} << 20;
  const std::string data = RandomBytes(mib * 6 + 5, 9);
  const std::string cut = data.substr(0, mib * 4 + 1);
  struct Case {
    const char* what;
    ChangingFile file;
    const std::string* expect;  // nullptr: the reading fails
  };
  Case cases[] = {
      {"unchanged", ChangingFile(data, data.size()), &data},
      {"cut short after the open", ChangingFile(cut, data.size()), &cut},
      {"grown after the open", ChangingFile(data, cut.size()), &data},
      {"a part cannot be read", ChangingFile(data, data.size(), mib * 5), &data},
      {"nor can the whole", ChangingFile(data, data.size(), mib * 5, /*read_fails=*/true), nullptr},
  };
  FileReader reader;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadSum sum = reader.Read(c.file, /*keep_ends=*/true);
    if (c.expect) {
      ExpectSumOf(sum, *c.expect);
    } else {
      EXPECT_TRUE(sum.failed);
    }
  }
}

}  // namespace
}  // namespace quvix
