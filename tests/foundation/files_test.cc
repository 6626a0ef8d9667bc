/*
 * Exercises touching, moving, numbering and creating files, plus the local UTC offset, mostly with
 * real files in a temporary directory and a log echoed to a captured console. The tests act
 * through a disk object, then read names, bytes and times back from the directory to see what
 * really happened. Some move tests wrap the POSIX disk so that a rename between directories is
 * refused, which forces the copy, rename and delete sequence, and one of them makes a chosen step
 * of it fail. The offset test needs no disk, only a clock set by hand.
 */
#include "quvix/foundation/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "quvix/base/fatal.h"
#include "tests/foundation/test_env.h"
#include "tests/support/faulty_disk.h"

namespace quvix {
namespace {

using testing::TempDir;
using testing::TestLog;

// Every directory lies on a file system of its own: renames between directories fail, so moves
// take the copy branch.
struct OtherDeviceDisk : testing::CrossDeviceDisk {
  // InOneDirectory picks the renames that may pass: the move itself is refused, while the finished
  // copy can still be renamed from its temporary name to the real one beside it.
  explicit OtherDeviceDisk(Disk& base) : CrossDeviceDisk(base, testing::InOneDirectory) {}
};

// Gives -1 when stat fails, so a missing file can't equal any of the times expected here.
int64_t MtimeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

TEST(FilesTest, TouchFileKeepsAnExistingFileAndCreatesAMissingOne) {
  TempDir tmp;
  Disk& disk = PosixDisk();
  tmp.Write("flag", "content");
  // A time far in the past exposes a rewrite of the file, which would set the current time even if
  // the content came out the same.
  ASSERT_TRUE(disk.SetModTime(tmp.Path("flag"), 1000000000).ok());
  EXPECT_TRUE(TouchFile(disk, tmp.Path("flag")));
  EXPECT_EQ(tmp.Read("flag"), "content");
  EXPECT_EQ(MtimeOf(tmp.Path("flag")), 1000000000);

  EXPECT_TRUE(TouchFile(disk, tmp.Path("new.flg")));
  EXPECT_TRUE(tmp.Exists("new.flg"));
  EXPECT_EQ(tmp.Read("new.flg"), "");

  EXPECT_FALSE(TouchFile(disk, tmp.Path("no/such/dir/flag")));
}

TEST(FilesTest, MoveRenamesAndReplacesTheDestination) {
  TempDir tmp;
  TestLog t(PosixDisk());
  tmp.Write("a.zip", "new");
  tmp.Write("area/a.zip", "old");
  EXPECT_TRUE(MyMoveFile(PosixDisk(), t.log, tmp.Path("a.zip"), tmp.Path("area/a.zip")));
  EXPECT_FALSE(tmp.Exists("a.zip"));
  EXPECT_EQ(tmp.Read("area/a.zip"), "new");
  EXPECT_NE(t.console.out.find(" (MyMoveFile)"), std::string::npos);

  EXPECT_FALSE(MyMoveFile(PosixDisk(), t.log, tmp.Path("missing"), tmp.Path("x")));
}

// Number 0 leaves the name as it is. Any other goes in before the last dot, so a.b.tar with 2
// gives a.b_2.tar; a name with no dot, or with only a leading one, takes it at the end.
TEST(FilesTest, NumberedNamesKeepTheExtension) {
  const struct {
    const char* name;
    int n;
    const char* want;
  } cases[] = {{"2.msg", 0, "2.msg"},     {"2.msg", 1, "2_1.msg"},     {"2.msg", 12, "2_12.msg"},
               {"readme", 1, "readme_1"}, {"a.b.tar", 2, "a.b_2.tar"}, {".hidden", 1, ".hidden_1"}};
  for (const auto& c : cases) EXPECT_EQ(NumberedName(c.name, c.n), c.want) << c.name << c.n;
}

// A taken name is never replaced, on one file system or across two.
TEST(FilesTest, MoveToFreeNameNeverReplaces) {
  OtherDeviceDisk other(PosixDisk());
  for (Disk* disk : {&PosixDisk(), static_cast<Disk*>(&other)}) {
    TempDir tmp;
    SCOPED_TRACE(disk == &other ? "across file systems" : "one file system");
    TestLog t(*disk);
    tmp.Write("done/2.msg", "first");
    tmp.Write("done/2_1.msg", "second");
    tmp.Write("in/2.msg", "third");
    // 2.msg and 2_1.msg are both taken, so the first free number is 2. The result is the bare
    // name, without the directory.
    EXPECT_EQ(MoveToFreeName(*disk, t.log, tmp.Path("in/2.msg"), tmp.Path("done/"), "2.msg"),
              "2_2.msg");
    EXPECT_EQ(tmp.Read("done/2.msg"), "first");
    EXPECT_EQ(tmp.Read("done/2_1.msg"), "second");
    EXPECT_EQ(tmp.Read("done/2_2.msg"), "third");
    EXPECT_FALSE(tmp.Exists("in/2.msg"));
    const auto listed = std::filesystem::directory_iterator(tmp.Path("done"));
    EXPECT_EQ(std::distance(begin(listed), end(listed)), 3);  // no partial copy left behind

    Status why;
    // The first move took the source away, so this one fails: the empty name signals it and the
    // status carries the reason.
    EXPECT_EQ(MoveToFreeName(*disk, t.log, tmp.Path("in/2.msg"), tmp.Path("done/"), "2.msg", &why),
              "");
    EXPECT_FALSE(why.ok());
  }
}

TEST(FilesTest, MoveAcrossFileSystemsCopiesKeepsTheTimeAndDeletesTheSource) {
  TempDir tmp;
  OtherDeviceDisk disk(PosixDisk());
  TestLog t(disk);
  std::string big(100000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  tmp.Write("in/big.zip", big);
  tmp.Write("area/big.zip", "old");
  ASSERT_TRUE(disk.SetModTime(tmp.Path("in/big.zip"), 1234567890).ok());
  EXPECT_TRUE(MyMoveFile(disk, t.log, tmp.Path("in/big.zip"), tmp.Path("area/big.zip")));
  // The one refusal is the direct rename from in to area; the later rename of the finished copy
  // stays inside area and passes.
  EXPECT_EQ(disk.refused, 1);
  EXPECT_FALSE(tmp.Exists("in/big.zip"));
  EXPECT_EQ(tmp.Read("area/big.zip"), big);
  EXPECT_EQ(MtimeOf(tmp.Path("area/big.zip")), 1234567890);
  // The copy is never made under the destination's name, where a killed run would leave a
  // part of the file; nothing but the file is left.
  EXPECT_EQ(disk.copied_to, std::vector<std::string>{tmp.Path("area/.big.zip.part")});
  EXPECT_EQ(PosixDisk().List(tmp.Path("area"), "*"), std::vector<std::string>{"big.zip"});
}

TEST(FilesTest, FailedCopyKeepsTheSourceAndFailedDeleteStillCountsAsMoved) {
  TempDir tmp;
  OtherDeviceDisk disk(PosixDisk());
  TestLog t(disk);
  tmp.Write("in/a.zip", "data");

  // Steps are counted afresh from each FailAt call: 1 is the copy, 2 the rename into place, 3 the
  // delete. The refused direct rename is not among them.
  disk.FailAt(1);  // the copy
  EXPECT_FALSE(MyMoveFile(disk, t.log, tmp.Path("in/a.zip"), tmp.Path("out/a.zip")));
  EXPECT_EQ(tmp.Read("in/a.zip"), "data");
  EXPECT_FALSE(tmp.Exists("out/a.zip"));

  ::mkdir(tmp.Path("out").c_str(), 0755);
  // With old content in place, a failed replacement must leave the destination whole as well as
  // the source.
  tmp.Write("out/a.zip", "old");
  disk.FailAt(2);  // the rename of the good copy into place
  EXPECT_FALSE(MyMoveFile(disk, t.log, tmp.Path("in/a.zip"), tmp.Path("out/a.zip")));
  EXPECT_EQ(tmp.Read("in/a.zip"), "data");
  EXPECT_EQ(tmp.Read("out/a.zip"), "old");
  EXPECT_FALSE(tmp.Exists("out/.a.zip.part"));

  disk.FailAt(3);  // the delete of the source after a good copy
  // Once the copy stands under its final name the move counts as done. A source that can't be
  // deleted yields true and a log line, and the data then exists under both names.
  EXPECT_TRUE(MyMoveFile(disk, t.log, tmp.Path("in/a.zip"), tmp.Path("out/a.zip")));
  EXPECT_EQ(tmp.Read("out/a.zip"), "data");
  EXPECT_TRUE(tmp.Exists("in/a.zip"));
  EXPECT_NE(t.console.out.find("Can't delete file (" + tmp.Path("in/a.zip") + ")"),
            std::string::npos);
}

TEST(FilesTest, MkDirCreatesEveryMissingLevel) {
  TempDir tmp;
  TestLog t(PosixDisk());
  ::mkdir(tmp.Path("one").c_str(), 0755);
  MyMkDir(PosixDisk(), t.log, tmp.Path("one/two/three"));
  EXPECT_EQ(PosixDisk().FileClass(tmp.Path("one/two")), 7);
  EXPECT_EQ(PosixDisk().FileClass(tmp.Path("one/two/three")), 7);
  MyMkDir(PosixDisk(), t.log, tmp.Path("one/two/three/"));  // existing: nothing to do
  EXPECT_NE(t.console.out.find(" (MyMkDir)"), std::string::npos);
}

TEST(FilesTest, MkDirFailureIsFatal) {
  TempDir tmp;
  TestLog t(PosixDisk());
  // A regular file used as a parent directory makes the system refuse with ENOTDIR even for root,
  // which a test based on permissions could not rely on.
  tmp.Write("file", "x");
  try {
    MyMkDir(PosixDisk(), t.log, tmp.Path("file/sub/"));
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.name(), "MKDIR");
    EXPECT_FALSE(e.show_line());
    // The path and the system's reason.
    EXPECT_EQ(e.message().rfind("couldn't create directory: ", 0), 0u) << e.message();
    EXPECT_NE(e.message().find(tmp.Path("file/sub")), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("Not a directory"), std::string::npos) << e.message();
  }
}

TEST(FilesTest, LocalUtcOffsetInWholeHoursTowardZero) {
  struct Case {
    int offset_minutes;
    int64_t utc;  // a moment that puts local time on another day for some offsets
    int want;
  } cases[] = {
      {0, 43200, 0},    {180, 43200, 3},  {330, 43200, 5},  {-210, 43200, -3}, {-300, 3600, -5},
      {600, 82800, 10}, {780, 43200, 13}, {840, 82800, 14}, {-720, 3600, -12},
  };
  // The day must count, not just the hour. At 82800 it is 23:00 UTC, and 600 minutes ahead is
  // 09:00 the next day: 9 - 23 gives -14, and only the added day makes it 10. Part hours drop
  // toward zero, so -210 minutes gives -3, not -4.
  for (const auto& c : cases) {
    testing::FakeClock clock;
    clock.millis = c.utc * 1000;
    clock.offset_minutes = c.offset_minutes;
    EXPECT_EQ(LocalUtcOffset(clock), c.want) << c.offset_minutes << " at " << c.utc;
  }
}

}  // namespace
}  // namespace quvix
