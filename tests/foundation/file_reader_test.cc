#include "quvix/foundation/file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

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

// A file whose reading tells when it has come to the end.
class EndTellingFile : public InputFile {
 public:
  EndTellingFile(std::unique_ptr<InputFile> in, std::promise<void>* ended)
      : in_(std::move(in)), ended_(ended) {}
  long Read(char* buf, size_t n) override {
    const long got = in_->Read(buf, n);
    if (got <= 0) ended_->set_value();
    return got;
  }
  bool Info(FileInfo* info) override { return in_->Info(info); }

 private:
  std::unique_ptr<InputFile> in_;
  std::promise<void>* ended_;
};

// A reading ahead is given to the file's turn only while the file is the one that was read,
// unchanged since: one replaced under its name, grown, cut or written over in place after the
// reading is read again by the caller. A name that opens nothing gives nothing.
TEST(FileReaderTest, AFileReadAheadIsGivenOnlyWhileItIsTheFileThatWasRead) {
  TempDir t;
  Disk& disk = PosixDisk();
  const std::string data = RandomBytes((size_t{1} << 20) + 333, 5);
  const std::string other = RandomBytes(data.size(), 6);
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    void (*change)(TempDir&, const std::string&);
    bool given;
  };
  const Case cases[] = {
      {"unchanged", [](TempDir&, const std::string&) {}, true},
      {"replaced",
       [](TempDir& d, const std::string& o) {
         d.Write("new", o);
         fs::rename(d.Path("new"), d.Path("file"));
       },
       false},
      {"grown",
       [](TempDir& d, const std::string&) {
         std::ofstream(d.Path("file"), std::ios::binary | std::ios::app) << "more";
       },
       false},
      {"cut", [](TempDir& d, const std::string&) { fs::resize_file(d.Path("file"), 1000); }, false},
      {"written over in place",
       [](TempDir& d, const std::string& o) {
         std::ofstream f(d.Path("file"), std::ios::binary | std::ios::in | std::ios::out);
         f << o;
       },
       false},
  };
  FileReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.Write("file", data);
    std::promise<void> ended;
    FileReader::Ahead ahead = reader.ReadAhead(
        [&] { return std::make_unique<EndTellingFile>(disk.OpenRegular(t.Path("file")), &ended); },
        /*keep_ends=*/true);
    ASSERT_TRUE(ahead);
    ended.get_future().wait();
    c.change(t, other);
    FileInfo now;
    ASSERT_TRUE(disk.StatNoFollow(t.Path("file"), &now));
    const std::optional<AheadRead> read = reader.Take(ahead, now);
    EXPECT_FALSE(ahead);
    ASSERT_EQ(read.has_value(), c.given);
    if (read) {
      ExpectSumOf(read->sum, data);
      EXPECT_EQ(read->info.inode, now.inode);
    }
  }
  FileReader::Ahead none = reader.ReadAhead([] { return nullptr; }, /*keep_ends=*/false);
  FileInfo any;
  ASSERT_TRUE(disk.Stat(t.Path("file"), &any));
  EXPECT_FALSE(reader.Take(none, any).has_value());
}

// While every thread of the reader is busy reading ahead, a file whose turn has come is still
// read whole (its parts that no thread took are read by the caller), and a reading ahead that
// had not begun when it was taken or dropped never begins.
TEST(FileReaderTest, ReadingsAheadThatHaveNotBegunNeverHoldUpOrBegin) {
  TempDir t;
  Disk& disk = PosixDisk();
  FileReader reader;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<FileReader::Ahead> busy;
  for (unsigned i = 0; i < reader.AheadThreads(); ++i) {
    busy.push_back(reader.ReadAhead(
        [released]() -> std::unique_ptr<InputFile> {
          released.wait();
          return nullptr;
        },
        /*keep_ends=*/false));
  }
  std::atomic<int> opened{0};
  auto counted = [&]() -> std::unique_ptr<InputFile> {
    ++opened;
    return nullptr;
  };
  FileReader::Ahead taken = reader.ReadAhead(counted, /*keep_ends=*/false);
  FileReader::Ahead dropped = reader.ReadAhead(counted, /*keep_ends=*/false);

  const std::string data = RandomBytes((size_t{7} << 20) + 99, 7);
  t.Write("large", data);
  std::unique_ptr<InputFile> in = disk.OpenRegular(t.Path("large"));
  ASSERT_TRUE(in);
  ExpectSumOf(reader.Read(*in, /*keep_ends=*/true), data);

  FileInfo info;
  ASSERT_TRUE(disk.Stat(t.Path("large"), &info));
  EXPECT_FALSE(reader.Take(taken, info).has_value());
  dropped = FileReader::Ahead();
  release.set_value();
  busy.clear();  // each is waited for
  EXPECT_EQ(opened.load(), 0);
}

}  // namespace
}  // namespace quvix
