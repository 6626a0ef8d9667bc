// OLDCHECK: the boxes and flow files of idle links, run by the real program in a station; the
// busy node, called directly.
#include "quvix/maintenance/oldcheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "quvix/announce/templates.h"
#include "quvix/config/link_file.h"
#include "quvix/config/rewrite.h"
#include "quvix/foundation/text.h"
#include "quvix/mail/message.h"
#include "quvix/maintenance/oldcheck_journal.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/platform/platform.h"
#include "tests/support/dying_disk.h"
#include "tests/support/outbound_fixture.h"
#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Crlf;
using testing::Station;

// Ages in these tests are counted in seconds and taken off the current time, so 7 * kDay is a file
// stamped exactly one week ago.
constexpr int64_t kDay = 86400;

// Builds a TIC whose Crc value is a fixed string that is not worked out from the data files put
// beside it. The area and the address 2:5020/9 come back in the lines of the warning message, so
// changing them here changes the expected body too.
std::string Tic(const std::string& file, const std::string& area = "NEWS") {
  return Crlf({"Area " + area, "File " + file, "Crc 1234ABCD", "Origin 2:5020/9", "From 2:5020/9",
               "Pw x", "Desc a file"});
}

// The body goes in just before the closing brace, so it has to be made of whole lines that each
// end in a newline.
std::string LinkBlock(const std::string& address, const std::string& body) {
  return "Link " + address + "\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"pw\"\n" + body +
         "}\n";
}

// Every test lays out a station directory, runs the program in it with Run, and then judges only
// what is left on the disk: boxes, flow files, links.ctl, netmail and the log.
class OldCheckTest : public ::testing::Test {
 protected:
  // The part of the template between <begin> and <end> is repeated for each deleted TIC, while the
  // lines around it appear once. The line starting with a semicolon does not reach the message.
  // @STATUS stands both before and after the block so that a test can see the link's status change
  // in between.
  void SetUp() override {
    st_.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st_.Path("area") +
                               "\"\n  Group \"A\"\n  Link 2:5020/2\n}\n");
    st_.Write("templates/idle.tpl",
              "; the warning\nHello @LINK, your box is idle (@STATUS).\n<begin>\n"
              "@@@@@@@@@@@@F @@@@@@@@@@@@F @A\n<end>\nNow @STATUS.\n");
  }
  // Has to run before the program does, since it writes both the link file and the main
  // configuration. The extra text goes last and must be whole configuration lines; the BSO test
  // uses it for its own TIC and file directories.
  void Configure(const std::string& links, const std::string& extra = "") {
    st_.Write("links.ctl", links);
    st_.WriteBasicConfig("WORKFLAG \"quvix.bsy\"\nBOXOUTBOUNDDIR \"" + st_.Path("boxes") +
                         "\"\nBINKOUTBOUNDDIR \"" + st_.Path("out") + "\"\nTEMPLATEDIR \"" +
                         st_.Path("templates") + "\"\nNETMAILIN \"" + st_.Path("netin") +
                         "\"\nNETMAILOUT \"" + st_.Path("netout") +
                         "\"\nROBOTNAME \"AllFix\"\nANSWERNAME \"Idle Bot\"\n" + extra);
  }
  // A file that waited age seconds.
  void Put(const std::string& rel, const std::string& content, int64_t age) {
    st_.Write(rel, content);
    // The time is set after the write because writing stamps the file with the present. Time only
    // moves on until the program looks, so a file put at exactly 7 days is never seen as younger
    // than that.
    st_.SetMtime(rel, std::time(nullptr) - age);
  }
  std::string Log() const { return st_.Read("quvix.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  Station st_;
};

TEST_F(OldCheckTest, BoxesOfIdleLinksLoseTheirOldFiles) {
  const std::string idle =
      "  OutboundMode Box\n  BoxFlavour Direct\n  OldCheckDays 7\n  OldCheckSetPassive Yes\n"
      "  OldCheckSendMessage Yes\n  OldCheckTemplate \"idle.tpl\"\n";
  // Each link is one case. 2:5020/2 has every option on; 2:5020/3 uses the long box name and a day
  // count with a stray letter, which still switches the check on; 2:5020/4 gives no day count;
  // 2:5020/5 gives a negative one; 2:5020/6 is set up like the first but holds only a young TIC.
  Configure(LinkBlock("2:5020/2", idle) +
            LinkBlock("2:5020/3", "  OutboundMode LBox\n  BoxFlavour Hold\n  OldCheckDays 7x\n") +
            LinkBlock("2:5020/4", "  OutboundMode Box\n") +
            LinkBlock("2:5020/5", "  OutboundMode Box\n  OldCheckDays -3\n") +
            LinkBlock("2:5020/6", idle));
  // The short box name writes the address in base 32: net 5020 is 4*1024 + 28*32 + 28, and digit
  // 28 is S, so 2:5020/2 becomes 02, 4SS, 002 and point 00. The long name keeps the numbers in
  // decimal and ends in H for the Hold flavour.
  const std::string a = "boxes/024SS002.00/", b = "boxes/2.5020.3.0.H/";
  Put(a + "QX000001.TIC", Tic("news.zip"), 7 * kDay);  // to the second
  Put(a + "news.zip", "data", 30 * kDay);
  // The TIC's age decides for both files: tools.zip is 30 days old, yet it stays because its TIC
  // is one hour short of the limit.
  Put(a + "qx000002.tic", Tic("TOOLS.ZIP"), 7 * kDay - 3600);  // 6 days 23 hours
  Put(a + "tools.zip", "data", 30 * kDay);
  // The file this TIC names was never put in the box. The log still reports it as unlinked, since
  // a file already gone is the wanted result.
  Put(a + "QX000003.TIC", Tic("gone.zip"), 9 * kDay);
  // The File line leads out of the box by a relative path. The TIC itself goes, but nothing may be
  // deleted through such a name, so area/keep.zip must survive.
  Put(a + "QX000004.TIC", Tic("../area/keep.zip"), 9 * kDay);
  Put("area/keep.zip", "an area's file", 30 * kDay);
  // A directory whose name matches the TIC pattern: it has to be reported and left alone, not
  // deleted or read.
  st_.MakeDir(a + "dir.tic");
  // Symbolic links in a box go themselves; what they point to stays.
  Put("outside/QX.TIC", Tic("linked.zip"), 9 * kDay);
  Put("outside/linked.zip", "not the box's", 9 * kDay);
  // The symbolic link is created now, so only the 9 days of its target can make this TIC count as
  // old.
  std::filesystem::create_symlink(st_.Path("outside/QX.TIC"), st_.Path(a + "QX000005.TIC"));
  std::filesystem::create_symlink(st_.Path("outside/linked.zip"), st_.Path(a + "linked.zip"));
  Put(b + "QX00000A.TIC", Tic("one.zip"), 8 * kDay);
  Put(b + "one.zip", "data", 8 * kDay);
  Put(b + "QX00000B.TIC", Tic("two.zip"), 100 * kDay);
  // The TIC says two.zip and the disk has Two.Zip. Names are matched without regard to case, so
  // this file has to go.
  Put(b + "Two.Zip", "data", 8 * kDay);
  Put("boxes/024SS005.00/QX00000C.TIC", Tic("x.zip"), 100 * kDay);
  Put("boxes/024SS006.00/QX00000D.TIC", Tic("y.zip"), 2 * kDay);

  auto r = st_.Run({"OLDCHECK"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  // What stays is the directory, the young TIC and that TIC's file. Both symbolic links are gone,
  // while the check on the outside directory below shows their targets are still there.
  EXPECT_EQ(st_.List(a), (std::vector<std::string>{"dir.tic", "qx000002.tic", "tools.zip"}));
  EXPECT_TRUE(st_.List(b).empty());
  EXPECT_TRUE(st_.Exists("area/keep.zip"));
  EXPECT_EQ(st_.List("outside"), (std::vector<std::string>{"QX.TIC", "linked.zip"}));
  EXPECT_TRUE(st_.Exists("boxes/024SS005.00/QX00000C.TIC"));  // -3 switches the check off
  EXPECT_TRUE(st_.Exists("boxes/024SS006.00/QX00000D.TIC"));
  EXPECT_FALSE(st_.Exists("quvix.bsy"));

  // The first character of each entry is the mark that opens the log line, and the text proper
  // starts at index 2. Other log lines may stand in between, such as those for QX000005.TIC, which
  // is not listed here.
  const char* const in_order[] = {
      "* --- ( OldCheck ) ---",
      "*  Link: 2:5020/2",
      "*  Outbound: FBoxes",
      "*  FileBoxName: 024SS002.00",
      "!  Tic ( DIR.TIC ) is no file, left alone",
      "F  Tic ( QX000001.TIC ) unlinked",
      "F  File ( NEWS.ZIP ) unlinked",
      "*  setting passive mode",
      "F  Tic ( QX000003.TIC ) unlinked",
      "F  File ( GONE.ZIP ) unlinked",
      "*  setting passive mode",
      "F  Tic ( QX000004.TIC ) unlinked",
      "!  Tic ( QX000004.TIC ) names no plain file ( ../area/keep.zip ), no file deleted",
      "*  setting passive mode",
      "*  Link: 2:5020/3",
      "*  Outbound: Long FBoxes",
      "*  FileBoxName: 2.5020.3.0.H",
      "F  Tic ( QX00000A.TIC ) unlinked",
      "F  File ( ONE.ZIP ) unlinked",
      "F  Tic ( QX00000B.TIC ) unlinked",
      "F  File ( TWO.ZIP ) unlinked",
      "*  Link: 2:5020/4",
      "*  OldCheckDays = 0, Link skipped.",
      "*  Link: 2:5020/5",
      "*  OldCheckDays = 0, Link skipped.",
      "*  Link: 2:5020/6",
      "*  FileBoxName: 024SS006.00",
      "* --- ( Shutdown ) ---",
  };
  const std::string log = Log();
  // Each search starts where the last match began, which is what enforces the order. Equal entries
  // therefore need a different one between them, as the two "Link skipped" lines have, or both
  // would match the same log line.
  size_t at = 0;
  for (const char* line : in_order) {
    const size_t found = log.find(" QUVX " + std::string(line + 2) + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    // Steps back to the start of the log line to compare its mark. On the very first line rfind
    // finds no newline and returns npos, and adding 1 wraps that to index 0.
    EXPECT_EQ(log[log.rfind('\n', found) + 1], line[0]) << line;
    at = found;
  }

  // The link that lost files is passive now; the others are written back as they were.
  const std::string links = st_.Read("links.ctl");
  // The start of the next link's block splits the file: a passive status has to be found before
  // this point and must not be found after it.
  const size_t second = links.find("Link 2:5020/3");
  EXPECT_NE(links.find("  Status Passive\r\n"), std::string::npos) << links;
  EXPECT_LT(links.find("  Status Passive\r\n"), second);
  EXPECT_EQ(links.find("  Status Passive\r\n", second), std::string::npos);
  EXPECT_NE(links.find("  OldCheckTemplate \"idle.tpl\"\r\n"), std::string::npos);

  // One warning, for the link that lost files, with a line per deleted TIC.
  const std::vector<std::string> msgs = st_.List("netout");
  // An assertion rather than an expectation, because msgs[0] is read next. 2:5020/6 asks for
  // messages as well, but it lost nothing and so gets none.
  ASSERT_EQ(msgs.size(), 1u);
  NetmailMessage m = ReadMessage(PosixDisk(), st_.Path("netout/" + msgs[0]));
  EXPECT_EQ(m.from, "Idle Bot");
  EXPECT_EQ(m.to, "SysOp");
  EXPECT_EQ(m.subject, "Warning!");
  EXPECT_EQ(m.origin, (FidoAddress{2, 5020, 1, 0}));
  EXPECT_EQ(m.destination, (FidoAddress{2, 5020, 2, 0}));
  // Only the text made from the template is compared. Control lines starting with byte 1, the tear
  // line and the origin line are dropped. Reading l[0] is fine for an empty line, since a
  // std::string yields a null character there.
  std::vector<std::string> body;
  for (const std::string& l : m.lines)
    if (l[0] != '\x01' && l.rfind("---", 0) != 0 && l.rfind(" * Origin", 0) != 0) body.push_back(l);
  // The greeting still says Active and the closing line says Passive, so the status changes
  // between the two. The file column is 13 characters wide: NEWS.ZIP is padded, while
  // ../AREA/KEEP.ZIP is cut after the dot.
  EXPECT_EQ(body,
            (std::vector<std::string>{
                "Hello 2:5020/2, your box is idle (Active).", "2:5020/9      NEWS.ZIP      NEWS",
                "2:5020/9      GONE.ZIP      NEWS", "2:5020/9      ../AREA/KEEP. NEWS",
                "2:5020/9      LINKED.ZIP    NEWS", "Now Passive."}));
}

TEST_F(OldCheckTest, BsoLinksLoseOldTicsFromTheirFlowFiles) {
  st_.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st_.Path("area") +
                             "\"\n  Group \"A\"\n  Link 2:5020/5\n}\n");
  const std::string bso = "  OutboundMode BSO\n  BSOFlavour Normal\n";
  // Only 2:5020/5 has a day count. 2:5020/7 is there to have files still waiting for it, in its
  // flow file and in the delivery queue, which must protect those files from the other link's
  // cleaning.
  Configure(LinkBlock("2:5020/5", bso + "  OldCheckDays 7\n  OldCheckSetPassive Yes\n") +
                LinkBlock("2:5020/7", bso),
            "BinkStyle New\nBINKTICOUTBOUNDDIR \"" + st_.Path("tics") +
                "\"\nBINKFILEOUTBOUNDDIR \"" + st_.Path("files") + "\"\n");
  const std::string files = st_.Path("files/"), tics = st_.Path("tics/"), out = st_.Path("out/");
  for (const char* f : {"files/a.zip", "files/b.zip", "files/d.zip", "files/e.zip", "area/c.zip"})
    Put(f, "data", 30 * kDay);
  Put("tics/QX0000E1.TIC", Tic("e.zip"), 8 * kDay);
  {
    // A delivery of e.zip that the last toss could not make to another link.
    DeliveryQueue queue(PosixDisk(), st_.Path("quvix.que"));
    // No flow file of 2:5020/7 names e.zip, so this queue entry is the one thing that keeps it.
    // The surrounding block ends the queue object before the program is run on the same quvix.que.
    QueuedDelivery entry;
    entry.address = "2:5020/7";
    entry.name = "e.zip";
    entry.source = files + "e.zip";
    entry.tic = Tic("e.zip");
    ASSERT_TRUE(queue.Add(&entry).ok());
  }
  Put("tics/QX0000A1.TIC", Tic("a.zip"), 8 * kDay);
  Put("tics/QX0000B1.TIC", Tic("B.ZIP"), 8 * kDay);
  // This TIC lies in the general outbound directory instead of the TIC directory and is still
  // cleaned. Its file lies in an area directory, so only its line in the flow file may go, not the
  // file.
  Put("out/QX0000C1.TIC", Tic("c.zip"), 8 * kDay);
  Put("tics/QX0000D1.TIC", Tic("d.zip"), 6 * kDay);
  Put("tics/QX0000A2.TIC", Tic("a.zip"), 8 * kDay);
  // Old enough to go, but outside the outbound directories: both the file and the flow line naming
  // it must stay.
  Put("elsewhere/old.tic", Tic("a.zip"), 8 * kDay);
  // These lines must come through byte for byte and in this order: a mail packet, a TIC from a
  // foreign directory, and a data file with its 6 day old TIC.
  const std::string kept_lines = "#" + out + "mail.su0\r\n^" + st_.Path("elsewhere/old.tic") +
                                 "\r\n" + files + "d.zip\r\n^" + tics + "QX0000D1.TIC\r\n";
  // The name is the net and node in hexadecimal: 5020 is 139c and node 5 is 0005. Each data file's
  // line stands right before the line of the TIC that names it.
  st_.Write("out/139c0005.flo",
            files + "e.zip\r\n^" + tics + "QX0000E1.TIC\r\n" + files + "a.zip\r\n^" + tics +
                "QX0000A1.TIC\r\n" + files + "b.zip\r\n^" + tics + "QX0000B1.TIC\r\n" +
                st_.Path("area/c.zip") + "\r\n^" + out + "QX0000C1.TIC\r\n" + kept_lines);
  // The other link still waits for a.zip; its flow file is not this link's to clean.
  const std::string other = files + "a.zip\r\n^" + tics + "QX0000A2.TIC\r\n";
  st_.Write("out/139c0007.flo", other);

  auto r = st_.Run({"OLDCHECK"});
  EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
  // Lines go even where files stay: a.zip, c.zip and e.zip are kept on the disk, yet this link's
  // flow file no longer names them.
  EXPECT_EQ(st_.Read("out/139c0005.flo"), kept_lines) << Log();
  EXPECT_EQ(st_.Read("out/139c0007.flo"), other);
  // Of the four files only b.zip is deleted. a.zip is named in the other link's flow file, e.zip
  // is in the delivery queue, and d.zip belongs to a young TIC.
  EXPECT_EQ(st_.List("files"), (std::vector<std::string>{"a.zip", "d.zip", "e.zip"}));
  EXPECT_EQ(st_.List("tics"), (std::vector<std::string>{"QX0000A2.TIC", "QX0000D1.TIC"}));
  EXPECT_EQ(st_.List("area"), std::vector<std::string>{"c.zip"});
  EXPECT_TRUE(st_.Exists("elsewhere/old.tic"));
  // Just the two flow files remain, so the run has also removed any busy file it made for the
  // node.
  EXPECT_EQ(st_.List("out"), (std::vector<std::string>{"139c0005.flo", "139c0007.flo"}));
  for (const char* line :
       {"*  Outbound: BSO", "F  Tic ( QX0000A1.TIC ) unlinked",
        "F  File ( A.ZIP ) kept: still queued", "F  File ( E.ZIP ) kept: still queued",
        "F  Tic ( QX0000B1.TIC ) unlinked", "F  File ( B.ZIP ) unlinked",
        "F  Tic ( QX0000C1.TIC ) unlinked", "F  File ( C.ZIP ) kept: not a copy of the outbound",
        "*  setting passive mode"})
    EXPECT_TRUE(Logged(" QUVX " + std::string(line + 2) + "\n")) << line << "\n" << Log();
  EXPECT_NE(st_.Read("links.ctl").find("  Status Passive\r\n"), std::string::npos);
}

// These tests call the check inside the test process, so they can put in their own disk and clock
// and read the counter in the IdleLinkCheck afterwards.
class OldCheckDirectTest : public testing::RunFixture {};

TEST_F(OldCheckDirectTest, ABusyNodeKeepsItsFlowFiles) {
  config_.main.BINKOUTBOUNDDIR = station_.Path("out/");
  config_.main.BINKTICOUTBOUNDDIR = station_.Path("tics/");
  // The last line has no line end. Even that small difference has to survive, as the flow file is
  // compared whole below.
  const std::string flow = station_.Path("tics/x.zip") + "\r\n^" + station_.Path("tics/QX1.TIC");
  station_.Write("out/139c0005.flo", flow);
  station_.Write("out/139c0005.bsy", "");  // a mailer in session with the node
  station_.Write("tics/QX1.TIC", "Area NEWS\r\nFile x.zip\r\n");
  station_.SetMtime("tics/QX1.TIC", std::time(nullptr) - 30 * kDay);
  clock_.jump_millis = 20000;  // the wait for the busy file runs out at once
  LinkRecord link;
  link.Link = "2:5020/5";
  LineList warning(10);
  // The limit is 7 days and the TIC is 30 days old, so nothing but the busy file stands between it
  // and deletion.
  IdleLinkCheck check{link, 7, warning, station_.dir(), std::time(nullptr), 0, ""};
  CheckBsoLink(ctx_, check);
  EXPECT_EQ(station_.Read("out/139c0005.flo"), flow);
  EXPECT_TRUE(station_.Exists("tics/QX1.TIC"));
  EXPECT_TRUE(station_.Exists("out/139c0005.bsy"));
  EXPECT_NE(LogText().find("!  flow files of ( " + station_.Path("out/139c0005") +
                           " ) left alone: the node is busy\n"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(check.deleted, 0);
}

TEST_F(OldCheckDirectTest, DeletesThatFailAreReportedNeverAsUnlinked) {
  config_.main.BOXOUTBOUNDDIR = station_.Path("boxes/");
  const std::string box = "boxes/024SS002.00/";
  for (const char* tic : {"QX1.TIC", "QX2.TIC"}) {
    station_.Write(box + tic,
                   std::string("Area NEWS\r\nFile ") + (tic[2] == '1' ? "a" : "b") + ".zip\r\n");
    station_.SetMtime(box + tic, std::time(nullptr) - 30 * kDay);
  }
  station_.Write(box + "a.zip", "data");
  station_.Write(box + "b.zip", "data");
  // The wrapped disk refuses to delete this one TIC, and the check then has to carry on with
  // QX2.TIC. A new Platform and Context are needed so that the calls go through it.
  testing::RefusingDisk disk(ctx_.disk, "/QX1.TIC");
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  LinkRecord link;
  link.Link = "2:5020/2";
  link.OutboundMode = OutboundModeType::kBox;
  LineList warning(10);
  IdleLinkCheck check{link, 7, warning, station_.dir(), std::time(nullptr), 0, ""};
  CheckFileBox(ctx, check, BoxFlavourType::kDirect, false);
  // A TIC that stays keeps its file: the link may still fetch both.
  EXPECT_EQ(station_.List(box), (std::vector<std::string>{"QX1.TIC", "a.zip"}));
  EXPECT_NE(LogText().find("!  Tic ( QX1.TIC ) can't be unlinked: delete (" +
                           station_.Path(box + "QX1.TIC") + "): Operation not permitted\n"),
            std::string::npos)
      << LogText();
  // This has to be checked before the second pass below, which does delete QX1.TIC and adds to the
  // same log.
  EXPECT_EQ(LogText().find("Tic ( QX1.TIC ) unlinked"), std::string::npos);
  EXPECT_NE(LogText().find("F  File ( B.ZIP ) unlinked\n"), std::string::npos);
  EXPECT_EQ(check.deleted, 1);

  // The second pass starts from what the first one left, QX1.TIC and a.zip. Now the TIC can go and
  // its file can't, so the file alone remains.
  testing::RefusingDisk file_disk(ctx_.disk, "/a.zip");
  Platform file_platform{file_disk, clock_, console_};
  Context file_ctx(file_platform, log_, config_);
  IdleLinkCheck again{link, 7, warning, station_.dir(), std::time(nullptr), 0, ""};
  CheckFileBox(file_ctx, again, BoxFlavourType::kDirect, false);
  EXPECT_NE(LogText().find("!  File ( A.ZIP ) can't be unlinked: delete ("), std::string::npos);
  EXPECT_EQ(LogText().find("File ( A.ZIP ) unlinked"), std::string::npos);
  EXPECT_EQ(station_.List(box), std::vector<std::string>{"a.zip"});
}

// Old TICs are deleted a group at a time: every line still stands in the listing's order with
// each outcome beside its own TIC, across groups, with a TIC that stays, a file already gone
// and a File that names no plain file among them.
TEST_F(OldCheckDirectTest, LinesFollowTheListingAcrossDeleteGroups) {
  config_.main.BOXOUTBOUNDDIR = station_.Path("boxes/");
  const std::string box = "boxes/024SS002.00/";
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    // The numbers are padded to four digits so that a listing sorted by name runs in the order of
    // i; without the zeros, 10 would come before 2.
    const std::string tic = StringPrintf("QX%04d.TIC", i), file = StringPrintf("f%04d.zip", i);
    station_.Write(box + tic, "Area NEWS\r\nFile " + (i == 250 ? "../x" : file) + "\r\n");
    station_.SetMtime(box + tic, std::time(nullptr) - 30 * kDay);
    // Number 140 has no file in the box, yet its expected lines are the same as for a normal pair.
    if (i != 140) station_.Write(box + file, "data");
    // The TIC that can't be deleted gets a single line: its file is not tried, so no File line
    // follows.
    if (i == 200) {
      expected += "!  Tic ( " + tic + " ) can't be unlinked: delete (" + station_.Path(box + tic) +
                  "): Operation not permitted\n";
      continue;
    }
    expected += "F  Tic ( " + tic + " ) unlinked\n";
    if (i == 250) {
      expected += "!  Tic ( " + tic + " ) names no plain file ( ../x ), no file deleted\n";
    } else {
      expected += "F  File ( " + ToUpperAscii(file) + " ) unlinked\n";
    }
  }
  testing::RefusingDisk disk(ctx_.disk, "/QX0200.TIC");
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  LinkRecord link;
  link.Link = "2:5020/2";
  link.OutboundMode = OutboundModeType::kBox;
  LineList warning(10);
  IdleLinkCheck check{link, 7, warning, station_.dir(), std::time(nullptr), 0, ""};
  CheckFileBox(ctx, check, BoxFlavourType::kDirect, false);
  const std::string log = LogText();
  const std::string head = "*  FileBoxName: 024SS002.00\n";
  ASSERT_NE(log.find(head), std::string::npos) << log;
  // Everything after the box name is compared as one string, so an extra, missing or displaced
  // line fails the test.
  EXPECT_EQ(log.substr(log.find(head) + head.size()), expected);
  // f0200.zip stays because its TIC stayed, and f0250.zip because its TIC named ../x instead.
  EXPECT_EQ(station_.List(box), (std::vector<std::string>{"QX0200.TIC", "f0200.zip", "f0250.zip"}));
  // The counter counts TICs, not files: 300 less the refused one, with number 250 included
  // although no file was deleted for it.
  EXPECT_EQ(check.deleted, 299);
}

// Killed at each of its changes in turn, the check leaves a record that the next run finishes:
// the old TICs and their files go (none left in a flow file or beside it), the link is saved
// passive and warned at least once (twice only when the kill fell between the warning and the
// record's removal), and nothing young is touched.
TEST_F(OldCheckDirectTest, AKilledCheckIsFinishedByTheNextRun) {
  testing::DyingDisk disk(PosixDisk(), 0);
  clock_.jump_millis = 20000;  // a wait for a busy file runs out at once
  Platform platform{disk, clock_, console_};
  // config_ is changed after this line, and again in every round, and the test relies on ctx
  // seeing those changes.
  Context ctx(platform, log_, config_);
  const std::string box = "boxes/024SS002.00/";
  config_.main.BOXOUTBOUNDDIR = station_.Path("boxes/");
  config_.main.BINKOUTBOUNDDIR = station_.Path("out/");
  config_.main.BINKTICOUTBOUNDDIR = station_.Path("tics/");
  config_.main.NETMAILOUT = station_.Path("netout/");
  config_.main.TEMPLATEDIR = station_.Path("tpl/");
  station_.Write("tpl/idle.tpl", "Idle @LINK\n<begin>\n@A @@@@@@@@@@@@F\n<end>\nNow @STATUS.\n");
  station_.MakeDir("netout");
  auto make_link = [](const std::string& address, OutboundModeType mode) {
    LinkRecord link;
    link.Link = address;
    link.Aka = "2:5020/1";
    link.Password = "pw";
    link.Group = {"A"};
    link.OutboundMode = mode;
    link.BSOFlavour = BsoFlavourType::kNormal;
    return link;
  };
  // Only the box link asks for passive mode and a warning. That is why Status Passive has to stand
  // in the first block of links.ctl and why all warnings found come from this one link.
  LinkRecord boxed = make_link("2:5020/2", OutboundModeType::kBox);
  boxed.OldCheckDays = 7;
  boxed.OldCheckSetPassive = true;
  boxed.OldCheckSendMessage = true;
  boxed.OldCheckTemplate = station_.Path("tpl/idle.tpl");
  LinkRecord bso = make_link("2:5020/5", OutboundModeType::kBso);
  bso.OldCheckDays = 7;
  const std::vector<LinkRecord> links = {boxed, bso};
  const int64_t old = std::time(nullptr) - 30 * kDay;
  // Puts the station back to the same start for every round, since each one deletes files and
  // changes both the links in memory and links.ctl. The record oldcheck.qvx is not removed here;
  // the previous round has already checked that it is gone.
  auto lay_out = [&] {
    std::filesystem::remove_all(station_.Path("boxes"));
    std::filesystem::remove_all(station_.Path("out"));
    std::filesystem::remove_all(station_.Path("tics"));
    std::filesystem::remove_all(station_.Path("netout"));
    station_.MakeDir("netout");
    config_.links = links;
    station_.Write("links.ctl", FormatLinks(config_));
    for (const char* f : {"a", "b", "c", "young"}) {
      station_.Write(box + "QX" + f + ".TIC", std::string("Area NEWS\r\nFile ") + f + ".zip\r\n");
      station_.Write(box + f + ".zip", "data");
      station_.SetMtime(box + "QX" + f + ".TIC",
                        std::string(f) == "young" ? std::time(nullptr) : old);
      station_.Write(std::string("tics/QX") + f + ".TIC",
                     std::string("Area NEWS\r\nFile ") + f + ".zip\r\n");
      station_.SetMtime(std::string("tics/QX") + f + ".TIC",
                        std::string(f) == "young" ? std::time(nullptr) : old);
    }
    std::string flow;
    for (const char* f : {"a", "b", "c", "young"})
      flow += "^" + station_.Path(std::string("tics/QX") + f + ".TIC") + "\r\n";
    station_.Write("out/139c0005.flo", flow);
  };
  // A real next run would know only what is on the disk, so the links the killed run may have
  // changed in memory are dropped and read again from links.ctl.
  auto reload_links = [&] {
    config_.links.clear();
    ReadLinkFile(ctx, station_.Path("links.ctl"));
    for (LinkRecord& l : config_.links)
      if (l.OldCheckTemplate) l.OldCheckTemplate = station_.Path("tpl/idle.tpl");
  };
  bool finished = false;
  // Each round kills the check one change later than the last, until a run gets through alive.
  // That last round is checked as well: a second OldCheck after a complete one must not send
  // another warning or touch anything young. The bound of 200 stops the loop if no run ever
  // completes.
  for (int n = 1; n < 200 && !finished; ++n) {
    SCOPED_TRACE("killed at change " + std::to_string(n));
    lay_out();
    disk.DieAt(n);
    OldCheck(ctx);
    // The outcome is read before DieAt(0), which lets the disk work normally for the finishing
    // run.
    finished = !disk.died();
    disk.DieAt(0);
    // Whatever the moment, a TIC the flow file no longer names is gone or recorded.
    const std::string flow = station_.Read("out/139c0005.flo");
    const bool recorded = station_.Exists("oldcheck.qvx");
    for (const char* f : {"a", "b", "c"}) {
      const std::string tic = station_.Path(std::string("tics/QX") + f + ".TIC");
      const bool named = flow.find(tic) != std::string::npos;
      EXPECT_TRUE(named || recorded || !station_.Exists(std::string("tics/QX") + f + ".TIC")) << f;
    }
    // A busy file the kill left names this very process, which a real next run would find
    // gone; here it is cleared by hand.
    for (const std::string& n : station_.List("out"))
      if (n.find(".bsy") != std::string::npos) std::filesystem::remove(station_.Path("out/" + n));
    reload_links();
    OldCheck(ctx);

    EXPECT_EQ(station_.List(box), (std::vector<std::string>{"QXyoung.TIC", "young.zip"}));
    EXPECT_EQ(station_.List("tics"), std::vector<std::string>{"QXyoung.TIC"});
    EXPECT_EQ(station_.Read("out/139c0005.flo"), "^" + station_.Path("tics/QXyoung.TIC") + "\r\n");
    EXPECT_FALSE(station_.Exists("oldcheck.qvx"));
    const std::string saved = station_.Read("links.ctl");
    EXPECT_NE(saved.find("  Status Passive\r\n"), std::string::npos);
    EXPECT_LT(saved.find("  Status Passive\r\n"), saved.find("Link 2:5020/5"));
    // (A draft the "killed" run left stays: in this test it is the same process.)
    const std::vector<std::string> warnings = PosixDisk().List(station_.Path("netout/"), "*.msg");
    EXPECT_GE(warnings.size(), 1u);
    EXPECT_LE(warnings.size(), 2u);
    for (const std::string& w : warnings) {
      const NetmailMessage m = ReadMessage(PosixDisk(), station_.Path("netout/" + w));
      ASSERT_FALSE(m.lines.empty()) << w;
      // The origin line stands last, so finding it there shows the message was written to its end
      // and not cut by the kill.
      EXPECT_EQ(m.lines.back(), " * Origin:  (2:5020/1)") << w;
      EXPECT_NE(std::find(m.lines.begin(), m.lines.end(), "Now Passive."), m.lines.end()) << w;
    }
    // Stops at the first round that fails and prints the log, which gathers the lines of all
    // rounds so far.
    if (HasFailure()) {
      std::printf("%s\n", LogText().c_str());
      break;
    }
  }
  // Fails if the loop ended before a run survived, as then some moments for a kill were not tried.
  EXPECT_TRUE(finished);
}

TEST(RecordedCheckTest, RoundTripAndCutRecords) {
  RecordedCheck rec;
  rec.link = "2:5020/2";
  rec.bso = true;
  rec.set_passive = true;
  // The values hold what a format of lines and words would trip over: spaces, percent signs, an
  // empty path and a newline inside a name. The warning lines add line ends, an empty line and a
  // control character.
  rec.tics = {{"/out/QX1.TIC", "/files/a b%.zip", "a b%.zip"}, {"/out/QX2.TIC", "", "x\ny"}};
  rec.warning = {"Hello\r\n", "", "100% \x01idle\r\n"};
  const std::string text = FormatRecordedCheck(rec);
  EXPECT_EQ(ParseRecordedCheck(text), rec);
  // Every cut of the text is refused, and so is a record without a link.
  for (size_t n = 0; n < text.size(); ++n)
    EXPECT_FALSE(ParseRecordedCheck(std::string_view(text).substr(0, n))) << n;
  EXPECT_FALSE(ParseRecordedCheck("Outbound Box\nEnd\n"));
  // The value stops after a percent sign and one character. It has to be refused although the link
  // and the closing line are there.
  EXPECT_FALSE(ParseRecordedCheck("Link 1:2/3\nTic %4\nEnd\n"));
}

// The record of a box of many old TICs is read back whole, however large, and one cut short on
// the disk is none.
TEST(RecordedCheckTest, LargeRecordsAreReadBackFromTheDisk) {
  Station st;
  RecordedCheck rec;
  rec.link = "2:5020/2";
  const std::string box = st.Path("boxes/a-long-directory-name-as-stations-have-them/024SS002.00/");
  for (int i = 0; i < 80000; ++i) {
    const std::string n = std::to_string(i);
    rec.tics.push_back({box + "QX" + n + ".TIC", box + "file" + n + ".zip", "file" + n + ".zip"});
  }
  rec.warning = {"Hello", "Now Passive."};
  const std::string path = st.Path("oldcheck.qvx");
  ASSERT_TRUE(WriteRecordedCheck(PosixDisk(), path, rec).ok());
  // Makes sure the record really is over 16 MiB, or 16777216 bytes. With 80000 entries that takes
  // about 210 bytes each, which is why the box path is so long.
  ASSERT_GT(st.Read("oldcheck.qvx").size(), size_t{16} << 20);
  EXPECT_EQ(ReadRecordedCheck(PosixDisk(), path), rec);
  // Cuts just the last byte off the file, which is enough for the whole record to be refused.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(st.Read("oldcheck.qvx").size() - 1)), 0);
  EXPECT_FALSE(ReadRecordedCheck(PosixDisk(), path));
}

}  // namespace
}  // namespace quvix
