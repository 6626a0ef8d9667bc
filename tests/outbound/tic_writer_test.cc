#include "quvix/outbound/tic_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quvix/platform/platform.h"
#include "tests/support/disk_wrapper.h"
#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Station;

// Every write asked for is made by the time Finish returns, more than can wait at once
// included; only a taken name (in any letter case) fails, and what it found stays as it was.
// An overwrite that may not write into its file removes it and creates the name anew.
TEST(TicWriterTest, BackgroundWritesAreAllMadeAndOnlyFailuresReported) {
  Station st;
  Disk& disk = PosixDisk();
  st.Write("out/Taken.TIC", "theirs");
  st.Write("out/mine.tic", "old text, longer than the new one");
  st.Write("out/other.tic", "x");
  FileInfo mine, other;
  ASSERT_TRUE(disk.Stat(st.Path("out/mine.tic"), &mine));
  ASSERT_TRUE(disk.Stat(st.Path("out/other.tic"), &other));
  ASSERT_TRUE(disk.HardLink(st.Path("out/other.tic"), st.Path("out/other.2")).ok());

  std::vector<uint64_t> ids;
  uint64_t taken = 0;
  {
    TicWriter writer(disk, TicWrites::kOnThread);
    const int count = static_cast<int>(kTicWritesWaiting) * 2 + 5;
    for (int i = 0; i < count; ++i) {
      ids.push_back(writer.Create(st.Path("out/T" + std::to_string(i) + ".TIC"),
                                  "tic " + std::to_string(i) + "\r\n"));
      if (i == 7) taken = writer.Create(st.Path("out/TAKEN.TIC"), "ours");
    }
    const uint64_t rewritten = writer.Overwrite(st.Path("out/mine.tic"), mine, "new\r\n");
    const uint64_t replaced = writer.Overwrite(st.Path("out/other.tic"), other, "fresh\r\n");
    std::vector<TicWriter::Failure> failed = writer.Finish();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].id, taken);
    EXPECT_EQ(failed[0].status.code(), EEXIST) << failed[0].status.message();
    EXPECT_FALSE(failed[0].created);
    EXPECT_EQ(failed[0].text, "ours");
    EXPECT_NE(rewritten, replaced);
    // Nothing is reported twice.
    EXPECT_TRUE(writer.Finish().empty());
  }
  for (size_t i = 0; i < ids.size(); ++i)
    ASSERT_EQ(st.Read("out/T" + std::to_string(i) + ".TIC"), "tic " + std::to_string(i) + "\r\n");
  EXPECT_EQ(st.Read("out/Taken.TIC"), "theirs");
  EXPECT_EQ(st.Read("out/mine.tic"), "new\r\n");
  FileInfo now;
  ASSERT_TRUE(disk.Stat(st.Path("out/mine.tic"), &now));
  EXPECT_EQ(now.inode, mine.inode);
  EXPECT_EQ(st.Read("out/other.tic"), "fresh\r\n");
  EXPECT_EQ(st.Read("out/other.2"), "x");  // the file with a second name was left alone
}

// Writes whose data does not all reach the file.
class FullDisk : public testing::DiskWrapper {
 public:
  using DiskWrapper::DiskWrapper;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    std::unique_ptr<OutputFile> real = DiskWrapper::OpenWrite(p, m, e);
    if (!real) return real;
    return std::make_unique<Full>(std::move(real));
  }

 private:
  struct Full : OutputFile {
    explicit Full(std::unique_ptr<OutputFile> f) : real(std::move(f)) {}
    Status Write(std::string_view data) override {
      (void)real->Write(data.substr(0, data.size() / 2));
      return Status::Error("write: No space left on device", ENOSPC);
    }
    Status Sync() override { return real->Sync(); }
    Status Close() override { return real->Close(); }
    std::unique_ptr<OutputFile> real;
  };
};

// Inline, the writes are made at once; a write that fails leaves no file behind.
TEST(TicWriterTest, AFailedWriteLeavesNoFile) {
  Station st;
  st.MakeDir("out");
  FullDisk disk(PosixDisk());
  TicWriter writer(disk, TicWrites::kInline);
  const uint64_t id = writer.Create(st.Path("out/A.TIC"), "a whole tic");
  EXPECT_FALSE(st.Exists("out/A.TIC"));  // made, found short, and removed before Create returned
  std::vector<TicWriter::Failure> failed = writer.Finish();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].id, id);
  EXPECT_TRUE(failed[0].created);
  EXPECT_EQ(failed[0].status.code(), ENOSPC);
}

}  // namespace
}  // namespace quvix
