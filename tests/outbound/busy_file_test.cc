// A node's busy file: waited for once per run, and removed when the run that left it is gone.
#include "quvix/outbound/busy_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(BusyFileTest, ANodeHeldByALiveProgramIsWaitedForOncePerRun) {
  TestContext t;
  t.clock.millis = static_cast<int64_t>(std::time(nullptr)) * 1000;
  const std::string bsy = t.Path("03e80001.bsy");
  t.Write("03e80001.bsy", std::to_string(getpid()) + "\n");  // a mailer in session
  // The clock stands still: a second wait would never end.
  for (int i = 0; i < 3; ++i) {
    BusyFile busy(t.ctx, bsy, i == 0 ? 0 : 60000);
    EXPECT_FALSE(busy.held());
  }
  EXPECT_EQ(Count(t.LogText(), "busy flag (" + bsy + ") still present, going on"), 1);
  EXPECT_EQ(t.Read("03e80001.bsy"), std::to_string(getpid()) + "\n");  // never taken from it
}

TEST(BusyFileTest, ABusyFileOfAGoneProcessOrTooOldIsRemoved) {
  TestContext t;
  t.clock.millis = static_cast<int64_t>(std::time(nullptr)) * 1000;
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);

  const std::string a = t.Path("a.bsy"), b = t.Path("b.bsy");
  t.Write("a.bsy", std::to_string(gone) + "\n");
  t.Write("b.bsy", "");  // another program's, left 13 hours ago
  ASSERT_EQ(t.ctx.disk.SetModTime(b, t.clock.Now() - 13 * 3600).code(), 0);
  {
    BusyFile first(t.ctx, a, 60000);
    BusyFile second(t.ctx, b, 60000);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(second.held());
    EXPECT_EQ(t.Read("a.bsy"), std::to_string(getpid()) + "\n");
  }
  EXPECT_EQ(t.ctx.disk.FileClass(a), 0);
  EXPECT_NE(t.LogText().find("busy flag (" + a + ") of process " + std::to_string(gone) +
                             ", which no longer runs, removed"),
            std::string::npos)
      << t.LogText();
  EXPECT_NE(t.LogText().find("busy flag (" + b + ") older than 12 hours, removed"),
            std::string::npos);
}

// A run killed between writing a node busy file's working name and linking it leaves
// <base>.bsy.<pid>; start-up removes those of gone processes in every node directory.
TEST(BusyFileTest, WorkingNamesOfGoneRunsAreRemovedThroughoutTheOutbound) {
  TestContext t;
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string gone = std::to_string(child);
  const std::vector<std::string> litter = {"out/00010002.bsy." + gone,
                                           "out.002/00030004.BSY." + gone + ".1",
                                           "out/00010002.pnt/00000001.bsy." + gone};
  const std::vector<std::string> kept = {"out/00010003.bsy." + std::to_string(getpid()),
                                         "out/00010004.bsy." + std::to_string(getppid()),
                                         "out/00010005.bsy", "out/00010002.flo." + gone};
  for (const auto& name : litter) t.Write(name, "1\n");
  for (const auto& name : kept) t.Write(name, "1\n");
  RemoveOrphanedBusyWorkingNames(t.ctx, t.Path("out/"));
  for (const auto& name : litter) EXPECT_FALSE(std::filesystem::exists(t.Path(name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(t.Path(name))) << name;
  EXPECT_NE(t.LogText().find("working file (" + t.Path(litter[0]) + ") of process " + gone +
                             ", which no longer runs, removed"),
            std::string::npos)
      << t.LogText();
}

// The wall clock is set back an hour (an NTP correction) while the run waits for a node held
// by a mailer: the wait is measured on the steady clock and ends on time. Each reading of the
// steady clock stands for one poll of kBusyPollMillis.
class WallSetBackClock : public testing::FakeClock {
 public:
  using FakeClock::FakeClock;
  int64_t NowMillis() override {
    // Set back at the first reading; far ahead after many, so a wait measured on the wall
    // clock ends in the test too (late).
    if (++wall_reads_ == 1) millis -= 3600 * 1000;
    if (wall_reads_ == 200) millis += 2 * 3600 * 1000;
    return millis;
  }
  int64_t MonotonicMillis() override { return steady_ += kBusyPollMillis; }
  int64_t steady() const { return steady_; }

 private:
  int wall_reads_ = 0;
  int64_t steady_ = 0;
};

TEST(BusyFileTest, AWallClockSetBackDoesNotStretchTheWait) {
  TestContext t;
  WallSetBackClock clock(std::time(nullptr));
  Platform platform{t.ctx.disk, clock, t.console};
  Context ctx(platform, t.log, t.config);
  t.Write("03e80001.bsy", std::to_string(getpid()) + "\n");  // a mailer in session
  constexpr int kWait = 1000;
  BusyFile busy(ctx, t.Path("03e80001.bsy"), kWait);
  EXPECT_FALSE(busy.held());
  EXPECT_GE(clock.steady(), kWait);
  EXPECT_LE(clock.steady(), kWait + 2 * kBusyPollMillis);
  EXPECT_NE(t.LogText().find("still present, going on"), std::string::npos);
}

}  // namespace
}  // namespace quvix
