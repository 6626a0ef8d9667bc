// A run killed between placing a forwarded TIC in the BSO outbound and appending its flow line
// leaves a TIC that no mailer ever sends: the next toss removes such TICs of its own, and
// nothing else.
#include <gtest/gtest.h>

#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

class StrandedTicTest : public ::testing::Test, public TossStation {};

TEST_F(StrandedTicTest, OnlyOwnTicsThatNoFlowFileNamesAreRemoved) {
  Configure("BINKTICOUTBOUNDDIR \"" + st.Path("tics/") + "\"\nPASSTHROUGHOUTBOUNDDIR \"" +
            st.Path("pass/") + "\"\n");
  const std::vector<std::string> stranded = {"out/QX000001.TIC", "out.003/QX000002.TIC",
                                             "out/139c0002.pnt/qx000003.tic", "tics/QX000004.TIC",
                                             "pass/QX000005.TIC"};
  const std::vector<std::string> kept = {
      "out/QX00000A.TIC",                            // named by a flow line, by its absolute path
      "out.003/QX00000B.TIC",                        // named in a point's flow file of another zone
      "tics/QX00000C.TIC",                           // named by its name only (a relative line)
      "pass/QX00000D.TIC",                           // named by a line the mailer marked sent
      "out/other.tic",         "out/QX0000001.TIC",  // not names this program gives its TICs
      "elsewhere/QX000006.TIC"};                     // no TIC directory of the outbound
  for (const std::string& f : stranded) st.Write(f, "stranded");
  for (const std::string& f : kept) st.Write(f, "kept");
  st.Write("out/139c0007.hlo", "^" + st.Path("out/QX00000A.TIC") + "\r\n");
  st.Write("out.003/000a0014.pnt/00000001.flo", "^" + st.Path("out.003/QX00000B.TIC") + "\n");
  st.Write("out/139c0008.dlo",
           "news.zip\r\n^QX00000C.TIC\r\n~" + st.Path("pass/QX00000D.TIC") + "\r\n");
  Put("a.tic", TicSpec());
  Toss();
  for (const std::string& f : stranded) {
    EXPECT_FALSE(st.Exists(f)) << f << "\n" << Log();
    EXPECT_TRUE(Logged(" tic (" + st.Path(f) + ") named by no flow file, removed")) << f;
  }
  for (const std::string& f : kept) EXPECT_TRUE(st.Exists(f)) << f;
  // The file of this run was forwarded as usual.
  EXPECT_EQ(Tics("boxes/024SS003.00").size(), 1u);
}

TEST_F(StrandedTicTest, NothingIsRemovedWhileAFlowFileCannotBeRead) {
  Configure();
  st.Write("out/QX000001.TIC", "named by the unreadable flow file, perhaps");
  st.MakeDir("out/139c0009.flo");  // a directory: it cannot be read as a flow file
  Put("a.tic", TicSpec());
  Toss();
  EXPECT_TRUE(st.Exists("out/QX000001.TIC")) << Log();
  EXPECT_TRUE(Logged(" flow file (" + st.Path("out/139c0009.flo") + ") can't be read")) << Log();
}

}  // namespace
}  // namespace quvix::testing
