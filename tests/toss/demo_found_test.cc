// The demo station of examples/demo, built and tossed by its own run.sh exactly as `make demo`
// does: the shipped configuration must load, the shipped TICs must carry the right CRCs, and
// the toss must leave what the README promises.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/station.h"

namespace quvix::testing {
namespace {

// The repository's root, from this file's own path.
std::string SourceRoot() {
  std::string self = __FILE__;
  return self.substr(0, self.rfind("tests/toss/"));
}

// Runs examples/demo/run.sh into <station>/demo; the output lands in <station>/run.out.
int RunDemo(const Station& st) {
  std::string cmd = "'" + SourceRoot() + "examples/demo/run.sh' '" + QUVIX_BINARY + "' '" +
                    st.Path("demo") + "' '" + st.Path("no-kelpa") + "' >'" + st.Path("run.out") +
                    "' 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(DemoStation, TossLeavesEveryPromisedResultAndRunsTwice) {
  Station st;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_EQ(RunDemo(st), 0) << st.Read("run.out");
    const std::string log = st.Read("demo/quvix.log");

    // A fresh copy each time: one toss in the log, nothing left in the inbound.
    EXPECT_EQ(Count(log, " processed 5 tic "), 1u) << log;
    EXPECT_EQ(Count(log, " processed 4 files "), 1u) << log;
    EXPECT_TRUE(st.List("demo/in").empty());

    // The wrong password is the only refusal: a CRC gone stale in a shipped TIC would
    // show up here as a second '!' line.
    EXPECT_EQ(Count(log, "\n! "), 1u) << log;
    EXPECT_NE(log.find(" password (***) from link (2:5020/20) incorrect, must be (***)"),
              std::string::npos);

    const std::vector<std::string> files = {
        "demo/areas/demo.news/news1201.txt",
        "demo/areas/demo.news/weekly.txt",
        "demo/areas/demo.tools/demotl10.zip",
        "demo/areas/DEMO.ART/sunset.txt",
        "demo/bad/junk.txt",
        "demo/out/139c000a.flo",
        "demo/boxes/024SS00K.00/news1201.txt",
        "demo/boxes/024SS00K.00/demotl10.zip",
        "demo/boxes/2.5020.1.5.H/news1201.txt",
        "demo/boxes/2.5020.1.5.H/weekly.txt",
        "demo/netmail/2.msg",
        "demo/netmail/out/2.msg",  // the manager's answers to the point's request
        "demo/netmail/out/3.msg",
        "demo/reports/newfiles.txt",
        "demo/reports/newfecho.txt",
        // The first portion of hatch/ (FILESLIMIT 1: the second file crosses it) went to
        // DEMO.TOOLS's links; the third waits for another day.
        "demo/boxes/024SS00K.00/tools-1.txt",
        "demo/boxes/024SS00K.00/tools-2.txt",
        "demo/areas/demo.tools/DEMO.TOOLS.qvx",
    };
    for (const std::string& f : files) EXPECT_TRUE(st.Exists(f)) << f;
    EXPECT_FALSE(st.Exists("demo/boxes/024SS00K.00/tools-3.txt"));
    EXPECT_NE(st.Read("demo/out/139c000a.flo").find(st.Path("demo/hatch/tools-2.txt") + "\r\n^"),
              std::string::npos);

    // The description came out of the archive's file_id.diz through the machine's unzip,
    // and the created area was appended to the area file.
    EXPECT_NE(st.Read("demo/areas/demo.tools/files.bbs").find("DEMOTOOL 1.0 - counts the lines"),
              std::string::npos);
    EXPECT_NE(st.Read("demo/areas.ctl").find("FileArea \"DEMO.ART\"\r\n"), std::string::npos);
    // The point's request subscribed it to the created area, and it left NETMAILIN.
    EXPECT_NE(st.Read("demo/areas.ctl").find("  Link 2:5020/10\r\n  Link 2:5020/1.5\r\n }"),
              std::string::npos);
    EXPECT_TRUE(st.List("demo/netmail/in").empty());

    // Three packets: the toss's new files and new area, and the hatched files.
    size_t packets = 0;
    for (const std::string& n : st.List("demo/pkt"))
      packets += n.size() > 4 && n.substr(n.size() - 4) == ".pkt";
    EXPECT_EQ(packets, 3u);
  }
}

}  // namespace
}  // namespace quvix::testing
