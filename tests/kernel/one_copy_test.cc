// One copy at a time: the busy flag is taken exclusively at start-up by every command that
// changes files, replaced when the run that made it is gone, and removed only by its maker.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/toss_fixture.h"

namespace quvix {
namespace {

using testing::TicSpec;
using testing::TossStation;

using testing::BootIdOfHost;
using testing::GonePid;

void Configure(TossStation& s, const std::string& extra = "") {
  s.Configure("WORKFLAG \"busy.flg\"\n" + extra);
}

TEST(OneCopyTest, TwoTossesStartedAtOnceTossEveryFileOnce) {
  constexpr int kRounds = 6, kTics = 40;
  for (int round = 0; round < kRounds; ++round) {
    TossStation s;
    Configure(s);
    for (int i = 0; i < kTics; ++i) {
      const std::string n = std::to_string(i);
      s.Put("t" + n + ".tic", TicSpec().File("f" + n + ".txt").Data("data " + n));
    }
    pid_t a = s.st.Start({"TOSS"});
    pid_t b = s.st.Start({"TOSS"});
    // A start that finds the other's flag ends at once with the busy code.
    for (int code : {testing::Station::Finish(a), testing::Station::Finish(b)}) {
      EXPECT_TRUE(code == 0 || code == 75) << code;
    }
    // The box of 2:5020/3 holds each file once with one TIC for it.
    const std::string box = "boxes/024SS003.00/";
    EXPECT_EQ(s.Tics(box).size(), static_cast<size_t>(kTics)) << "round " << round;
    EXPECT_EQ(s.st.List(box).size(), static_cast<size_t>(2 * kTics)) << "round " << round;
    EXPECT_EQ(s.st.List("area/news").size(), static_cast<size_t>(kTics)) << "round " << round;
    EXPECT_TRUE(s.Tics("in").empty());
    EXPECT_FALSE(s.st.Exists("busy.flg"));
  }
}

TEST(OneCopyTest, AFlagOfARunThatIsGoneIsReplaced) {
  struct Case {
    const char* what;
    std::string flag;
  } cases[] = {
      {"process gone", "quvix " + std::to_string(GonePid()) + " " + BootIdOfHost() + "\n"},
      {"earlier boot", "quvix " + std::to_string(getpid()) + " not-this-boot\n"},
  };
  for (const Case& c : cases) {
    TossStation s;
    Configure(s);
    s.Put("a.tic", TicSpec());
    s.st.Write("busy.flg", c.flag);
    auto r = s.Toss();
    EXPECT_EQ((r.out + r.err).find("another copy"), std::string::npos) << c.what;
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_TRUE(s.Logged("busy flag (" + s.st.Path("busy.flg") + ") of process ")) << c.what;
    EXPECT_TRUE(s.Logged(", which no longer runs, replaced")) << s.Log();
    EXPECT_TRUE(s.st.Exists("area/news/news.zip")) << c.what;
    EXPECT_FALSE(s.st.Exists("busy.flg")) << c.what;
  }
}

TEST(OneCopyTest, ALiveFlagOrOneMadeByHandBlocksAndStays) {
  for (const std::string& flag :
       {"quvix " + std::to_string(getpid()) + " " + BootIdOfHost() + "\n", std::string("\n")}) {
    TossStation s;
    Configure(s);
    s.Put("a.tic", TicSpec());
    s.st.Write("busy.flg", flag);
    auto r = s.Toss();
    EXPECT_NE((r.out + r.err).find("another copy already running"), std::string::npos);
    EXPECT_EQ(r.exit_code, 75);
    EXPECT_EQ(s.st.Read("busy.flg"), flag);
    EXPECT_TRUE(s.st.Exists("in/a.tic"));
  }
}

// The default flag is the file NULL in the station; like every name it is found in any letter
// case, so a hand-made "null" keeps a toss away as it keeps away a start without a command word.
TEST(OneCopyTest, TheDefaultFlagIsFoundInAnyLetterCase) {
  TossStation s;
  s.Configure();
  s.Put("a.tic", TicSpec());
  s.st.Write("null", "\n");
  auto r = s.Toss();
  EXPECT_NE((r.out + r.err).find("another copy already running"), std::string::npos) << r.out;
  EXPECT_EQ(r.exit_code, 75);
  EXPECT_FALSE(s.st.Exists("NULL"));
  EXPECT_EQ(s.st.Read("null"), "\n");
  EXPECT_TRUE(s.st.Exists("in/a.tic"));
}

// A run killed while it took the busy flag or a node's busy file leaves the working file it
// wrote first; the next run removes it once its process is gone.
TEST(OneCopyTest, WorkingFilesOfAKilledRunAreRemovedAtStartUp) {
  TossStation s;
  Configure(s);
  const std::string gone = std::to_string(GonePid());
  s.st.Write("busy.flg." + gone, "quvix " + gone + " " + BootIdOfHost() + "\n");
  s.st.Write("out/00010002.bsy." + gone, gone + "\n");
  s.Put("a.tic", TicSpec());
  auto r = s.Toss();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(s.st.Exists("busy.flg." + gone));
  EXPECT_FALSE(s.st.Exists("out/00010002.bsy." + gone));
  EXPECT_TRUE(s.Logged("working file (" + s.st.Path("busy.flg." + gone) + ")")) << s.Log();
}

TEST(OneCopyTest, ACommandThatChangesNothingLeavesNoFlag) {
  TossStation s;
  Configure(s);
  s.st.Run({"EXPORT", "x.tpl"});
  s.st.Run({"NOSUCHWORD"});
  EXPECT_FALSE(s.st.Exists("busy.flg"));
  // and a toss does not remove a flag it did not make
  s.st.Write("busy.flg", "\n");
  s.Toss();
  EXPECT_TRUE(s.st.Exists("busy.flg"));
}

// A sort and a toss that appends created areas, started together: whichever runs second works
// on the areas the first wrote, so no created block is lost.
TEST(OneCopyTest, SortDuringAutoCreationLosesNoArea) {
  constexpr int kRounds = 6, kAreas = 15;
  const std::string links =
      "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"secret\"\n"
      "  AutoCreate Yes\n  AutoCreateGroup \"A\"\n  Path \"";
  for (int round = 0; round < kRounds; ++round) {
    TossStation s;
    s.Configure("WORKFLAG \"busy.flg\"\n", links + s.st.Path("auto") + "\"\n}\n");
    for (int i = 0; i < kAreas; ++i) {
      const std::string n = std::to_string(i);
      s.Put("t" + n + ".tic", TicSpec().Area("NEW" + n).File("f" + n + ".txt").Data(n));
    }
    pid_t toss = s.st.Start({"TOSS"});
    pid_t sort = s.st.Start({"SORT", "NAME"});
    testing::Station::Finish(toss);
    testing::Station::Finish(sort);
    if (!s.Tics("in").empty()) s.Toss();  // the sort ran first and kept the toss away
    const std::string areas = s.st.Read("areas.ctl");
    for (int i = 0; i < kAreas; ++i) {
      EXPECT_NE(areas.find("\"NEW" + std::to_string(i) + "\""), std::string::npos)
          << "round " << round << "\n"
          << areas;
    }
  }
}

}  // namespace
}  // namespace quvix
