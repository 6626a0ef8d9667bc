// Files that travel over several quvix stations, each pair joined by Debian's binkd on loopback:
// what one station writes must be what the next one tosses without refusal. A file with a
// name that is not 8.3 keeps that name, and its description, over two hops; SEND's box is
// tossed by the station it was meant for.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "quvix/tic/tic_record.h"
#include "tests/interop/peer.h"
#include "tests/support/station.h"

namespace quvix::testing {
namespace {

constexpr int kListenTimeoutMs = 5000;
constexpr int kSessionTimeoutMs = 10000;
constexpr char kSessionPassword[] = "binkpw";
constexpr char kLongName[] = "nodelist-2024-163.zip";
constexpr char kData[] = "the nodelist of day 163\r\n";

// One quvix station with its address, its links and areas; binkd sends from its BSO outbound
// and boxes and receives into its inbound.
struct Node {
  std::string address;
  Station st;

  void Configure(const std::string& links, const std::string& areas,
                 const std::string& extra = "") const {
    for (const char* d : {"in", "out", "boxes", "insecure", "area", "files"}) st.MakeDir(d);
    st.Write("links.ctl", links);
    st.Write("areas.ctl", areas);
    st.WriteBasicConfig();
    st.Write("QUVIX.CTL", "HOMEDIR \"" + st.dir() + "\"\nADDRESS " + address + "\nINBOUNDDIR \"" +
                              st.Path("in/") + "\"\nLOGFILE \"" + st.Path("quvix.log") +
                              "\"\nLOGCHARS \"all\"\nBOXOUTBOUNDDIR \"" + st.Path("boxes") +
                              "\"\nBINKOUTBOUNDDIR \"" + st.Path("out") +
                              "\"\nDESCFILE \"files.bbs\"\nUTC 0\n" + extra);
  }

  RunResult Quvix(const std::vector<std::string>& args) const { return st.Run(args, st.dir()); }

  std::string BinkdConfig(const std::string& name) const {
    return "log " + st.Path(name + ".log") + "\nloglevel 6\nconlog 0\ndomain fidonet " +
           st.Path("out") + " 2\nsysname \"" + name +
           "\"\nsysop \"test\"\nlocation \"loopback\"\nnodeinfo 115200,TCP,BINKP\naddress " +
           address + "@fidonet\ninbound " + st.Path("in") + "\ninbound-nonsecure " +
           st.Path("insecure") + "\nfilebox " + st.Path("boxes") + "\n";
  }
};

std::string Link(const std::string& address, const std::string& aka, const std::string& pw,
                 const std::string& more = "") {
  return "Link " + address + "\n{\n  Aka " + aka + "\n  Group \"A\"\n  Password \"" + pw +
         "\"\n  OutboundMode BSO\n  BSOFlavour Normal\n" + more + "}\n";
}

std::string Area(const Node& node, const std::string& aka, const std::vector<std::string>& links) {
  std::string area = "FileArea \"NODELIST\"\n{\n  Path \"" + node.st.Path("area/nodelist") +
                     "\"\n  Aka " + aka + "\n  Group \"A\"\n";
  for (const std::string& l : links) area += "  Link " + l + "\n";
  return area + "}\n";
}

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binkd_ = FindProgram("binkd");
    ASSERT_FALSE(binkd_.empty())
        << "binkd is not installed: this test needs Debian's binkd as the mailer between "
           "stations; scripts/install-deps.sh installs it";
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const Node* n : {&a_, &b_, &c_}) {
      std::cerr << "---- " << n->address << " quvix.log\n"
                << n->st.Read("quvix.log") << "---- binkd\n"
                << n->st.Read("server.log") << n->st.Read("client.log") << n->st.Read("binkd.out");
    }
  }

  // One binkd session: to calls from and takes what from's outbound holds for it.
  void Session(const Node& from, const Node& to) {
    int port = 0;
    std::unique_ptr<ChildProcess> server;
    for (int attempt = 0; attempt < 3 && !server; ++attempt) {
      port = FreeLoopbackPort();
      if (port == 0) continue;
      from.st.Write("server.cfg", from.BinkdConfig("server") +
                                      "listen 127.0.0.1:" + std::to_string(port) + "\nnode " +
                                      to.address + "@fidonet 127.0.0.1 " + kSessionPassword + "\n");
      server = std::make_unique<ChildProcess>(
          std::vector<std::string>{binkd_, "-s", from.st.Path("server.cfg")},
          from.st.Path("binkd.out"));
      const std::string listening = "listen on 127.0.0.1:" + std::to_string(port);
      const bool up = WaitUntil(
          [&] {
            return from.st.Read("server.log").find(listening) != std::string::npos ||
                   !server->Running();
          },
          kListenTimeoutMs);
      if (!up || !server->Running()) server.reset();
    }
    ASSERT_TRUE(server) << "binkd of " << from.address << " did not start listening";
    to.st.Write("client.cfg", to.BinkdConfig("client") + "node " + from.address +
                                  "@fidonet 127.0.0.1:" + std::to_string(port) + " " +
                                  kSessionPassword + "\n");
    ChildProcess client({binkd_, "-p", "-P", from.address + "@fidonet", to.st.Path("client.cfg")},
                        to.st.Path("binkd.out"));
    ASSERT_TRUE(client.Wait(kSessionTimeoutMs)) << "the session did not end in time";
    EXPECT_EQ(client.exit_code(), 0);
    server->Stop();
  }

  void Toss(const Node& node) {
    const RunResult r = node.Quvix({"TOSS"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(node.st.Read("quvix.log").find("bad tic"), std::string::npos)
        << node.address << " refused a TIC";
    EXPECT_TRUE(node.st.List("insecure").empty());
  }

  std::string binkd_;
  Node a_{"2:5020/1", {}}, b_{"2:5020/2", {}}, c_{"2:5020/3", {}};
};

// A hatches a file whose name is not 8.3; B tosses it and forwards it to C (which takes LFile
// lines); C files it under its long name with its description.
TEST_F(ChainTest, LongNameSurvivesTwoHops) {
  a_.Configure(Link("2:5020/2", "2:5020/1", "ab"), Area(a_, "2:5020/1", {"2:5020/2"}));
  b_.Configure(
      Link("2:5020/1", "2:5020/2", "ab") + Link("2:5020/3", "2:5020/2", "bc", "  LFile Yes\n"),
      Area(b_, "2:5020/2", {"2:5020/1", "2:5020/3"}));
  c_.Configure(Link("2:5020/2", "2:5020/3", "bc"), Area(c_, "2:5020/3", {"2:5020/2"}));

  a_.st.Write(std::string("files/") + kLongName, kData);
  const RunResult hatch = a_.Quvix(
      {"HATCH", "NODELIST", a_.st.Path(std::string("files/") + kLongName), "Nodelist of day 163"});
  ASSERT_EQ(hatch.exit_code, 0) << hatch.out << hatch.err;
  ASSERT_NO_FATAL_FAILURE(Session(a_, b_));
  EXPECT_EQ(b_.st.Read(std::string("in/") + kLongName), kData);
  ASSERT_NO_FATAL_FAILURE(Toss(b_));
  EXPECT_EQ(b_.st.Read(std::string("area/nodelist/") + kLongName), kData);

  ASSERT_NO_FATAL_FAILURE(Session(b_, c_));
  std::string tic_name;
  for (const std::string& n : c_.st.List("in")) {
    if (n.size() > 4 && n.substr(n.size() - 4) == ".TIC") tic_name = n;
  }
  ASSERT_FALSE(tic_name.empty()) << "no TIC reached 2:5020/3";
  const TicRecord tic = ParseTic(c_.st.Read("in/" + tic_name));
  EXPECT_EQ(tic.file, kLongName);
  EXPECT_EQ(tic.lfile, kLongName);
  EXPECT_EQ(tic.from, "2:5020/2");
  EXPECT_EQ(tic.seen_by, (std::vector<std::string>{"2:5020/1", "2:5020/2", "2:5020/3"}));
  ASSERT_NO_FATAL_FAILURE(Toss(c_));
  EXPECT_EQ(c_.st.Read(std::string("area/nodelist/") + kLongName), kData);
  EXPECT_NE(c_.st.Read("area/nodelist/files.bbs").find(kLongName), std::string::npos);
  EXPECT_NE(c_.st.Read("area/nodelist/files.bbs").find("Nodelist of day 163"), std::string::npos)
      << c_.st.Read("area/nodelist/files.bbs");
  EXPECT_TRUE(c_.st.List("in").empty());
}

// B receives a file for A's area and SENDs it into the box of C, which tosses it as a TIC
// from B: addressed to C with C's password, not the received TIC of A.
TEST_F(ChainTest, SendIntoABoxThatTheNextStationTosses) {
  a_.Configure(Link("2:5020/2", "2:5020/1", "ab"), Area(a_, "2:5020/1", {"2:5020/2"}));
  b_.Configure(Link("2:5020/1", "2:5020/2", "ab") + Link("2:5020/3", "2:5020/2", "bc"), "",
               "SENDAREA \"NODELIST\"\n");
  c_.Configure(Link("2:5020/2", "2:5020/3", "bc"), Area(c_, "2:5020/3", {"2:5020/2"}));

  a_.st.Write(std::string("files/") + kLongName, kData);
  const RunResult hatch = a_.Quvix(
      {"HATCH", "NODELIST", a_.st.Path(std::string("files/") + kLongName), "Nodelist of day 163"});
  ASSERT_EQ(hatch.exit_code, 0) << hatch.out << hatch.err;
  ASSERT_NO_FATAL_FAILURE(Session(a_, b_));
  const RunResult send = b_.Quvix({"SEND", "2:5020/3", "Direct", "move", "no", "Yes"});
  ASSERT_EQ(send.exit_code, 0) << send.out << send.err;
  EXPECT_TRUE(b_.st.List("in").empty()) << b_.st.Read("quvix.log");

  ASSERT_NO_FATAL_FAILURE(Session(b_, c_));
  ASSERT_NO_FATAL_FAILURE(Toss(c_));
  EXPECT_EQ(c_.st.Read(std::string("area/nodelist/") + kLongName), kData);
  EXPECT_NE(c_.st.Read("quvix.log").find("link (2:5020/2) found"), std::string::npos)
      << c_.st.Read("quvix.log");
  EXPECT_TRUE(c_.st.List("in").empty());
}

}  // namespace
}  // namespace quvix::testing
