// Debian's crashmail as the mail tosser of the station: it tosses the announcement packets that
// quvix writes into *.MSG echo areas, and scans and packs the netmail messages that quvix writes.
// Every message must reach crashmail's side with the same names, subject and text.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "quvix/foundation/version.h"
#include "quvix/mail/message.h"
#include "tests/interop/peer.h"
#include "tests/support/packet_parse.h"
#include "tests/support/test_context.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr int kCrashmailTimeoutMs = 30000;

// Names in a directory ending in ext (lower case, as crashmail writes them), sorted by their
// leading number and then by name.
std::vector<std::string> NamesEndingIn(const std::string& dir, const std::string& ext) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0)
        out.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return std::make_pair(std::atol(a.c_str()), a) < std::make_pair(std::atol(b.c_str()), b);
  });
  return out;
}

// Every regular file below dir, as paths relative to it.
void FilesBelow(const std::string& dir, const std::string& rel, std::vector<std::string>& out) {
  DIR* d = ::opendir((dir + rel).c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    if (::stat((dir + rel + n).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      FilesBelow(dir, rel + n + "/", out);
    else
      out.push_back(rel + n);
  }
  ::closedir(d);
}

// One stored message (*.MSG) as crashmail writes it: the zero-filled header fields and the text
// up to its first zero byte.
struct StoredMessage {
  std::string from, to, subject, date, text;
};

std::string HeaderText(const std::string& data, size_t at, size_t width) {
  if (data.size() < at + width) return "";
  std::string field = data.substr(at, width);
  return field.substr(0, field.find('\0'));
}

StoredMessage ParseStoredMessage(const std::string& data) {
  StoredMessage m;
  m.from = HeaderText(data, 0, 36);
  m.to = HeaderText(data, 36, 36);
  m.subject = HeaderText(data, 72, 72);
  m.date = HeaderText(data, 144, 20);
  if (data.size() > 190) {
    m.text = data.substr(190);
    m.text = m.text.substr(0, m.text.find('\0'));
  }
  return m;
}

// The text up to the end of its origin line: what the writer owns. A tosser may rewrite the
// SEEN-BY and PATH lines after it and add ^AVia lines.
std::string UpToOrigin(const std::string& text) {
  size_t origin = text.find("\r * Origin: ");
  if (origin == std::string::npos) return text;
  size_t end = text.find('\r', origin + 1);
  return end == std::string::npos ? text : text.substr(0, end);
}

// One echomail message as compared on both sides.
struct EchoMessage {
  std::string area, from, to, subject, date, text;
  bool operator<(const EchoMessage& o) const {
    return std::tie(area, text, from, to, subject, date) <
           std::tie(o.area, o.text, o.from, o.to, o.subject, o.date);
  }
  bool operator==(const EchoMessage& o) const {
    return std::tie(area, text, from, to, subject, date) ==
           std::tie(o.area, o.text, o.from, o.to, o.subject, o.date);
  }
};

std::ostream& operator<<(std::ostream& os, const EchoMessage& m) {
  std::string text = m.text;
  for (char& c : text)
    if (c == '\r') c = '|';
  return os << "{" << m.area << ", " << m.from << " -> " << m.to << ", \"" << m.subject << "\", "
            << m.date << ", \"" << text << "\"}";
}

// crashmail's directories and settings inside a station.
class Crashmail {
 public:
  explicit Crashmail(const Station& st) : st_(st) {
    for (const char* d : {"in", "out", "tmp", "create", "packets", "bad", "net"})
      st_.MakeDir(std::string("cm/") + d);
  }

  std::string Dir(const std::string& rel) const { return st_.Path("cm/" + rel); }

  // Writes cm/crashmail.prefs: the general part for the AKA and inbound, then body (nodes,
  // routes, areas). Netmail goes to cm/net, bad messages to cm/bad.
  void Configure(const std::string& aka, const std::string& inbound,
                 const std::string& body) const {
    auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    const std::vector<std::string> lines = {
        "SYSOP \"Test Sysop\"",
        "LOGFILE " + quoted(Dir("crashmail.log")),
        "LOGLEVEL 4",
        "DUPEFILE " + quoted(Dir("dupes")) + " 1000",
        "DUPEMODE BAD",
        "INBOUND " + quoted(inbound),
        "OUTBOUND " + quoted(Dir("out")),
        "TEMPDIR " + quoted(Dir("tmp")),
        "CREATEPKTDIR " + quoted(Dir("create")),
        "PACKETDIR " + quoted(Dir("packets")),
        "STATSFILE " + quoted(Dir("stats")),
        "CHECKPKTDEST",  // packets must be addressed to the AKA
        "AKA " + aka,
        "DOMAIN \"FidoNet\"",
    };
    std::string prefs;
    for (const std::string& line : lines) prefs += line + "\n";
    prefs += body;
    prefs += "NETMAIL \"NETMAIL\" " + aka + " MSG " + quoted(Dir("net")) + "\n";
    prefs += "AREA \"BAD\" " + aka + " MSG " + quoted(Dir("bad")) + "\n";
    st_.Write("cm/crashmail.prefs", prefs);
  }

  // Runs crashmail with the settings and the command words; its exit code and output.
  RunResult Run(const std::vector<std::string>& words) const {
    RunResult r;
    const std::string binary = FindProgram("crashmail");
    if (binary.empty()) {
      r.out = "crashmail is not installed";
      return r;
    }
    std::vector<std::string> argv = {binary, "SETTINGS", Dir("crashmail.prefs")};
    argv.insert(argv.end(), words.begin(), words.end());
    ChildProcess child(argv, Dir("run.out"));
    if (!child.started() || !child.Wait(kCrashmailTimeoutMs)) {
      child.Stop();
      r.out = ReadWholeFile(Dir("run.out")) + "\n(crashmail did not end in time)";
      return r;
    }
    r.exit_code = child.exit_code();
    r.out = ReadWholeFile(Dir("run.out"));
    return r;
  }

 private:
  const Station& st_;
};

// Stops the test with a clear message on a machine without crashmail (make deps installs it).
#define ASSERT_CRASHMAIL_INSTALLED()                                                 \
  ASSERT_FALSE(FindProgram("crashmail").empty())                                     \
      << "crashmail is not installed: run scripts/install-deps.sh (apt-get install " \
         "crashmail); the interop tests need it"

// The new-files template: area sections with counts, and descriptions of several lines lined up
// under the first.
constexpr char kFilesTemplate[] =
    "; new files of this run\n"
    "Area @AREA: @DESC\n"
    "<begin>\n"
    "@@@@@@@@@@@@F @@@@@@S @@@@@@@@@@@@@@@@@@@@@@@@@@@@@@D\n"
    "<end>\n"
    "@NUMB files, @SIZE bytes\n";
constexpr char kFechoTemplate[] =
    "New file echoes at @STATION:\n<begin>\n@A  @D  (from @F)\n<end>\n";

// Who announces to whom: a point of the node to the node (the point only in the type 2+ part of
// the header), and a node of another zone (both zones differ).
struct PacketAddresses {
  const char* from;
  const char* to;
};

void PrintTo(const PacketAddresses& a, std::ostream* os) { *os << a.from << " -> " << a.to; }

class CrashmailToss : public ::testing::TestWithParam<PacketAddresses> {};

TEST_P(CrashmailToss, TossesEveryAnnouncementMessageIntoItsArea) {
  ASSERT_CRASHMAIL_INSTALLED();
  const std::string from = GetParam().from, to = GetParam().to;
  Station st;
  st.Write("tpl/files.tpl", kFilesTemplate);
  st.Write("tpl/fecho.tpl", kFechoTemplate);
  st.Write("links.ctl",
           "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"secret\"\n"
           "  AutoCreate Yes\n  AutoCreateGroup \"A\"\n  Path \"" +
               st.Path("auto") + "\"\n}\n");
  st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st.Path("area/news") +
                            "\"\n  Group \"A\"\n  Description \"News and more news\"\n"
                            "  Link 2:5020/2\n}\n");
  // A password longer than the eight bytes the packet header holds; a small PKTSIZE splits the
  // report into many messages.
  st.WriteBasicConfig("BOXOUTBOUNDDIR \"" + st.Path("boxes/") + "\"\nTEMPLATEDIR \"" +
                      st.Path("tpl/") +
                      "\"\nFILESTEMPLATE \"files.tpl\"\nFECHOTEMPLATE \"fecho.tpl\"\n"
                      "ANNOUNCE Pkt\n{\n  FROMADDRESS " +
                      from + "\n  TOADDRESS " + to +
                      "\n"
                      "  PKTPATH \"" +
                      st.Path("pkt") +
                      "\"\n  PKTPASSWORD \"Announce2026\"\n"
                      "  PKTAREA \"files.new\"\n  PKTAREA \"LOCAL.FILES\"\n  PKTSIZE 100\n"
                      "  SUBJ \"New files arrived\"\n  ORIGIN \"Interop station\"\n}\n");
  st.MakeDir("in");
  const std::vector<std::pair<std::string, TicSpec>> tics = {
      {"A1.TIC", TicSpec()
                     .File("alpha.zip")
                     .Data("alpha data")
                     .Extra(Crlf({"LDesc Alpha tools, first line", "LDesc second line of alpha"}))},
      {"A2.TIC", TicSpec().File("beta.zip").Data("beta data, longer")},
      {"A3.TIC", TicSpec()
                     .File("gamma.zip")
                     .Data("g")
                     .Extra(Crlf({"LDesc Gamma one", "LDesc Gamma two", "LDesc Gamma three"}))},
      {"A4.TIC", TicSpec().Area("FRESH.AREA").File("fresh.zip").Data("fresh data")},
  };
  for (const auto& [name, spec] : tics) {
    st.Write("in/" + name, TicText(spec));
    st.Write("in/" + spec.file, spec.data);
  }
  RunResult toss = st.Run({"TOSS"});
  ASSERT_EQ(toss.exit_code, 0) << toss.out << st.Read("quvix.log");
  ASSERT_TRUE(st.Exists("auto/FRESH.AREA/fresh.zip")) << st.Read("quvix.log");

  // What quvix wrote: two packets (new echoes, new files), each message in one of the areas.
  std::vector<std::string> packets = NamesEndingIn(st.Path("pkt"), ".pkt");
  ASSERT_EQ(packets.size(), 2u) << st.Read("quvix.log");
  std::vector<EchoMessage> sent;
  std::string all_text;
  for (const std::string& name : packets) {
    ParsedPacket p = ParsePacket(st.Read("pkt/" + name));
    ASSERT_TRUE(p.terminated) << name;
    for (const PackedMessage& m : p.messages) {
      ASSERT_EQ(m.text.compare(0, 5, "AREA:"), 0) << name;
      size_t cr = m.text.find('\r');
      sent.push_back({m.text.substr(5, cr - 5), m.from, m.to, m.subject,
                      m.date.substr(0, m.date.find('\0')), UpToOrigin(m.text.substr(cr + 1))});
      all_text += m.text;
    }
  }
  // The report really holds the files and the descriptions, and PKTSIZE split it.
  for (const char* piece :
       {"alpha.zip", "second line of alpha", "Gamma three", "beta.zip", "fresh.zip", "FRESH.AREA",
        "Area NEWS: News and more news", " --- continued in next message ---"})
    EXPECT_NE(all_text.find(piece), std::string::npos) << piece;
  EXPECT_GE(sent.size(), 8u);

  Crashmail cm(st);
  cm.Configure(to, st.Path("pkt"),
               "NODE " + from + " \"\" \"Announce2026\"\n" + "AREA \"FILES.NEW\" " + to +
                   " MSG \"" + cm.Dir("files.new") + "\"\nEXPORT " + from + "\n" +
                   "AREA \"LOCAL.FILES\" " + to + " MSG \"" + cm.Dir("local.files") +
                   "\"\nEXPORT " + from + "\n");
  RunResult run = cm.Run({"TOSS"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("from " + from), std::string::npos) << run.out;

  // Every packet was tossed (none renamed to .bad), nothing went to the bad area, and each
  // message arrived in its area unchanged.
  EXPECT_TRUE(st.List("pkt").empty()) << run.out;
  EXPECT_TRUE(NamesEndingIn(cm.Dir("bad"), ".msg").empty()) << run.out;
  std::vector<EchoMessage> tossed;
  for (const auto& [area, dir_name] : std::map<std::string, std::string>{
           {"FILES.NEW", "files.new"}, {"LOCAL.FILES", "local.files"}}) {
    std::string dir = cm.Dir(dir_name);
    for (const std::string& name : NamesEndingIn(dir, ".msg")) {
      StoredMessage m = ParseStoredMessage(ReadWholeFile(dir + "/" + name));
      tossed.push_back({area, m.from, m.to, m.subject, m.date, UpToOrigin(m.text)});
    }
  }
  std::sort(sent.begin(), sent.end());
  std::sort(tossed.begin(), tossed.end());
  EXPECT_EQ(tossed, sent) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Addresses, CrashmailToss,
                         ::testing::Values(PacketAddresses{"2:5020/1.5", "2:5020/1"},
                                           PacketAddresses{"1:234/5", "2:5020/1"}));

// One netmail message that quvix writes into crashmail's netmail directory, and what the packet
// crashmail makes of it must hold.
struct NetmailCase {
  const char* name;
  FidoAddress origin, destination;
  std::string from, to, subject;
  std::vector<std::string> lines;
  std::string packed_from, packed_to, packed_subject;  // the fields as they must arrive
};

TEST(Crashmail, ScansAndPacksTheNetmailThatQuvixWrote) {
  ASSERT_CRASHMAIL_INSTALLED();
  Station st;
  Crashmail cm(st);

  // A new-files announcement of netmail kind after a real toss, to a point of the peer node.
  st.Write("tpl/files.tpl", kFilesTemplate);
  st.Write("links.ctl",
           "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"secret\"\n}\n");
  st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st.Path("area/news") +
                            "\"\n  Group \"A\"\n  Description \"News\"\n  Link 2:5020/2\n}\n");
  st.WriteBasicConfig("BOXOUTBOUNDDIR \"" + st.Path("boxes/") + "\"\nTEMPLATEDIR \"" +
                      st.Path("tpl/") +
                      "\"\nFILESTEMPLATE \"files.tpl\"\n"
                      "ANNOUNCE NetMail\n{\n  ANNOUNCETYPE NEWFILES\n  FROMADDRESS 2:5020/1\n"
                      "  TOADDRESS 2:5020/7.3\n  TONAME \"Remote Sysop\"\n"
                      "  SUBJ \"New files at the node\"\n  ORIGIN \"Interop station\"\n"
                      "  NETMAILPATH \"" +
                      cm.Dir("net") + "\"\n}\n");
  st.MakeDir("in");
  TicSpec tic = TicSpec().File("alpha.zip").Data("alpha data");
  st.Write("in/A1.TIC", TicText(tic));
  st.Write("in/alpha.zip", tic.data);
  RunResult toss = st.Run({"TOSS"});
  ASSERT_EQ(toss.exit_code, 0) << toss.out << st.Read("quvix.log");

  // Answers as the file echo manager writes them: to a node, from a point, to another zone, and
  // names and a subject longer than their header fields.
  const std::string long_name = "A name that is longer than thirty-five characters";
  const std::string long_subject =
      "A subject that goes on and on, well beyond the seventy-one characters of its field";
  const NetmailCase cases[] = {
      {"to a node",
       {2, 5020, 1, 0},
       {2, 5020, 7, 0},
       "Quvix Tic",
       "Peer Sysop",
       "status changes",
       {"connected to area (NEWS)\r", "\r", "after an empty line\r"},
       "Quvix Tic",
       "Peer Sysop",
       "status changes"},
      {"from a point",
       {2, 5020, 1, 9},
       {2, 5020, 7, 0},
       "Point Robot",
       "Peer Sysop",
       "from .9",
       {"sent by a point\r"},
       "Point Robot",
       "Peer Sysop",
       "from .9"},
      {"other zone",
       {2, 5020, 1, 0},
       {1, 234, 5, 0},
       "Quvix Tic",
       "Far Sysop",
       "zone 1",
       {"routed through the peer\r"},
       "Quvix Tic",
       "Far Sysop",
       "zone 1"},
      {"long fields",
       {2, 5020, 1, 0},
       {2, 5020, 7, 0},
       long_name,
       long_name,
       long_subject,
       {"fields cut\r"},
       long_name.substr(0, 35),
       long_name.substr(0, 35),
       long_subject.substr(0, 71)},
  };
  TestContext t;
  std::map<std::string, const NetmailCase*> by_subject;
  std::map<std::string, std::string> written;  // subject -> text of the file
  for (const NetmailCase& c : cases) {
    OutgoingMessage m;
    m.origin = c.origin;
    m.destination = c.destination;
    m.from = c.from;
    m.to = c.to;
    m.subject = c.subject;
    m.tearline = std::string("--- ") + kProgramName + " " + kVersionLong;
    m.origin_text = "Interop station";
    m.pid = std::string(kProgramName) + " " + kVersionLong;
    m.attributes = kMsgPrivate | kMsgKillSent | kMsgLocal;
    std::optional<std::string> written_path = WriteNewMessage(t.ctx, m, c.lines, cm.Dir("net/"));
    ASSERT_TRUE(written_path) << c.name;
    const std::string& path = *written_path;
    std::string text = ReadWholeFile(path).substr(kMsgHeaderBytes);
    for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos);
    written[c.packed_subject] = text;
    by_subject[c.packed_subject] = &c;
  }
  std::vector<std::string> msgs = NamesEndingIn(cm.Dir("net"), ".msg");
  ASSERT_EQ(msgs.size(), 5u);
  std::string announcement = ReadWholeFile(cm.Dir("net/") + msgs[0]);
  ASSERT_GT(announcement.size(), kMsgHeaderBytes);
  ASSERT_NE(announcement.find("alpha.zip"), std::string::npos);
  written["New files at the node"] = announcement.substr(kMsgHeaderBytes);

  cm.Configure("2:5020/1", cm.Dir("in"),
               "NODE 2:5020/7 \"\" \"netpw\"\n"
               "ROUTE \"*:*/*.*\" \"2:5020/7\" 2:5020/1\n");
  RunResult run = cm.Run({"SCAN"});
  ASSERT_EQ(run.exit_code, 0) << run.out;

  // All five left in one packet for the peer, each with its names, subject and text.
  std::vector<std::string> out;
  FilesBelow(cm.Dir("out/"), "", out);
  ASSERT_EQ(out.size(), 1u) << run.out;
  ParsedPacket p = ParsePacket(ReadWholeFile(cm.Dir("out/") + out[0]));
  ASSERT_TRUE(p.terminated) << out[0];
  EXPECT_EQ(PktWord(p.header, 2), 7u);  // destination node
  EXPECT_EQ(p.header.substr(26, 8), std::string("netpw\0\0\0", 8));
  ASSERT_EQ(p.messages.size(), written.size()) << run.out;
  for (const PackedMessage& m : p.messages) {
    SCOPED_TRACE(m.subject);
    auto text = written.find(m.subject);
    ASSERT_NE(text, written.end());
    // crashmail may add its ^AVia line after the origin line; the rest arrives byte for byte.
    EXPECT_EQ(m.text.substr(0, text->second.size()), text->second);
    std::string after = m.text.substr(std::min(m.text.size(), text->second.size()));
    EXPECT_TRUE(after.empty() || after.compare(0, 6, "\r\x01Via ") == 0) << after;
    auto c = by_subject.find(m.subject);
    if (c == by_subject.end()) {
      EXPECT_EQ(m.from, "Quvix Tic");
      EXPECT_EQ(m.to, "Remote Sysop");
      EXPECT_EQ(m.dest_net, 5020u);
      EXPECT_EQ(m.dest_node, 7u);
      continue;
    }
    EXPECT_EQ(m.from, c->second->packed_from);
    EXPECT_EQ(m.to, c->second->packed_to);
    EXPECT_EQ(m.orig_net, c->second->origin.net);
    EXPECT_EQ(m.orig_node, c->second->origin.node);
    EXPECT_EQ(m.dest_net, c->second->destination.net);
    EXPECT_EQ(m.dest_node, c->second->destination.node);
  }
}

// The file echo manager behind crashmail: crashwrite writes netmail requests from a link to the
// robot, crashmail tosses them into its netmail directory, which is NETMAILIN and NETMAILOUT;
// `quvix MGR` carries them out and answers there, and crashmail scans and packs the answers
// for the link.
TEST(Crashmail, CarriesRequestsToTheManagerAndPacksItsAnswers) {
  ASSERT_CRASHMAIL_INSTALLED();
  ASSERT_FALSE(FindProgram("crashwrite").empty()) << "crashwrite comes with crashmail";
  Station st;
  Crashmail cm(st);
  st.Write("links.ctl",
           "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"secret\"\n}\n");
  st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st.Path("area/news") +
                            "\"\n  Group \"A\"\n  Description \"News\"\n  Link 2:5020/9\n}\n");
  st.Write("tpl/list.tpl", "Areas for @LINK:\n<begin>\n@S@A @D\n<end>\n");
  st.Write("tpl/bad.tpl", "Wrong password for @LINK\n");
  st.WriteBasicConfig("NETMAILIN \"" + cm.Dir("net") + "\"\nNETMAILOUT \"" + cm.Dir("net") +
                      "\"\nROBOTNAME \"FileFix\"\nBOXOUTBOUNDDIR \"" + st.Path("boxes/") +
                      "\"\nBADDIR \"" + st.Path("bad") + "\"\nTEMPLATEDIR \"" + st.Path("tpl/") +
                      "\"\nLISTTEMPLATE \"list.tpl\"\nBADTEMPLATE \"bad.tpl\"\n");
  st.MakeDir("in");
  cm.Configure("2:5020/1", cm.Dir("in"),
               "NODE 2:5020/2 \"\" \"\"\nROUTE \"*:*/*.*\" \"2:5020/2\" 2:5020/1\n");

  struct Request {
    const char* subject;
    const char* text;
  };
  const Request requests[] = {
      {"secret", "+NEWS\n"},
      {"SECRET", "%LIST\n"},
      {"guessed", "+NEWS\n"},
  };
  for (const Request& r : requests) {
    st.Write("req.txt", r.text);
    std::vector<std::string> argv = {FindProgram("crashwrite"),
                                     "DIR",
                                     cm.Dir("in"),
                                     "FROMNAME",
                                     "Link Sysop",
                                     "FROMADDR",
                                     "2:5020/2",
                                     "TONAME",
                                     "FileFix",
                                     "TOADDR",
                                     "2:5020/1",
                                     "SUBJECT",
                                     r.subject,
                                     "TEXT",
                                     st.Path("req.txt")};
    ChildProcess child(argv, st.Path("crashwrite.out"));
    ASSERT_TRUE(child.started() && child.Wait(kCrashmailTimeoutMs))
        << ReadWholeFile(st.Path("crashwrite.out"));
    // One packet a second: crashwrite names its packets by the time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  RunResult toss = cm.Run({"TOSS"});
  ASSERT_EQ(toss.exit_code, 0) << toss.out;
  ASSERT_EQ(NamesEndingIn(cm.Dir("net"), ".msg").size(), 3u) << toss.out;

  RunResult mgr = st.Run({"MGR"});
  ASSERT_EQ(mgr.exit_code, 0) << mgr.out;
  const std::string log = st.Read("quvix.log");
  EXPECT_NE(log.find(" connect complete. (NEWS)"), std::string::npos) << log;
  EXPECT_NE(log.find(" password (***) is incorrect, must be (***)"), std::string::npos) << log;
  EXPECT_NE(st.Read("areas.ctl").find("  Link 2:5020/2\r\n"), std::string::npos);
  EXPECT_EQ(NamesEndingIn(st.Path("bad"), ".msg").size(), 1u);

  RunResult scan = cm.Run({"SCAN"});
  ASSERT_EQ(scan.exit_code, 0) << scan.out;
  std::vector<std::string> out;
  FilesBelow(cm.Dir("out/"), "", out);
  std::string texts;
  size_t answers = 0;
  for (const std::string& f : out) {
    ParsedPacket p = ParsePacket(ReadWholeFile(cm.Dir("out/") + f));
    for (const PackedMessage& m : p.messages) {
      ++answers;
      EXPECT_EQ(m.from, "Quvix Tic");
      EXPECT_EQ(m.to, "Link Sysop");
      EXPECT_EQ(m.subject, "status changes");
      EXPECT_EQ(m.dest_node, 2u);
      EXPECT_EQ(m.orig_node, 1u);
      texts += m.text + "\n";
    }
  }
  // An answer to each request, and one for the LIST.
  EXPECT_EQ(answers, 4u) << scan.out << log;
  EXPECT_NE(texts.find(" connect complete. (NEWS)\r\n"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Areas for 2:5020/2:\r* NEWS News\r"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Wrong password for 2:5020/2\r"), std::string::npos) << texts;
}

}  // namespace
}  // namespace quvix::testing
