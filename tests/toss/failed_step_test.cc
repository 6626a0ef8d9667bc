// A step that fails never costs a link its file and never repeats for ever: a file that cannot
// be filed is handed to nobody, and a delivery that failed is made by a later run, once.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr char kBox[] = "boxes/024SS003.00";
constexpr char kFlow[] = "out/139c0002.flo";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class FailedStepTest : public ::testing::Test, public TossStation {
 protected:
  // The log of one run only.
  std::string TossAndLog() {
    st.Write("quvix.log", "");
    Toss();
    return Log();
  }
};

TEST_F(FailedStepTest, AFileThatCannotBeFiledIsHandedToNobody) {
  Configure();
  st.Write("area/news", "a file where the area's directory should be");
  Put("a.tic", TicSpec().File("a.zip").Data("to the box"));
  Put("b.tic", TicSpec().File("b.zip").Data("to the flow file").From("2:5020/3").Pw("other"));
  for (int run = 1; run <= 3; ++run) {
    const std::string log = TossAndLog();
    EXPECT_EQ(Count(log, " left in inbound: rename (a.zip): Not a directory"), 1u) << log;
    EXPECT_EQ(Count(log, " left in inbound: rename (b.zip): Not a directory"), 1u) << log;
    EXPECT_FALSE(st.Exists(kFlow)) << "run " << run;
    EXPECT_TRUE(st.List(kBox).empty()) << "run " << run;
    EXPECT_EQ(st.List("in"), (std::vector<std::string>{"a.tic", "a.zip", "b.tic", "b.zip"}));
    EXPECT_FALSE(st.Exists("quvix.que")) << "run " << run;
  }
  // Once the area can take them, each link is handed its file once.
  std::filesystem::remove(st.Path("area/news"));
  st.MakeDir("area/news");
  Toss();
  EXPECT_TRUE(st.List("in").empty()) << Log();
  EXPECT_EQ(st.Read(std::string(kBox) + "/a.zip"), "to the box");
  EXPECT_EQ(Tics(kBox).size(), 1u);
  const std::string flow = st.Read(kFlow);
  EXPECT_EQ(Count(flow, "\r\n^"), 1u) << flow;
  EXPECT_EQ(flow.find(st.Path("area/news/b.zip") + "\r\n^"), 0u) << flow;
}

// The sender 2:5020/4 is no subscriber: the BSO link 2:5020/2 and the box link 2:5020/3 get the
// file, and the box cannot take it until its directory is mended.
TEST_F(FailedStepTest, AFailedDeliveryIsMadeByALaterRunOnlyForTheLinkThatLacksIt) {
  Configure("", std::string(kLinks) +
                    "Link 2:5020/4\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"p4\"\n"
                    "  OutboundMode BSO\n}\n");
  st.Write(kBox, "a file where the box should be");
  Put("a.tic", TicSpec().From("2:5020/4").Pw("p4"));
  std::string log = TossAndLog();
  EXPECT_EQ(st.Read("area/news/news.zip"), "news data") << log;
  EXPECT_EQ(Count(st.Read(kFlow), "\r\n^"), 1u);
  EXPECT_NE(log.find(" can't copy file (" + st.Path("area/news/news.zip") + ") to (" +
                     st.Path(kBox) + "/news.zip): "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Not a directory"), std::string::npos) << log;
  EXPECT_NE(log.find(" file (news.zip) for link (2:5020/3) kept in queue for the next run"),
            std::string::npos)
      << log;
  EXPECT_TRUE(st.Exists("quvix.que"));

  // Still broken: tried again, kept again, and the other link is not sent the file again.
  log = TossAndLog();
  EXPECT_NE(log.find(" sending queued file (news.zip) to link: 2:5020/3"), std::string::npos)
      << log;
  EXPECT_EQ(Count(st.Read(kFlow), "\r\n^"), 1u);
  EXPECT_TRUE(st.Exists("quvix.que"));

  std::filesystem::remove(st.Path(kBox));
  log = TossAndLog();
  EXPECT_EQ(st.Read(std::string(kBox) + "/news.zip"), "news data") << log;
  ASSERT_EQ(Tics(kBox).size(), 1u);
  const std::string tic = st.Read(std::string(kBox) + "/" + Tics(kBox)[0]);
  EXPECT_NE(tic.find("To 2:5020/3\r\n"), std::string::npos) << tic;
  EXPECT_NE(tic.find("Pw other\r\n"), std::string::npos) << tic;
  EXPECT_EQ(Count(st.Read(kFlow), "\r\n^"), 1u);
  EXPECT_FALSE(st.Exists("quvix.que"));
  // Nothing is left to do: the next run makes no delivery.
  log = TossAndLog();
  EXPECT_EQ(Tics(kBox).size(), 1u) << log;
}

}  // namespace
}  // namespace quvix::testing
