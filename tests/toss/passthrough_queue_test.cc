// A passthrough file that a link could not get waits for it in a copy of its own: the copies
// handed to the other links belong to their mailers, which delete them once sent.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr char kBox[] = "boxes/024SS003.00";

TEST(PassthroughQueueTest, AFailedLinkGetsTheFileAfterTheOthersSentTheirs) {
  TossStation s;
  const std::string links =
      std::string(kLinks) +
      "Link 2:5020/4\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"four\"\n"
      "  OutboundMode BSO\n  BSOFlavour Normal\n}\n";
  s.Configure("PASSTHROUGHOUTBOUNDDIR \"" + s.st.Path("pass") + "\"\n", links,
              "FileArea \"PASS\"\n{\n  Group \"A\"\n  Link 2:5020/3\n"
              "  Link 2:5020/4\n}\n");
  s.Put("A1.TIC", TicSpec().Area("PASS").File("p.zip").Data("pass data"));
  s.st.Write(kBox, "in the way");  // the box link's delivery fails
  const RunResult r = s.Toss();
  ASSERT_TRUE(s.Logged(" file (p.zip) for link (2:5020/3) kept in queue for the next run"))
      << r.err << s.Log();
  EXPECT_EQ(s.st.Read("pass/p.zip"), "pass data");
  EXPECT_FALSE(s.st.Exists("in/A1.TIC"));

  // The BSO link's mailer sends its copy and deletes it; the box comes free.
  ASSERT_EQ(std::remove(s.st.Path("pass/p.zip").c_str()), 0);
  ASSERT_EQ(std::remove(s.st.Path(kBox).c_str()), 0);
  s.Toss();
  EXPECT_EQ(s.st.Read(std::string(kBox) + "/p.zip"), "pass data") << s.Log();
  EXPECT_EQ(s.Tics(kBox).size(), 1u);
  EXPECT_FALSE(s.st.Exists("quvix.que"));
  EXPECT_TRUE(s.st.List("in").empty());
}

}  // namespace
}  // namespace quvix::testing
