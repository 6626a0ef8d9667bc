// The outbound that a toss writes, sent by Debian's binkd: our binkd serves the station's BSO
// outbound and T-Mail boxes, a second binkd (every destination link's address as its AKAs) calls
// it on loopback and receives into its inbound. Whatever binkd cannot find or read would never
// reach the link, so this checks the names, flavours, flow lines and box layout end to end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quvix/foundation/address.h"
#include "quvix/outbound/names.h"
#include "quvix/tic/tic_record.h"
#include "tests/interop/peer.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kListenTimeoutMs = 5000;
constexpr int kSessionTimeoutMs = 10000;
constexpr int kPortAttempts = 3;
constexpr char kSessionPassword[] = "binkpw";

// The destination links, one of each kind the writers produce: another zone's node and a point
// by flow file (Normal and Direct flavour), a short-name box and a long-name hold box. The
// sender 2:5020/2 is a link as well; nothing goes back to it.
constexpr char kLinks[] =
    "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"secret\"\n"
    "  OutboundMode BSO\n  BSOFlavour Normal\n}\n"
    "Link 3:4011/255\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"zone3\"\n"
    "  OutboundMode BSO\n  BSOFlavour Normal\n}\n"
    "Link 2:5020/4.7\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"point\"\n"
    "  OutboundMode BSO\n  BSOFlavour Direct\n}\n"
    "Link 2:5020/5\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"box\"\n"
    "  OutboundMode Box\n  BoxFlavour Direct\n}\n"
    "Link 2:5020/6\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"lbox\"\n"
    "  OutboundMode LBox\n  BoxFlavour Hold\n}\n"
    "Link 2:5020/8\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"idle\"\n"
    "  OutboundMode BSO\n  BSOFlavour Hold\n}\n";
const std::vector<std::string> kPeerAkas = {"3:4011/255", "2:5020/4.7", "2:5020/5", "2:5020/6"};

// "@/" stands for the station directory.
std::string InStation(const Station& st, std::string text) {
  for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at))
    text.replace(at, 2, st.dir());
  return text;
}

std::string Area(const std::string& tag, const std::string& path, const std::string& dest) {
  return "FileArea \"" + tag + "\"\n{\n" + (path.empty() ? "" : "  Path \"" + path + "\"\n") +
         "  Group \"A\"\n  Link 2:5020/2\n  Link " + dest + "\n}\n";
}

struct Layout {
  const char* name;
  std::string config;  // QUVIX.CTL lines
  std::string areas;
  std::vector<TicSpec> tics;
  // What the toss must have queued, relative to the station: flow files and box directories.
  std::vector<std::string> queued;
  // Data files that binkd sends but must leave in place (named by flow lines without prefix).
  std::vector<std::string> kept;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// One file that our outbound offers to the peer.
struct Offered {
  std::string queue;  // the flow file or box that offers it, relative to the station
  std::string path;   // absolute
  std::string content;
  bool deleted_after_sending;  // a "^" flow line or a box entry
};

bool IsFlowFile(const std::string& name) {
  static const std::set<std::string> kExt = {".flo", ".dlo", ".hlo", ".clo", ".ilo"};
  return name.size() > 4 && kExt.count(name.substr(name.size() - 4)) > 0;
}

bool IsTic(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".tic";
}

// The value of a TIC's line "<keyword> <value>" ("" when there is none).
std::string TicValue(const std::string& tic, const std::string& keyword) {
  const std::string key = "\r\n" + keyword + " ";
  const size_t at = tic.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return tic.substr(start, tic.find("\r\n", start) - start);
}

uint32_t DataCrc32(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::vector<std::string> FlowLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Every regular file below dir, relative to it.
std::set<std::string> FilesBelow(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) out.insert(fs::relative(it->path(), dir, ec).string());
  }
  return out;
}

std::string Listing(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += " " + n;
  return out.empty() ? " (none)" : out;
}

class BinkdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binkd_ = FindProgram("binkd");
    ASSERT_FALSE(binkd_.empty())
        << "binkd is not installed (searched $PATH, /usr/sbin, /sbin): this test needs "
           "Debian's binkd as the peer mailer; scripts/install-deps.sh installs it";
    for (const char* d : {"in", "out", "boxes", "ours/in", "peer/in", "peer/insecure", "peer/out"})
      st_.MakeDir(d);
  }

  void TearDown() override {
    ours_.reset();
    peer_.reset();
    if (HasFailure()) {
      std::cerr << "---- quvix.log\n"
                << st_.Read("quvix.log") << "---- our binkd (" << st_.Path("ours.log") << ")\n"
                << st_.Read("ours.log") << st_.Read("ours.out") << "---- peer binkd\n"
                << st_.Read("peer.log") << st_.Read("peer.out") << "----\n";
    }
  }

  std::string CommonConfig(const std::string& name, const std::string& outbound) const {
    return "log " + st_.Path(name + ".log") + "\nloglevel 6\nconlog 0\n" + "domain fidonet " +
           outbound + " 2\nsysname \"" + name +
           "\"\nsysop \"test\"\nlocation \"loopback\"\nnodeinfo 115200,TCP,BINKP\n";
  }

  // Our binkd: the station's outbound and boxes, every destination a password-protected node.
  std::string OurConfig(int port) const {
    std::string cfg = CommonConfig("ours", st_.Path("out")) + "address 2:5020/1@fidonet\n" +
                      "listen 127.0.0.1:" + std::to_string(port) + "\ninbound " +
                      st_.Path("ours/in") + "\ninbound-nonsecure " + st_.Path("ours/in") +
                      "\nfilebox " + st_.Path("boxes") + "\n";
    for (const std::string& aka : kPeerAkas)
      cfg += "node " + aka + "@fidonet 127.0.0.1 " + kSessionPassword + "\n";
    return cfg;
  }

  // The peer: all destination addresses as its AKAs, calling us. Files of an unprotected
  // session would land in peer/insecure.
  std::string PeerConfig(int port) const {
    std::string akas;
    for (const std::string& aka : kPeerAkas) akas += " " + aka + "@fidonet";
    return CommonConfig("peer", st_.Path("peer/out")) + "address" + akas + "\ninbound " +
           st_.Path("peer/in") + "\ninbound-nonsecure " + st_.Path("peer/insecure") +
           "\nnode 2:5020/1@fidonet 127.0.0.1:" + std::to_string(port) + " " + kSessionPassword +
           "\n";
  }

  // Starts our binkd as a server on a free port; retries on a new port when the bind fails.
  // Returns the port, or 0 after the attempts (the reason is in ours.log).
  int StartOurs() {
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
      const int port = FreeLoopbackPort();
      if (port == 0) continue;
      st_.Write("ours.cfg", OurConfig(port));
      std::remove(st_.Path("ours.log").c_str());
      ours_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{binkd_, "-s", st_.Path("ours.cfg")}, st_.Path("ours.out"));
      const std::string listening = "listen on 127.0.0.1:" + std::to_string(port);
      bool up = WaitUntil(
          [&] {
            return st_.Read("ours.log").find(listening) != std::string::npos || !ours_->Running();
          },
          kListenTimeoutMs);
      if (up && ours_->Running()) return port;
      ours_.reset();
    }
    return 0;
  }

  // Reads what the toss queued: every file named by the flow files and every box entry.
  void CollectOffered(const Layout& layout) {
    for (const std::string& rel : layout.queued) {
      const std::string path = st_.Path(rel);
      if (IsFlowFile(rel)) {
        ASSERT_TRUE(st_.Exists(rel))
            << "flow file " << rel
            << " not written; the station holds:" << Listing(FilesBelow(st_.dir()));
        flows_.push_back(path);
        const std::string text = st_.Read(rel);
        EXPECT_NE(text.find("\r\n"), std::string::npos) << rel;
        for (const std::string& line : FlowLines(text)) {
          const bool tic = line[0] == '^';
          const std::string file = tic ? line.substr(1) : line;
          ASSERT_EQ(file[0], '/') << "flow line is not an absolute path: " << line;
          offered_.push_back({rel, file, ReadWholeFile(file), tic});
          ASSERT_TRUE(fs::exists(file)) << "flow line names a missing file: " << line;
        }
      } else {
        std::set<std::string> entries = FilesBelow(path);
        EXPECT_EQ(entries.size(), 2u) << "box " << rel << " holds" << Listing(entries);
        for (const std::string& e : entries)
          offered_.push_back({rel, path + "/" + e, ReadWholeFile(path + "/" + e), true});
      }
    }
    // Nothing else waits in the outbound: a flow file of a flavour or name the peer's mailer does
    // not look for, or a busy file left behind, would keep mail from the link.
    for (const std::string& f : FilesBelow(st_.dir())) {
      const std::string name = fs::path(f).filename().string();
      const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
      const bool flow_like = ext.size() == 4 && ext[0] == '.' && ext.substr(2) == "lo";
      if (ext != ".bsy" && !flow_like) continue;
      EXPECT_NE(std::find(layout.queued.begin(), layout.queued.end(), f), layout.queued.end())
          << "unexpected " << f << " in the outbound";
    }
  }

  void Configure(const Layout& layout) {
    st_.Write("links.ctl", kLinks);
    st_.Write("areas.ctl", InStation(st_, layout.areas));
    st_.WriteBasicConfig("BOXOUTBOUNDDIR \"" + st_.Path("boxes") + "\"\nBINKOUTBOUNDDIR \"" +
                         st_.Path("out") + "\"\n" + InStation(st_, layout.config));
  }

  // Tosses the layout's TICs and reads what the toss queued.
  void Toss(const Layout& layout) {
    Configure(layout);
    for (size_t i = 0; i < layout.tics.size(); ++i) {
      st_.Write("in/T" + std::to_string(i) + ".TIC", TicText(layout.tics[i]));
      st_.Write("in/" + layout.tics[i].file, layout.tics[i].data);
    }
    RunResult toss = st_.Run({"TOSS"});
    ASSERT_EQ(toss.exit_code, 0) << toss.out << toss.err;
    ASSERT_NO_FATAL_FAILURE(CollectOffered(layout));
    ASSERT_FALSE(offered_.empty());
  }

  // Hatches the files of the mask (relative to the station) into the layout's area and reads
  // what the hatch queued.
  void Hatch(const Layout& layout, const std::string& tag, const std::string& mask) {
    Configure(layout);
    RunResult hatch = st_.Run({"HATCH", tag, mask, "Hatched here"}, st_.dir());
    ASSERT_EQ(hatch.exit_code, 0) << hatch.out << hatch.err;
    ASSERT_NO_FATAL_FAILURE(CollectOffered(layout));
    ASSERT_FALSE(offered_.empty());
  }

  // After a session: every offered file arrived byte for byte, in the protected inbound, and
  // nothing else; each of the tics received TICs names a data file that came with it, with that
  // file's size and CRC; sent TICs and box entries are gone, data files named without prefix stay
  // as they were.
  void ExpectDelivered(const Layout& layout, size_t tics_expected) {
    std::set<std::string> expected;
    for (const Offered& o : offered_) {
      const std::string name = fs::path(o.path).filename().string();
      expected.insert(name);
      EXPECT_EQ(st_.Read("peer/in/" + name), o.content) << o.path << " did not arrive intact";
    }
    EXPECT_EQ(FilesBelow(st_.Path("peer/in")), expected);
    EXPECT_TRUE(FilesBelow(st_.Path("peer/insecure")).empty());

    size_t tics = 0;
    for (const std::string& name : expected) {
      if (!IsTic(name)) continue;
      const std::string tic = st_.Read("peer/in/" + name);
      const std::string file = TicValue(tic, "File");
      ASSERT_FALSE(file.empty()) << name << ":\n" << tic;
      EXPECT_EQ(expected.count(file), 1u) << name << " names " << file;
      const std::string data = st_.Read("peer/in/" + file);
      EXPECT_EQ(TicValue(tic, "Size"), std::to_string(data.size())) << name << ":\n" << tic;
      EXPECT_EQ(ParseTicCrc(TicValue(tic, "Crc")), DataCrc32(data)) << name << ":\n" << tic;
      ++tics;
    }
    EXPECT_EQ(tics, tics_expected);

    for (const Offered& o : offered_) {
      if (o.deleted_after_sending)
        EXPECT_FALSE(fs::exists(o.path)) << o.path << " still in the outbound";
      else
        EXPECT_EQ(ReadWholeFile(o.path), o.content) << o.path << " was not left in place";
    }
    for (const std::string& rel : layout.kept)
      EXPECT_TRUE(st_.Exists(rel)) << rel << " was not left in place";
    for (const std::string& flow : flows_) {
      for (const std::string& line : FlowLines(ReadWholeFile(flow)))
        EXPECT_EQ(line[0], '~') << flow << " still offers " << line;
    }
  }

  // One session: the peer calls our binkd and takes what it offers; both have ended after it
  // (the peer's exit code is in peer_).
  void Session() {
    const int port = StartOurs();
    ASSERT_NE(port, 0) << "our binkd did not start listening on loopback";
    st_.Write("peer.cfg", PeerConfig(port));
    peer_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{binkd_, "-p", "-P", "2:5020/1@fidonet", st_.Path("peer.cfg")},
        st_.Path("peer.out"));
    ASSERT_TRUE(peer_->Wait(kSessionTimeoutMs))
        << "the peer's session did not end within " << kSessionTimeoutMs << " ms";
    ours_->Stop();
  }

  Station st_;
  std::string binkd_;
  std::unique_ptr<ChildProcess> ours_, peer_;
  std::vector<std::string> flows_;
  std::vector<Offered> offered_;
};

class BinkdLayoutTest : public BinkdTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(BinkdLayoutTest, TossedOutboundReachesThePeer) {
  const Layout& layout = GetParam();
  ASSERT_NO_FATAL_FAILURE(Toss(layout));
  ASSERT_NO_FATAL_FAILURE(Session());
  EXPECT_EQ(peer_->exit_code(), 0);
  ExpectDelivered(layout, layout.tics.size());
}

// A hatched file reaches a BSO link (sent from where it lies, which it never leaves) and a box
// link (a copy in the box), each with its TIC.
TEST_F(BinkdTest, HatchedFileReachesBsoAndBoxLinks) {
  Layout layout{"Hatch",
                "",
                "FileArea \"HATCHED\"\n{\n  Path \"@/area/hatched\"\n  Group \"A\"\n"
                "  Link 3:4011/255\n  Link 2:5020/5\n}\n",
                {},
                {"out.003/0fab00ff.flo", "boxes/024SS005.00"},
                {"files/hatched.zip"}};
  st_.Write("files/hatched.zip", "a local file\r\n\x1a");
  ASSERT_NO_FATAL_FAILURE(Hatch(layout, "HATCHED", "files/*.zip"));
  ASSERT_NO_FATAL_FAILURE(Session());
  EXPECT_EQ(peer_->exit_code(), 0);
  ExpectDelivered(layout, 2);
  EXPECT_EQ(st_.Read("peer/in/hatched.zip"), "a local file\r\n\x1a");
}

const Layout kLayouts[] = {
    // The files go with TICs that had no Size, a wrong one, and one repacked on the way.
    {"OldStyleNodesPointsAndBoxes",
     "REPACK \"TXT\"\n{\n  ARCHIVER \"ZIP\"\n}\n",
     Area("ZONE3", "@/area/zone3", "3:4011/255") + Area("POINT", "@/area/point", "2:5020/4.7") +
         Area("SHORTBOX", "@/area/box", "2:5020/5") + Area("LONGBOX", "@/area/lbox", "2:5020/6"),
     {TicSpec().Area("ZONE3").File("z3.txt").Data("for another zone, repacked"),
      TicSpec().Area("POINT").File("pt.zip").Data("for a point\r\n\x1a").Size(""),
      TicSpec().Area("SHORTBOX").File("bx.zip").Data("into a short box").Size("0"),
      TicSpec().Area("LONGBOX").File("lbx.zip").Data("into a long hold box")},
     {"out.003/0fab00ff.flo", "out/139c0004.pnt/00000007.dlo", "boxes/024SS005.00",
      "boxes/2.5020.6.0.H"},
     {"area/zone3/z3.ZIP", "area/point/pt.zip"}},
    {"NewStyleAndPassthrough",
     "BinkStyle New\nBINKTICOUTBOUNDDIR \"@/tics\"\nBINKFILEOUTBOUNDDIR \"@/files\"\n"
     "PASSTHROUGHOUTBOUNDDIR \"@/pass\"\n",
     Area("ZONE3", "@/area/zone3", "3:4011/255") + Area("PASS", "", "2:5020/4.7"),
     {TicSpec().Area("ZONE3").File("z3.zip").Data("kept in the file outbound").Size("12345"),
      TicSpec().Area("PASS").File("p.zip").Data("passing through").Size("")},
     {"out.003/0fab00ff.flo", "out/139c0004.pnt/00000007.dlo"},
     {"files/z3.zip", "area/zone3/z3.zip", "pass/p.zip"}},
};

// Our busy file for a node is the lock binkd takes for it: while it is held (the toss appending
// to the flow file), binkd sends none of that node's mail (it refuses a session with a busy
// protected address), and once it is gone the next session takes everything.
TEST_F(BinkdTest, HeldBusyFileKeepsTheMailerAway) {
  ASSERT_NO_FATAL_FAILURE(Toss(kLayouts[0]));
  const std::string point = "out/139c0004.pnt/00000007.dlo";
  const std::string busy =
      BusyFileName(BsoBasePath(st_.Path("out/"), 2, ParseAddress("2:5020/4.7")));
  st_.Write(busy.substr(st_.dir().size()), "");
  const std::string queued = st_.Read(point);
  ASSERT_NO_FATAL_FAILURE(Session());
  for (const Offered& o : offered_) {
    EXPECT_FALSE(st_.Exists("peer/in/" + fs::path(o.path).filename().string()))
        << o.path << " sent while a node was busy";
    EXPECT_EQ(ReadWholeFile(o.path), o.content) << o.path << " not left waiting";
  }
  EXPECT_EQ(st_.Read(point), queued);
  EXPECT_TRUE(fs::exists(busy)) << "another program's busy file was removed";

  ASSERT_TRUE(fs::remove(busy));
  ASSERT_NO_FATAL_FAILURE(Session());
  EXPECT_EQ(peer_->exit_code(), 0);
  for (const Offered& o : offered_) {
    EXPECT_EQ(st_.Read("peer/in/" + fs::path(o.path).filename().string()), o.content)
        << o.path << " did not arrive after the node was released";
  }
  EXPECT_FALSE(st_.Exists(point));
}

// After binkd has sent the shared copies of a BinkStyle New outbound and of the passthrough
// outbound (and deleted their TICs), PURGE deletes exactly those copies; the ones still queued
// for a link that has not called (2:5020/8, a hold flow file) stay with their TICs.
TEST_F(BinkdTest, PurgeRemovesTheSentCopiesAndKeepsTheQueuedOnes) {
  const Layout layout{
      "PurgeAfterSending",
      "BinkStyle New\nBINKTICOUTBOUNDDIR \"@/tics\"\nBINKFILEOUTBOUNDDIR \"@/files\"\n"
      "PASSTHROUGHOUTBOUNDDIR \"@/pass\"\n",
      Area("ZONE3", "@/area/zone3", "3:4011/255") + Area("PASS", "", "2:5020/4.7") +
          Area("WAIT", "@/area/wait", "2:5020/8") + Area("WAITPASS", "", "2:5020/8"),
      {TicSpec().Area("ZONE3").File("z3.zip").Data("sent from the file outbound"),
       TicSpec().Area("PASS").File("p.zip").Data("sent through"),
       TicSpec().Area("WAIT").File("w.zip").Data("waits in the file outbound"),
       TicSpec().Area("WAITPASS").File("wp.zip").Data("waits to pass through")},
      {"out.003/0fab00ff.flo", "out/139c0004.pnt/00000007.dlo", "out/139c0008.hlo"},
      {}};
  ASSERT_NO_FATAL_FAILURE(Toss(layout));
  ASSERT_NO_FATAL_FAILURE(Session());
  EXPECT_EQ(peer_->exit_code(), 0);
  EXPECT_EQ(st_.Read("peer/in/z3.zip"), "sent from the file outbound");
  EXPECT_EQ(st_.Read("peer/in/p.zip"), "sent through");
  ASSERT_EQ(FilesBelow(st_.Path("tics")).size(), 1u) << "binkd left sent TICs behind";

  RunResult purge = st_.Run({"PURGE"});
  ASSERT_EQ(purge.exit_code, 0) << purge.out;
  EXPECT_EQ(FilesBelow(st_.Path("files")), std::set<std::string>{"w.zip"}) << st_.Read("quvix.log");
  const std::set<std::string> pass = FilesBelow(st_.Path("pass"));
  EXPECT_EQ(pass.count("p.zip"), 0u);
  EXPECT_EQ(pass.count("wp.zip"), 1u);
  EXPECT_EQ(pass.size(), 2u) << Listing(pass);  // wp.zip and its TIC
  EXPECT_EQ(FilesBelow(st_.Path("tics")).size(), 1u);
  EXPECT_EQ(st_.Read("area/zone3/z3.zip"), "sent from the file outbound");
  EXPECT_EQ(st_.Read("area/wait/w.zip"), "waits in the file outbound");
  const std::string log = st_.Read("quvix.log");
  for (const char* name : {"z3.zip", "p.zip"})
    EXPECT_NE(log.find(std::string(" [") + name + "] Purged successfully\n"), std::string::npos)
        << name;
  // What stays queued is still offered, whole, when that link calls.
  for (const Offered& o : offered_) {
    if (o.queue == "out/139c0008.hlo") {
      EXPECT_EQ(ReadWholeFile(o.path), o.content) << o.path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BinkdLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quvix::testing
