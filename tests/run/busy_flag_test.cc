// The program's busy flag: who made it, when it is stale, and who may remove it.
#include "quvix/run/busy_flag.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

// An accepted flag is the lower-case word quvix, a positive pid that fits an int and a boot id
// with no space in it; the line may end in LF, CRLF or nothing. All other text must yield no
// owner, so a pid of twenty digits is rejected and not wrapped to some other process.
TEST(BusyFlagTextTest, OnlyOurOwnLayoutNamesAnOwner) {
  EXPECT_EQ(FormatBusyFlag({42, "b-1"}), "quvix 42 b-1\n");
  struct Case {
    const char* text;
    int pid;  // 0: no owner
  } cases[] = {
      {"quvix 42 b-1\n", 42},
      {"quvix 42 b-1\r\n", 42},
      {"quvix 42 b-1", 42},
      {"", 0},
      {"quvix 42\n", 0},
      {"quvix 42 \n", 0},
      {"quvix x b\n", 0},
      {"quvix -3 b\n", 0},
      {"quvix 0 b\n", 0},
      {"QUVIX 42 b\n", 0},
      {"stopped on a fatal error\n", 0},
      {"quvix 42 b c\n", 0},
      {"quvix 99999999999999999999 b\n", 0},
  };
  for (const Case& c : cases) {
    auto owner = ParseBusyFlag(c.text);
    EXPECT_EQ(owner ? owner->pid : 0, c.pid) << c.text;
  }
  // The line end is not part of the boot id; were it kept, the comparison with the host's id would
  // never match.
  EXPECT_EQ(ParseBusyFlag("quvix 42 b-1\n")->boot_id, "b-1");
}

TEST(BusyFlagTextTest, StaleWhenTheProcessIsGoneOrTheHostRebooted) {
  auto alive = [](int) { return true; };
  auto gone = [](int) { return false; };
  EXPECT_FALSE(IsStaleOwner({7, "boot"}, "boot", alive));
  EXPECT_TRUE(IsStaleOwner({7, "boot"}, "boot", gone));
  // The boot id outranks the process check: after a reboot the same pid can belong to an unrelated
  // process, so a live pid 7 proves nothing here.
  EXPECT_TRUE(IsStaleOwner({7, "earlier"}, "boot", alive));
  // Where the host tells no boot id, the process alone decides.
  EXPECT_FALSE(IsStaleOwner({7, "boot"}, "", alive));
  EXPECT_TRUE(IsStaleOwner({7, "boot"}, "", gone));
}

TEST(BusyFlagTest, TakenOnceReplacedWhenStaleAndRemovedOnlyByItsMaker) {
  TestContext t;
  const std::string path = t.Path("busy.flg");
  bool first_alive = true;
  // Both flags capture first_alive by reference, so setting it to false later ends process 100 for
  // both of them at once.
  BusyFlag first(t.ctx.disk, path, {100, "boot"},
                 [&](int pid) { return pid == 100 && first_alive; });
  ASSERT_EQ(first.Take(), BusyFlag::Outcome::kTaken);
  EXPECT_EQ(t.Read("busy.flg"), "quvix 100 boot\n");

  BusyFlag second(t.ctx.disk, path, {200, "boot"},
                  [&](int pid) { return pid == 100 && first_alive; });
  EXPECT_EQ(second.Take(), BusyFlag::Outcome::kBusy);
  EXPECT_TRUE(second.HeldByAnother());
  second.Release();  // not its flag
  EXPECT_EQ(t.Read("busy.flg"), "quvix 100 boot\n");

  first_alive = false;  // the first run was killed
  // The file still names pid 100 at this point; a stale owner does not count as a holder.
  EXPECT_FALSE(second.HeldByAnother());
  ASSERT_EQ(second.Take(), BusyFlag::Outcome::kReplacedStale);
  EXPECT_EQ(second.stale_owner().pid, 100);
  EXPECT_EQ(t.Read("busy.flg"), "quvix 200 boot\n");
  // The trailing star also matches longer names that begin with busy.flg, so a count of 1 leaves
  // room for the flag alone.
  EXPECT_EQ(t.ctx.disk.List(t.dir, "busy.flg*").size(), 1u);  // nothing left aside
  second.Release();
  EXPECT_EQ(t.ctx.disk.FileClass(path), 0);
}

TEST(BusyFlagTest, AFlagOfAnotherKindBlocksAndNamesNoHolder) {
  TestContext t;
  const std::string path = t.Path("busy.flg");
  auto gone = [](int) { return false; };
  t.Write("busy.flg", "");  // made by hand
  BusyFlag flag(t.ctx.disk, path, {300, "boot"}, gone);
  EXPECT_EQ(flag.Take(), BusyFlag::Outcome::kBusy);
  EXPECT_FALSE(flag.holder().has_value());
  EXPECT_TRUE(flag.HeldByAnother());
  std::filesystem::remove(path);

  // A live run's flag names it.
  ASSERT_EQ(flag.Take(), BusyFlag::Outcome::kTaken);
  BusyFlag next(t.ctx.disk, path, {301, "boot"}, [](int pid) { return pid == 300; });
  EXPECT_EQ(next.Take(), BusyFlag::Outcome::kBusy);
  ASSERT_TRUE(next.holder().has_value());
  EXPECT_EQ(next.holder()->pid, 300);
  flag.Release();
  EXPECT_EQ(next.Take(), BusyFlag::Outcome::kTaken);
  next.Release();

  BusyFlag nowhere(t.ctx.disk, t.Path("missing/busy.flg"), {302, "boot"}, gone);
  EXPECT_EQ(nowhere.Take(), BusyFlag::Outcome::kNotWritten);
  EXPECT_FALSE(nowhere.error().ok());
}

// The working name <flag>.<pid> is predictable (a run in a PID namespace is often pid 1): a
// link planted there is passed over, and its target keeps its content.
TEST(BusyFlagTest, ALinkAtTheWorkingNameIsPassedOver) {
  TestContext t;
  t.Write("precious", "kept\n");
  ASSERT_EQ(::symlink(t.Path("precious").c_str(), t.Path("busy.flg.1").c_str()), 0);
  BusyFlag flag(t.ctx.disk, t.Path("busy.flg"), {1, "boot"}, [](int) { return false; });
  ASSERT_EQ(flag.Take(), BusyFlag::Outcome::kTaken);
  EXPECT_EQ(t.Read("busy.flg"), "quvix 1 boot\n");
  EXPECT_EQ(t.Read("precious"), "kept\n");
  flag.Release();
}

// Runs killed while they took the flag leave their working names; the run that holds the
// flag removes those of processes that are gone, and nothing else.
TEST(BusyFlagTest, WorkingNamesOfGoneRunsAreRemoved) {
  TestContext t;
  const std::vector<std::string> litter = {"busy.flg.40", "busy.flg.41.2", "BUSY.FLG.42",
                                           "busy.flg.stale.43"};
  const std::vector<std::string> kept = {"busy.flg.50",   "busy.flg.7",   "busy.flg.x",
                                         "busy.flg.40.x", "busy.flg.bak", "other.flg.40"};
  for (const auto& name : litter) t.Write(name, "quvix\n");
  for (const auto& name : kept) t.Write(name, "quvix\n");
  BusyFlag flag(t.ctx.disk, t.Path("busy.flg"), {7, "boot"}, [](int pid) { return pid == 50; });
  EXPECT_TRUE(flag.RemoveOrphans().empty());  // not before the flag is held
  ASSERT_EQ(flag.Take(), BusyFlag::Outcome::kTaken);
  EXPECT_EQ(flag.RemoveOrphans().size(), litter.size());
  for (const auto& name : litter) EXPECT_FALSE(std::filesystem::exists(t.Path(name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(t.Path(name))) << name;
  flag.Release();
}

}  // namespace
}  // namespace quvix
