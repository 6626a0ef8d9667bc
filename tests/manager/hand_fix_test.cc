// HAND: one request line carried out for every link matching a mask, without password, as the
// sysop gives it on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/manager_fixture.h"

namespace quvix::testing {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The subscribers of an area in the area file (hand-written or rewritten), blank-separated.
std::string Subscribers(std::string areas, const std::string& tag) {
  areas.erase(std::remove(areas.begin(), areas.end(), '\r'), areas.end());
  size_t at = areas.find("FileArea \"" + tag + "\"");
  if (at == std::string::npos) return "?";
  std::string block = areas.substr(at, areas.find('}', at) - at);
  std::string out;
  for (size_t l = block.find("  Link "); l != std::string::npos; l = block.find("  Link ", l + 1))
    out += block.substr(l + 7, block.find('\n', l) - l - 7) + " ";
  return out;
}

TEST(HandFixTest, EveryLinkToEveryAreaItMay) {
  ManagerStation s;
  s.Configure();
  s.st.Run({"HAND", "*", "+*"});
  const std::string areas = s.st.Read("areas.ctl");
  // 2:5020/2 (A, B, security 3) gets NEWS and BETA, not SOFT (read security 5); the point
  // (group A) gets NEWS and FILES.SOFT.
  EXPECT_EQ(Subscribers(areas, "NEWS"), "2:5020/3 2:5020/2 2:5020/1.7 ");
  EXPECT_EQ(Subscribers(areas, "SOFT"), "2:5020/3 ");
  EXPECT_EQ(Subscribers(areas, "BETA"), "2:5020/3 2:5020/1.7 2:5020/2 ");
  EXPECT_EQ(Subscribers(areas, "FILES.SOFT"), "2:5020/3 2:5020/2 2:5020/1.7 ");
  const std::string log = s.Log();
  EXPECT_EQ(Count(log, " (WriteAreas)"), 3u) << log;
  EXPECT_EQ(Count(log, " (WriteLinks)"), 3u);
  EXPECT_EQ(Count(log, " connecting to area (+*)"), 3u);
  EXPECT_TRUE(s.Answers().empty()) << "+ and - are not answered";
  EXPECT_FALSE(s.st.Exists("quvix.bsy"));
}

TEST(HandFixTest, CommandsForOneLink) {
  struct Case {
    const char* mask;
    const char* command;
    const char* news;  // NEWS subscribers after the run
    size_t answers;
  };
  const Case cases[] = {
      {"2:5020/2", "+news", "2:5020/3 2:5020/2 ", 0},  // the tag in upper case
      {"2:5020/2", "+NEWS BETA", "2:5020/3 ", 0},      // one tag holding a blank
      {"2:5020/3", "-NEWS", "2:5020/3 ", 0},           // its last link stays
      {"2:5020/9*", "+NEWS", "2:5020/3 ", 0},          // no link: nothing written
      {"2:5020/3", "%pause", "2:5020/3 ", 1},         {"2:5020/3", "", "2:5020/3 ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " " + c.command);
    ManagerStation s;
    s.Configure();
    s.st.Run({"HAND", c.mask, c.command});
    EXPECT_EQ(Subscribers(s.st.Read("areas.ctl"), "NEWS"), c.news) << s.Log();
    std::vector<Answer> answers = s.Answers();
    ASSERT_EQ(answers.size(), c.answers);
    EXPECT_TRUE(s.Logged(" virtual handfix mode :)"));
    if (std::string(c.mask) == "2:5020/9*") {
      EXPECT_FALSE(s.Logged(" (WriteAreas)"));
    }
    if (c.answers) {
      // From the link's Aka to the link, with an empty to name.
      EXPECT_EQ(answers[0].to, "");
      EXPECT_EQ(answers[0].orig_node, 1);
      EXPECT_EQ(answers[0].dest_node, 3);
      EXPECT_EQ(AnswerBody(answers[0]), "Paused, now Active\r");
      EXPECT_NE(s.st.Read("links.ctl").find("Password \"other\"\r\n  Status Passive\r\n"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quvix::testing
