// Names that differ only in letter case: a file is filed and sent under exactly the name its TIC
// gives, and each TIC reads the data file of its own spelling.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

class LetterCaseTest : public ::testing::Test, public TossStation {};

// The new file comes from the box link, so the BSO link 2:5020/2 is handed it.
TicSpec FromBoxLink() { return TicSpec().From("2:5020/3").Pw("other"); }

TEST_F(LetterCaseTest, AReplacedFileTakesTheNameOfItsTic) {
  Configure("DESCFILE \"files.bbs\"\n");
  st.Write("area/news/README.TXT", "old text");
  Put("A.TIC", FromBoxLink().File("readme.txt").Data("new text"));
  Toss();
  EXPECT_EQ(st.List("area/news"), (std::vector<std::string>{"files.bbs", "readme.txt"})) << Log();
  EXPECT_EQ(st.Read("area/news/readme.txt"), "new text");
  EXPECT_NE(st.Read("area/news/files.bbs").find("readme.txt"), std::string::npos);
  // The flow file names the file as it lies, so the mailer sends it with its TIC.
  const std::string flow = st.Read("out/139c0002.flo");
  const std::string line = st.Path("area/news/readme.txt") + "\r\n^";
  EXPECT_EQ(flow.compare(0, line.size(), line), 0) << flow;
  EXPECT_TRUE(Logged(" file (" + st.Path("area/news/README.TXT") + ") replaced by (" +
                     st.Path("area/news/readme.txt") + "), unlinked"))
      << Log();
}

// In the shared outbound of BinkStyle New a namesake in another case is a file still waiting
// for another link: the new file goes beside it under its own name.
TEST_F(LetterCaseTest, TheSharedOutboundKeepsAWaitingNamesake) {
  Configure("BinkStyle New\nBINKFILEOUTBOUNDDIR \"" + st.Path("files/") +
            "\"\nBINKTICOUTBOUNDDIR \"" + st.Path("tics/") + "\"\n");
  st.Write("files/README.TXT", "waiting text");
  Put("A.TIC", FromBoxLink().File("readme.txt").Data("new text"));
  Toss();
  EXPECT_EQ(st.Read("files/readme.txt"), "new text") << Log();
  EXPECT_EQ(st.Read("files/README.TXT"), "waiting text");
  const std::string flow = st.Read("out/139c0002.flo");
  EXPECT_EQ(flow.find(st.Path("files/readme.txt") + "\r\n^"), 0u) << flow;
}

TEST_F(LetterCaseTest, EachTicReadsTheFileOfItsOwnSpelling) {
  Configure("", kLinks,
            "FileArea \"OTHER\"\n{\n  Path \"" + st.Path("area/other") +
                "\"\n  Group \"A\"\n  Link 2:5020/2\n  Link 2:5020/3\n}\n");
  Put("A.TIC", TicSpec().File("HELLO.TXT").Data("upper case data"));
  Put("B.TIC", TicSpec().Area("OTHER").File("hello.txt").Data("lower case data"));
  Toss();
  EXPECT_FALSE(Logged("incorrect crc")) << Log();
  EXPECT_EQ(st.Read("area/news/HELLO.TXT"), "upper case data");
  EXPECT_EQ(st.Read("area/other/hello.txt"), "lower case data");
  EXPECT_EQ(st.List("area/news"), std::vector<std::string>{"HELLO.TXT"});
  EXPECT_EQ(st.List("area/other"), std::vector<std::string>{"hello.txt"});
  // Another spelling is looked for only when the exact one is missing.
  Put("C.TIC", TicSpec().File("Mixed.Txt").Data("mixed"), false);
  st.Write("in/MIXED.TXT", "mixed");
  Toss();
  EXPECT_EQ(st.Read("area/news/Mixed.Txt"), "mixed") << Log();
}

}  // namespace
}  // namespace quvix::testing
