#include "quvix/hatch/hatch_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quvix/platform/platform.h"
#include "tests/support/disk_wrapper.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Crlf;
using testing::FaultyDisk;
using testing::Station;

std::tm Day(int year, int month, int mday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = mday;
  return t;
}

TEST(HatchedNamesTest, CaseBlindLookupKeepsOrderAndWholeNames) {
  HatchedNames names;
  const std::string long_name = std::string(180, 'x') + ".zip";
  names.Add("b.zip");
  names.Add("A.ZIP");
  names.Add("a.zip");  // held already
  names.Add(long_name);
  EXPECT_TRUE(names.Contains("B.Zip"));
  EXPECT_TRUE(names.Contains(long_name));
  EXPECT_FALSE(names.Contains(long_name.substr(0, 99)));
  EXPECT_EQ(names.names(), (std::vector<std::string>{"b.zip", "A.ZIP", long_name}));
  names.Clear();
  EXPECT_FALSE(names.Contains("b.zip"));
}

TEST(HatchListTest, ReadsLinesLikeTheConfigurationFiles) {
  HatchedNames names;
  HatchListState state;
  for (const char* line : {"// Quvix Tic hatch list", "; a comment", "", "\t  ",
                           "  alreadyhatched \"one.zip\"", "AlreadyHatched \"with \"quotes\".txt\"",
                           "AlreadyHatched unquoted.zip", "AlreadyHatched \"\"", "Unknown \"x\"",
                           "LIMITEND yes", "LimitDate \"not a date\"", "CurrentDate \"123456789\""})
    TakeHatchListLine(line, names, state);
  EXPECT_EQ(names.names(), (std::vector<std::string>{"one.zip", "with \"quotes\".txt"}));
  EXPECT_TRUE(state.limit_end);
  EXPECT_EQ(state.current_date, "1234567");  // cut to its room
  EXPECT_EQ(state.limit_date, "");
}

TEST(HatchListTest, FormatsBothEndingsAndReadsThemBack) {
  const std::vector<std::string> names = {"a.zip", "B.TXT"};
  const std::string open = FormatHatchList(names, false, Day(2026, 12, 24));
  EXPECT_EQ(open,
            Crlf({"// Quvix Tic hatch list", "// ~~~~~ ~~~ ~~~~~ ~~~~", "",
                  "AlreadyHatched \"a.zip\"", "AlreadyHatched \"B.TXT\"", "", "LimitEnd No"}));
  const std::string limited = FormatHatchList(names, true, Day(2027, 1, 5));
  EXPECT_EQ(limited, Crlf({"// Quvix Tic hatch list", "// ~~~~~ ~~~ ~~~~~ ~~~~", "",
                           "AlreadyHatched \"a.zip\"", "AlreadyHatched \"B.TXT\"", "",
                           "LimitEnd Yes", "LimitDate \"2027-01-05\""}) +
                         "CurrentDate \"5\"");

  Station st;
  st.Write("list.qvx", limited);  // the last line has no line end
  HatchedNames read;
  HatchListState state;
  ReadHatchList(PosixDisk(), st.Path("list.qvx"), read, state);
  EXPECT_EQ(read.names(), names);
  EXPECT_TRUE(state.limit_end);
  EXPECT_EQ(state.current_date, "5");
  EXPECT_EQ(state.limit_date, "2027-01-05");
}

// A list of any bytes reads without harm: binary junk, NUL bytes, a line far beyond any name,
// whose rest never counts as a line of its own, and a Ctrl-Z that ends the text.
TEST(HatchListTest, ListOfAnyBytes) {
  Station st;
  std::string junk;
  for (int i = 0; i < 256; ++i) junk += static_cast<char>(i == 0x1a ? 0 : i);
  const std::string overlong = "x" + std::string(10000, 'y') + "AlreadyHatched \"tail.zip\"";
  st.Write("list.qvx", junk + "\nAlreadyHatched \"kept.zip\"\n" + overlong +
                           "\nAlreadyHatched \"nul\0name\"\n" + "\x1a" +
                           "AlreadyHatched \"after.zip\"\n");
  HatchedNames names;
  HatchListState state;
  ReadHatchList(PosixDisk(), st.Path("list.qvx"), names, state);
  EXPECT_TRUE(names.Contains("kept.zip"));
  EXPECT_FALSE(names.Contains("tail.zip"));
  EXPECT_FALSE(names.Contains("after.zip"));
  ReadHatchList(PosixDisk(), st.Path("missing.qvx"), names, state);  // changes nothing
  EXPECT_FALSE(state.limit_end);
}

TEST(HatchListTest, LimitHoldsUntilTheNextCalendarDay) {
  struct Case {
    const char* limit_date;
    const char* current_date;
    std::tm today;
    bool holds;
  };
  const Case cases[] = {
      // With the full date: any later day lifts it, across month and year ends.
      {"2026-01-31", "31", Day(2026, 1, 31), true},
      {"2026-01-31", "31", Day(2026, 2, 1), false},
      {"2026-12-31", "31", Day(2027, 1, 1), false},
      {"2026-12-24", "24", Day(2026, 12, 25), false},
      // Lists without it: day-of-month numbers, as older lists were read.
      {"", "24", Day(2026, 12, 24), true},
      {"", "24", Day(2026, 12, 25), false},
      {"", "31", Day(2026, 2, 1), true},
      {"", "junk", Day(2026, 2, 1), false},
  };
  for (const Case& c : cases) {
    HatchListState state;
    state.limit_end = true;
    state.limit_date = c.limit_date;
    state.current_date = c.current_date;
    EXPECT_EQ(LimitStillHolds(state, c.today), c.holds)
        << c.limit_date << " " << c.current_date << " " << c.today.tm_mday;
  }
}

// Whichever step of the write fails, the file holds the old text or the new one, and no
// temporary file is left beside it.
TEST(HatchListTest, AtomicWriteUnderFaults) {
  Station st;
  FaultyDisk disk(PosixDisk());
  const std::string path = st.Path("area/NEWS.qvx");
  const std::string old_text = Crlf({"AlreadyHatched \"old.zip\"", "LimitEnd No"});
  const std::string new_text = Crlf({"AlreadyHatched \"old.zip\"", "AlreadyHatched \"new.zip\""});
  for (int n = 1;; ++n) {
    st.Write("area/NEWS.qvx", old_text);
    disk.FailAt(n);
    const Status s = WriteFileAtomically(disk, path, new_text);
    const int changes = disk.changes();
    disk.FailAt(0);
    EXPECT_EQ(st.Read("area/NEWS.qvx"), s.ok() ? new_text : old_text) << n;
    EXPECT_EQ(st.List("area"), std::vector<std::string>{"NEWS.qvx"}) << n;
    if (changes < n) break;  // no fault was met
    ASSERT_LT(n, 20);
  }
  EXPECT_EQ(st.Read("area/NEWS.qvx"), new_text);
}

// Counts the flushes of the files it opens.
class SyncCountingDisk : public testing::DiskWrapper {
 public:
  using DiskWrapper::DiskWrapper;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    std::unique_ptr<OutputFile> f = DiskWrapper::OpenWrite(p, m, e);
    return f ? std::make_unique<Counted>(std::move(f), syncs) : nullptr;
  }
  int syncs = 0;

 private:
  class Counted : public OutputFile {
   public:
    Counted(std::unique_ptr<OutputFile> f, int& n) : f_(std::move(f)), n_(n) {}
    Status Write(std::string_view d) override { return f_->Write(d); }
    Status Sync() override {
      ++n_;
      return f_->Sync();
    }
    Status Close() override { return f_->Close(); }

   private:
    std::unique_ptr<OutputFile> f_;
    int& n_;
  };
};

// Each name is in the list the moment it is added, whatever the list ended with; flushes come
// every kHatchListSyncFiles names or after kHatchListSyncMillis, and at the close.
TEST(HatchListTest, AppendedNamesAreInTheListAtOnce) {
  Station st;
  SyncCountingDisk disk(PosixDisk());
  testing::FakeClock clock(1000);
  testing::CapturingConsole console;
  Platform platform{disk, clock, console};
  Log log(platform);
  const std::string path = st.Path("area/NEWS.qvx");
  st.Write("area/NEWS.qvx", FormatHatchList({"old.zip"}, true, Day(2027, 1, 2)));
  HatchListAppender list(disk, clock, log, path);
  for (int i = 0; i < kHatchListSyncFiles + 2; ++i) {
    list.Add("f" + std::to_string(i) + ".zip");
    HatchedNames names;
    HatchListState state;
    ReadHatchList(disk, path, names, state);
    ASSERT_EQ(names.names().size(), static_cast<size_t>(i) + 2) << i;
    EXPECT_EQ(names.names().back(), "f" + std::to_string(i) + ".zip");
    EXPECT_EQ(state.current_date, "2");  // the last line before the names stays whole
  }
  EXPECT_EQ(disk.syncs, 1);
  clock.millis += kHatchListSyncMillis;
  list.Add("late.zip");
  EXPECT_EQ(disk.syncs, 2);
  list.Add("last.zip");
  list.Close();
  EXPECT_EQ(disk.syncs, 3);
  // A line cut short by a kill names nothing.
  HatchedNames names;
  HatchListState state;
  TakeHatchListLine("AlreadyHatched \"last.z", names, state);
  EXPECT_TRUE(names.names().empty());
}

// The area directory may be writable by others: a link planted at the temporary name is
// replaced, never written through.
TEST(HatchListTest, AtomicWritePassesOverALinkAtItsTemporaryName) {
  Station st;
  st.Write("precious", "kept\n");
  st.Write("area/NEWS.qvx", "LimitEnd No\r\n");
  ASSERT_EQ(::symlink(st.Path("precious").c_str(), st.Path("area/.NEWS.qvx.part").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(PosixDisk(), st.Path("area/NEWS.qvx"), "LimitEnd Yes\r\n").ok());
  EXPECT_EQ(st.Read("area/NEWS.qvx"), "LimitEnd Yes\r\n");
  EXPECT_EQ(st.Read("precious"), "kept\n");
}

}  // namespace
}  // namespace quvix
