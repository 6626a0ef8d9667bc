// RESUBSCRIBE: a link that changed its address gets its subscriptions moved to the new address,
// as the sysop sees it in areas.ctl after the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/manager_fixture.h"

namespace quvix::testing {
namespace {

// kManagerLinks and the new address of 2:5020/3.
std::string LinksWithNewAddress() {
  return std::string(kManagerLinks) +
         "Link 2:5020/30\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"new\"\n"
         "  OutboundMode Box\n}\n";
}

// FILES.NEWS: the old address between two others. FILES.BETA: the old address read-only, and
// written with a point of 0. FILES.BOTH: the new address is subscribed already. FILES.ELSE: the
// old address only read-only. SOFT: outside the mask.
constexpr char kAreas[] =
    "FileArea \"FILES.NEWS\"\n{\n  Path \"{ST}a/news\"\n  Group \"A\"\n  Description \"News\"\n"
    "  Link 2:5020/2\n  Link 2:5020/3\n  Link 2:5020/1.7\n}\n"
    "FileArea \"FILES.BETA\"\n{\n  Path \"{ST}a/beta\"\n  Group \"A\"\n  ReadSecurity 2\n"
    "  ReadOnly 2:5020/1.7\n  ReadOnly 2:5020/3\n  Link 2:5020/3.0\n  Link 2:5020/2\n}\n"
    "FileArea \"FILES.BOTH\"\n{\n  Path \"{ST}a/both\"\n  Group \"A\"\n"
    "  ReadOnly 2:5020/3\n  Link 2:5020/3\n  Link 2:5020/30\n  Link 2:5020/2\n}\n"
    "FileArea \"FILES.ELSE\"\n{\n  Path \"{ST}a/else\"\n  Group \"A\"\n"
    "  ReadOnly 2:5020/3\n  Link 2:5020/2\n}\n"
    "FileArea \"SOFT\"\n{\n  Path \"{ST}a/soft\"\n  Group \"A\"\n  Link 2:5020/3\n}\n";

// One area block as the rewritten areas.ctl holds it.
std::string Block(const ManagerStation& s, const std::string& tag, const std::string& dir,
                  const std::vector<std::string>& lines,
                  const std::string& description = "no description for this area") {
  std::string out = "FileArea \"" + tag + "\"\r\n {\r\n  AKA 2:5020/1\r\n  Description \"" +
                    description + "\"\r\n  Path \"" + s.st.Path("a/" + dir) +
                    "/\"\r\n  Group \"A\"\r\n";
  for (const std::string& l : lines) out += "  " + l + "\r\n";
  return out + " }\r\n\r\n";
}

constexpr char kHeader[] =
    "// Quvix Tic\r\n// ~~~~~~~~ ~~~ ~~~ ~~~~~~~ ~~ ~~~~~ ~~~~~ ~~~~~~~~~~~~~~~~~~~\r\n\r\n";

TEST(ResubscribeTest, OldAddressReplacedInPlaceWithItsMarks) {
  ManagerStation s;
  s.Configure("", LinksWithNewAddress(), kAreas);
  const std::string links = s.st.Read("links.ctl");
  const RunResult r = s.st.Run({"RESUBSCRIBE", "files.*", "2:5020/3", "2:5020/30"});
  ASSERT_EQ(r.exit_code, 0) << r.err << s.Log();

  const std::string expected =
      kHeader +
      Block(s, "FILES.NEWS", "news", {"Link 2:5020/2", "Link 2:5020/30", "Link 2:5020/1.7"},
            "News") +
      Block(s, "FILES.BETA", "beta",
            {"ReadSecurity 2", "ReadOnly 2:5020/1.7", "ReadOnly 2:5020/30", "Link 2:5020/30",
             "Link 2:5020/2"}) +
      // The new address keeps its own entry and marks; the old one only goes.
      Block(s, "FILES.BOTH", "both", {"Link 2:5020/30", "Link 2:5020/2"}) +
      // Not received by the old address: untouched.
      Block(s, "FILES.ELSE", "else", {"ReadOnly 2:5020/3", "Link 2:5020/2"}) +
      Block(s, "SOFT", "soft", {"Link 2:5020/3"});
  EXPECT_EQ(s.st.Read("areas.ctl"), expected);
  EXPECT_TRUE(s.st.Exists("areas.bak"));
  EXPECT_EQ(s.st.Read("links.ctl"), links) << "the link file is not rewritten";

  const std::string log = s.Log();
  EXPECT_TRUE(s.Logged(" area (FILES.NEWS): link (2:5020/3) resubscribed as (2:5020/30)")) << log;
  EXPECT_TRUE(s.Logged(" area (FILES.BETA): link (2:5020/3) resubscribed as (2:5020/30)"));
  EXPECT_TRUE(s.Logged(
      " area (FILES.BOTH): link (2:5020/3) unsubscribed, (2:5020/30) receives it already"));
  EXPECT_EQ(log.find("area (FILES.ELSE)"), std::string::npos);
  EXPECT_EQ(log.find("area (SOFT)"), std::string::npos);
  size_t writes = 0;
  for (size_t at = log.find(" (WriteAreas)"); at != std::string::npos;
       at = log.find(" (WriteAreas)", at + 1)) {
    ++writes;
  }
  EXPECT_EQ(writes, 1u) << "areas.ctl is written once";
  EXPECT_FALSE(s.st.Exists("quvix.bsy"));

  // The file reads back: a second run finds nothing left to move and writes nothing.
  const RunResult again = s.st.Run({"RESUBSCRIBE", "FILES.*", "2:5020/3", "2:5020/30"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(s.st.Read("areas.ctl"), expected);
  EXPECT_TRUE(
      s.Logged(" no area of mask (FILES.*) is received by (2:5020/3), areas.ctl not written"));
}

// Words that must not change anything, and the two masks that are words but no danger: ".."
// (a tag, not a path) and "*" (every area).
TEST(ResubscribeTest, RefusedAndHarmlessWords) {
  struct Case {
    std::vector<std::string> words;  // mask, from, to
    int exit_code;
    const char* message;  // on standard error (refusals) or in the log
    bool areas_written;
  };
  const Case cases[] = {
      {{"FILES/NEWS", "2:5020/3", "2:5020/30"},
       2,
       "area mask (FILES/NEWS) is not a mask of area tags",
       false},
      {{"../*", "2:5020/3", "2:5020/30"}, 2, "area mask (../*) is not a mask of area tags", false},
      {{"", "2:5020/3", "2:5020/30"}, 2, "area mask () is not a mask of area tags", false},
      {{"FILES\n*", "2:5020/3", "2:5020/30"}, 2, "is not a mask of area tags", false},
      {{"..", "2:5020/3", "2:5020/30"},
       0,
       " no area of mask (..) is received by (2:5020/3), areas.ctl not written",
       false},
      {{"*", "2:5020/3", "2:5020/30"}, 0, " area (SOFT): link (2:5020/3) resubscribed as", true},
      {{"*", "2:5020/30", "2:5020/99"},
       2,
       "new address (2:5020/99) is not a link of links.ctl",
       false},
      {{"*", "2:5020/3", "2:5020/3.0"},
       2,
       "old address (2:5020/3) and new address (2:5020/3.0) name the same system",
       false},
      {{"*", "2:5020", "2:5020/30"},
       2,
       "old address (2:5020) is not an address of the form zone:net/node[.point]",
       false},
      {{"*", "2:5020/*", "2:5020/30"}, 2, "old address (2:5020/*) is not an address", false},
      {{"*", "2:5020/3", "2:5020/30@fidonet"}, 2, "new address (2:5020/30@fidonet) is not", false},
      {{"*", "2:5020/3", " 2:5020/30"}, 2, "new address ( 2:5020/30) is not", false},
      {{"*", "2:5020/3", "-2:5020/30"}, 2, "new address (-2:5020/30) is not", false},
      {{"*", "2:5020/3", "0:0/0"}, 2, "new address (0:0/0) is not", false},
      {{"*", "2:5020/3", "2:70000/30"}, 2, "new address (2:70000/30) is not", false},
  };
  for (const Case& c : cases) {
    ManagerStation s;
    s.Configure("", LinksWithNewAddress(), kAreas);
    const std::string before = s.st.Read("areas.ctl");
    std::vector<std::string> args = {"RESUBSCRIBE"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const RunResult r = s.st.Run(args);
    const std::string where = c.words[0] + " " + c.words[1] + " " + c.words[2];
    EXPECT_EQ(r.exit_code, c.exit_code) << where << "\n" << r.err;
    const std::string& shown = c.exit_code == 0 ? s.Log() : r.err;
    EXPECT_NE(shown.find(c.message), std::string::npos) << where << "\n" << shown;
    EXPECT_EQ(s.st.Read("areas.ctl") != before, c.areas_written) << where;
    EXPECT_EQ(s.st.Exists("areas.bak"), c.areas_written) << where;
    EXPECT_FALSE(s.st.Exists("quvix.bsy")) << where;
  }
}

// The command changes files: it takes the busy flag, as the sign of a flag of a dead run being
// replaced shows, and leaves none behind.
TEST(ResubscribeTest, TakesTheBusyFlag) {
  ManagerStation s;
  s.Configure("", LinksWithNewAddress(), kAreas);
  const std::string gone = std::to_string(GonePid());
  s.st.Write("quvix.bsy", "quvix " + gone + " " + BootIdOfHost() + "\n");
  const RunResult r = s.st.Run({"RESUBSCRIBE", "*", "2:5020/3", "2:5020/30"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(s.Logged(" busy flag (" + s.st.Path("quvix.bsy") + ") of process " + gone +
                       ", which no longer runs, replaced"))
      << s.Log();
  EXPECT_FALSE(s.st.Exists("quvix.bsy"));
}

}  // namespace
}  // namespace quvix::testing
