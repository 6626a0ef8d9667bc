// RELINK: an uplink that lost its configuration is asked again, in one netmail to its robot,
// for every area of a mask that it sends here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/manager_fixture.h"

namespace quvix::testing {
namespace {

// kManagerLinks, the uplink 2:463/10 (our Aka toward it 2:5020/99), a link without a forward
// password and one with an empty robot name.
std::string LinksWithUplink() {
  return std::string(kManagerLinks) +
         "Link 2:463/10\n{\n  Aka 2:5020/99\n  Group \"A\"\n  Password \"up\"\n"
         "  OutboundMode BSO\n  ForwardRobot \"UpFix\"\n  ForwardPassword \"UPPW\"\n}\n"
         "Link 2:463/20\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"up2\"\n"
         "  OutboundMode BSO\n  ForwardRobot \"UpFix\"\n}\n"
         "Link 2:463/30\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"up3\"\n"
         "  OutboundMode BSO\n  ForwardRobot \"\"\n  ForwardPassword \"UP3\"\n}\n";
}

// The uplink sends FILES.NEWS, files.soft (a tag in lower case, written with a point of 0) and
// SOFT (outside the mask used below); FILES.BETA comes from elsewhere.
constexpr char kAreas[] =
    "FileArea \"FILES.NEWS\"\n{\n  Path \"{ST}a/news\"\n  Group \"A\"\n"
    "  Link 2:463/10\n  Link 2:5020/2\n}\n"
    "FileArea \"FILES.BETA\"\n{\n  Path \"{ST}a/beta\"\n  Group \"A\"\n  ReadOnly 2:463/10\n"
    "  Link 2:5020/2\n}\n"
    "FileArea \"files.soft\"\n{\n  Path \"{ST}a/fsoft\"\n  Group \"A\"\n"
    "  Link 2:5020/3\n  Link 2:463/10.0\n}\n"
    "FileArea \"SOFT\"\n{\n  Path \"{ST}a/soft\"\n  Group \"A\"\n  Link 2:463/10\n}\n";

TEST(RelinkTest, OneNetmailToTheUplinksRobot) {
  ManagerStation s;
  s.Configure("", LinksWithUplink(), kAreas);
  const std::string areas = s.st.Read("areas.ctl");
  const std::string links = s.st.Read("links.ctl");
  // "*" alone is the only mask that reaches a tag in lower case, as for a "+" request.
  const RunResult r = s.st.Run({"RELINK", "*", "2:463/10"});
  ASSERT_EQ(r.exit_code, 0) << r.err << s.Log();

  const std::vector<Answer> out = s.Answers();
  ASSERT_EQ(out.size(), 1u) << s.Log();
  const Answer& m = out[0];
  EXPECT_EQ(m.to, "UpFix");
  EXPECT_EQ(m.from, "Quvix Tic");
  EXPECT_EQ(m.subject, "UPPW");
  EXPECT_EQ(m.orig_net, 5020);
  EXPECT_EQ(m.orig_node, 99);
  EXPECT_EQ(m.dest_net, 463);
  EXPECT_EQ(m.dest_node, 10);
  EXPECT_EQ(m.attributes, 0x0181);
  EXPECT_NE(m.text.find("\x01INTL 2:463/10 2:5020/99\r"), std::string::npos) << m.text;
  EXPECT_EQ(AnswerBody(m), "+FILES.NEWS\r+FILES.SOFT\r+SOFT\r");

  EXPECT_EQ(s.st.Read("areas.ctl"), areas) << "no table is rewritten";
  EXPECT_EQ(s.st.Read("links.ctl"), links);
  EXPECT_FALSE(s.st.Exists("waiting.req"));
  EXPECT_TRUE(s.Logged(" area (FILES.SOFT) requested again from (2:463/10)")) << s.Log();
  EXPECT_TRUE(s.Logged(" 3 area(s) requested from (2:463/10) robot (UpFix)"));
  EXPECT_EQ(s.Log().find("UPPW"), std::string::npos) << "the password is never logged";
  EXPECT_EQ((r.out + r.err).find("UPPW"), std::string::npos);
  EXPECT_FALSE(s.st.Exists("quvix.bsy"));

  // A mask selects the areas it matches, in upper case as a request's mask is.
  const RunResult masked = s.st.Run({"RELINK", "files.*", "2:463/10.0"});
  ASSERT_EQ(masked.exit_code, 0) << masked.err;
  const std::vector<Answer> both = s.Answers();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(AnswerBody(both[1]), "+FILES.NEWS\r");
}

TEST(RelinkTest, RefusedAndEmptyRequestsWriteNoNetmail) {
  struct Case {
    std::vector<std::string> words;  // mask, uplink
    int exit_code;
    const char* message;  // on standard error (refusals) or in the log
  };
  const Case cases[] = {
      {{"NOPE.*", "2:463/10"},
       0,
       " no area of mask (NOPE.*) is received from (2:463/10), no netmail written"},
      {{"..", "2:463/10"}, 0, " no area of mask (..) is received from (2:463/10)"},
      {{"FILES/*", "2:463/10"}, 2, "area mask (FILES/*) is not a mask of area tags"},
      {{"", "2:463/10"}, 2, "area mask () is not a mask of area tags"},
      {{"*", "2:463/11"}, 2, "uplink address (2:463/11) is not a link of links.ctl"},
      {{"*", "2:463/20"}, 2, "link (2:463/20) has no ForwardPassword: its robot cannot be asked"},
      {{"*", "2:463/30"}, 2, "link (2:463/30) has no ForwardRobot: its robot cannot be asked"},
      {{"*", "2:463/*"}, 2, "uplink address (2:463/*) is not an address"},
      {{"*", "2:463/10 2:463/20"}, 2, "uplink address (2:463/10 2:463/20) is not an address"},
      {{"*", "2:463/10@fidonet"}, 2, "uplink address (2:463/10@fidonet) is not an address"},
  };
  for (const Case& c : cases) {
    ManagerStation s;
    s.Configure("", LinksWithUplink(), kAreas);
    const RunResult r = s.st.Run({"RELINK", c.words[0], c.words[1]});
    const std::string where = c.words[0] + " " + c.words[1];
    EXPECT_EQ(r.exit_code, c.exit_code) << where << "\n" << r.err;
    const std::string& shown = c.exit_code == 0 ? s.Log() : r.err;
    EXPECT_NE(shown.find(c.message), std::string::npos) << where << "\n" << shown;
    EXPECT_TRUE(s.st.List("netout").empty()) << where;
    EXPECT_FALSE(s.st.Exists("quvix.bsy")) << where;
  }
}

TEST(RelinkTest, NetmailThatCannotBeWrittenIsFatal) {
  ManagerStation s;
  s.Configure("", LinksWithUplink(), kAreas);
  std::filesystem::remove_all(s.st.Path("netout"));
  s.st.Write("netout", "a file where the netmail directory should be");
  const RunResult r = s.st.Run({"RELINK", "*", "2:463/10"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("netmail to (2:463/10) not written, nothing requested"), std::string::npos)
      << r.err;
  EXPECT_EQ(s.Log().find("requested again"), std::string::npos) << s.Log();
  EXPECT_EQ(s.Log().find("UPPW"), std::string::npos);
}

// The command changes files: it takes the busy flag, as the sign of a flag of a dead run being
// replaced shows, and leaves none behind.
TEST(RelinkTest, TakesTheBusyFlag) {
  ManagerStation s;
  s.Configure("", LinksWithUplink(), kAreas);
  const std::string gone = std::to_string(GonePid());
  s.st.Write("quvix.bsy", "quvix " + gone + " " + BootIdOfHost() + "\n");
  const RunResult r = s.st.Run({"RELINK", "*", "2:463/10"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(s.Logged(" busy flag (" + s.st.Path("quvix.bsy") + ") of process " + gone +
                       ", which no longer runs, replaced"))
      << s.Log();
  EXPECT_FALSE(s.st.Exists("quvix.bsy"));
}

}  // namespace
}  // namespace quvix::testing
