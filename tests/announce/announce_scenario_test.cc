// Announcements after a real toss: the report text, the netmail message and the echomail packet
// that the sysop's users see, built from what the TICs and the area file said.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/packet_parse.h"
#include "tests/support/station.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

// The version text expected word for word in the PID line and tear line of both messages, so a
// change to the program's own string must be repeated here.
constexpr char kVersion[] = "1.04.1052.a (kernel-w32/tovo)";

// A 16-bit little-endian word of a file.
unsigned Word(const std::string& data, size_t at) { return PktWord(data, at); }

// A fixed-width header field up to its first NUL. With no NUL, `find` gives npos and the full
// width comes back. `at` must not exceed the data size, or `substr` throws.
std::string Field(const std::string& data, size_t at, size_t width) {
  std::string f = data.substr(at, width);
  return f.substr(0, f.find('\0'));
}

// Each test calls Configure first, then drops TICs with Put and runs Toss, and reads the reports
// back from the station. Reports and areas persist between tosses of one test, so a second Toss
// shows what is appended and what stays as it was.
class AnnounceScenario : public ::testing::Test {
 protected:
  // Areas NEWS (group A) and SOFT (group B) fed by 2:5020/2, which may create areas under
  // auto/; the templates under tpl/; further QUVIX.CTL lines after them.
  void Configure(const std::string& extra) {
    // Column widths come from the length of each macro: ten @ and F make 11, five @ and S make 6,
    // 21 @ and D make 22. The lines starting with ; and // do not reach the report. @FNUMB and
    // @FSIZE count the whole run, @NUMB and @SIZE one area.
    st.Write("tpl/files.tpl",
             "; one section per area\n"
             "== @AREA: @DESC (run: @FNUMB files, @FSIZE bytes)\n"
             "<begin>\n"
             "@@@@@@@@@@F @@@@@S @@@@@@@@@@@@@@@@@@@@@D\n"
             "// the second body line of each file\n"
             "           from @L, origin @O\n"
             "<end>\n"
             "-- @NUMB files, @SIZE bytes in @AREA\n");
    // The line between the begin and end marks is printed once per created area, the text around
    // it once per report.
    st.Write("tpl/fecho.tpl",
             "New file echoes at @STATION:\n<begin>\n@A: @D (from @F)\n<end>\n"
             "That is all.\n");
    // AutoCreate lets a TIC for an unknown area create it under auto/, which the new-echo test
    // relies on. The password must match the one TicSpec sends by default.
    st.Write(
        "links.ctl",
        "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Group \"B\"\n  Password \"secret\"\n"
        "  AutoCreate Yes\n  AutoCreateGroup \"A\"\n  Path \"" +
            st.Path("auto") + "\"\n}\n");
    st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st.Path("area/news") +
                              "\"\n  Group \"A\"\n  Description \"Weekly news\"\n"
                              "  Link 2:5020/2\n}\n"
                              "FileArea \"SOFT\"\n{\n  Path \"" +
                              st.Path("area/soft") +
                              "\"\n  Group \"B\"\n  Description \"Software\"\n"
                              "  Link 2:5020/2\n}\n");
    st.WriteBasicConfig("STATION \"Lakeside\"\nBOXOUTBOUNDDIR \"" + st.Path("boxes/") +
                        "\"\nTEMPLATEDIR \"" + st.Path("tpl/") +
                        "\"\nFILESTEMPLATE \"files.tpl\"\nFECHOTEMPLATE \"fecho.tpl\"\n" + extra);
    st.MakeDir("in");
  }

  void Put(const std::string& tic, const TicSpec& s) {
    st.Write("in/" + tic, TicText(s));
    st.Write("in/" + s.file, s.data);
  }

  // A zip archive holding file_id.diz with the given text.
  std::string ZipWithDiz(const std::string& diz) {
    // The archive is built in make/, outside the inbound, and handed back as bytes for Put. This
    // needs a `zip` command on the machine.
    st.Write("make/file_id.diz", diz);
    std::string cmd = "cd '" + st.Path("make") + "' && zip -q -X diz.zip file_id.diz";
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return st.Read("make/diz.zip");
  }

  void Toss() {
    RunResult r = st.Run({"TOSS"});
    // A failure here leaves this helper but not the calling test, which carries on with its next
    // statement.
    ASSERT_EQ(r.exit_code, 0) << r.out << st.Read("quvix.log");
  }

  Station st;
};

// Four announcers share one toss: two text files, a netmail message and a packet. The lower-case
// POSTGROUP "b" picks group B, so soft.txt gets the SOFT section alone.
TEST_F(AnnounceScenario, EachKindCarriesTheReportOfTheToss) {
  Configure("ANNOUNCE Text\n{\n  ANNOUNCETYPE NEWFILES\n  TEXTFILENAME \"" +
            st.Path("reports/newfiles.txt") +
            "\"\n}\n"
            "ANNOUNCE Text\n{\n  ANNOUNCETYPE NEWFILES\n  POSTGROUP \"b\"\n  TEXTFILENAME \"" +
            st.Path("reports/soft.txt") +
            "\"\n}\n"
            "ANNOUNCE NetMail\n{\n  ANNOUNCETYPE NEWFILES\n  FROMADDRESS 2:5020/1\n"
            "  TOADDRESS 2:5020/1.1\n  TONAME \"Sysop Lake\"\n  SUBJ \"Files of the day\"\n"
            "  ORIGIN \"@STATION file echoes\"\n  NETMAILPATH \"" +
            st.Path("netmail") +
            "\"\n}\n"
            "ANNOUNCE Pkt\n{\n  ANNOUNCETYPE NEWFILES\n  FROMADDRESS 2:5020/1.1\n"
            "  TOADDRESS 2:5020/1\n  PKTPATH \"" +
            st.Path("pkt") +
            "\"\n  PKTPASSWORD \"pw\"\n  PKTAREA \"newfiles\"\n  SUBJ \"Files of the day\"\n"
            "  ORIGIN \"@STATION file echoes\"\n}\n");
  // The old text must survive in front of the new report, which shows that a text announcement
  // appends.
  st.Write("reports/newfiles.txt", "earlier report\r");
  st.MakeDir("netmail");
  st.MakeDir("pkt");

  // A toss that files nothing announces nothing.
  Put("A0.TIC", TicSpec().File("refused.zip").Pw("wrong"));
  // The wrong password keeps refused.zip out of its area. It is also missing from the next toss's
  // totals, which count three files.
  Toss();
  EXPECT_EQ(st.Read("reports/newfiles.txt"), "earlier report\r");
  EXPECT_FALSE(st.Exists("reports/soft.txt"));
  EXPECT_TRUE(st.List("netmail").empty());
  EXPECT_TRUE(st.List("pkt").empty());

  // The archive's file_id.diz wins over the TIC's Desc, LDesc lines over Desc.
  const std::string zip = ZipWithDiz("Weekly news\r\nfrom the editors\r\n");
  // With no Area call the TIC goes to NEWS, as does tools.arj below; game.txt names SOFT. That
  // gives two files in one section and one in the other.
  Put("A1.TIC", TicSpec().File("news.zip").Data(zip));
  Put("A2.TIC", TicSpec()
                    .File("tools.arj")
                    .Data("tool data")
                    .Extra(Crlf({"LDesc Tools, part one", "LDesc and part two"})));
  Put("A3.TIC", TicSpec().Area("SOFT").File("game.txt").Data("a game"));
  Toss();
  ASSERT_TRUE(st.Exists("area/soft/game.txt")) << st.Read("quvix.log");

  // The body line's fields: file 11 wide, size 6 wide on the right, description 22 wide; the
  // further description lines keep the columns of the first.
  auto body = [](const std::string& file, const std::string& size, const std::string& desc) {
    // The values must fit their columns, since the unsigned subtraction would wrap for a longer
    // one. "news.zip" has 8 characters and gets 3 spaces before the separating one.
    return file + std::string(11 - file.size(), ' ') + " " + std::string(6 - size.size(), ' ') +
           size + " " + desc + std::string(22 - desc.size(), ' ') + "\r";
  };
  auto more = [](const std::string& desc) {
    // 19 is where the description column starts: 11 for the file, a space, 6 for the size, a
    // space.
    return std::string(19, ' ') + desc + std::string(22 - desc.size(), ' ') + "\r";
  };
  const std::string from = "           from 2:5020/2, origin 2:5020/9\r";
  // The zip's size is measured, not fixed, as it depends on the tool; "tool data" adds 9 bytes and
  // "a game" 6.
  const std::string run_bytes = std::to_string(zip.size() + 9 + 6);
  // Serves both as the whole of soft.txt and as the tail of the full report. The run totals in its
  // heading still cover all three files, although the section lists one.
  const std::string soft = "== SOFT: Software (run: 3 files, " + run_bytes + " bytes)\r" +
                           body("game.txt", "6", "a file") + from + "-- 1 files, 6 bytes in SOFT\r";
  // The template's LF line ends come out as bare CR in every kind of announcement.
  const std::string report =
      "== NEWS: Weekly news (run: 3 files, " + run_bytes + " bytes)\r" +
      body("news.zip", std::to_string(zip.size()), "Weekly news") + more("from the editors") +
      from + body("tools.arj", "9", "Tools, part one") + more("and part two") + from +
      "-- 2 files, " + std::to_string(zip.size() + 9) + " bytes in NEWS\r" + soft;
  EXPECT_EQ(st.Read("reports/newfiles.txt"), "earlier report\r" + report);
  EXPECT_EQ(st.Read("reports/soft.txt"), soft);

  // The netmail message: header fields, kludges, the report, tear line and origin, no more.
  ASSERT_EQ(st.List("netmail"), (std::vector<std::string>{"2.msg"}));
  const std::string msg = st.Read("netmail/2.msg");
  // The text starts at offset 190, so this guards the fixed offsets read below.
  ASSERT_GT(msg.size(), 190u);
  EXPECT_EQ(Field(msg, 0, 36), "Quvix Tic");
  EXPECT_EQ(Field(msg, 36, 36), "Sysop Lake");
  EXPECT_EQ(Field(msg, 72, 72), "Files of the day");
  EXPECT_EQ(Word(msg, 166), 1u);      // destination node
  EXPECT_EQ(Word(msg, 180), 1u);      // destination point
  // 0x185 is 0x001 + 0x004 + 0x080 + 0x100, in the order named.
  EXPECT_EQ(Word(msg, 186), 0x185u);  // private, received, kill/sent, local
  const std::string text = msg.substr(190);
  // The serial after these 17 characters varies from run to run, so just the prefix is compared,
  // and the exact comparison starts after the first CR.
  ASSERT_EQ(text.compare(0, 17, "\x01MSGID: 2:5020/1 "), 0) << text;
  const size_t kludges = text.find('\r') + 1;
  // TOPT carries the point of 2:5020/1.1, while INTL names both addresses without points. The
  // comparison runs to the end of the file, so trailing bytes would fail it.
  EXPECT_EQ(text.substr(kludges), std::string("\x01TOPT 1\r\x01INTL 2:5020/1 2:5020/1\r") +
                                      "\x01PID Quvix Tic " + kVersion + "\r" + report +
                                      "\r--- Quvix Tic " + kVersion +
                                      "\r * Origin: Lakeside file echoes (2:5020/1)");

  // The packet: one message in the echo area, with the same report.
  std::vector<std::string> packets = st.List("pkt");
  // Fatal, because `packets[0]` is read next.
  ASSERT_EQ(packets.size(), 1u);
  ParsedPacket pkt = ParsePacket(st.Read("pkt/" + packets[0]));
  EXPECT_TRUE(pkt.terminated);
  // The explicit length 8 keeps the NUL padding, which the constructor would otherwise cut off at
  // the first NUL.
  EXPECT_EQ(pkt.header.substr(26, 8), std::string("pw\0\0\0\0\0\0", 8));
  ASSERT_EQ(pkt.messages.size(), 1u);
  const PackedMessage& m = pkt.messages[0];
  EXPECT_EQ(m.from, "Quvix Tic");
  // This announcer sets no TONAME, so the default name appears.
  EXPECT_EQ(m.to, "SysOp");
  EXPECT_EQ(m.subject, "Files of the day");
  // The packet's name begins with a hex number, and `strtoul` stops at the first character that is
  // not a hex digit. The message serial is one higher: a name starting 0000001f expects 00000020.
  const unsigned long serial = std::strtoul(packets[0].c_str(), nullptr, 16);
  char msgid[64];
  std::snprintf(msgid, sizeof msgid, "\x01MSGID: 2:5020/1.1 %08lx\r", serial + 1);
  // PKTAREA "newfiles" is written in upper case, and SEEN-BY and PATH leave out the point of
  // 2:5020/1.1. Two empty lines stand before the tear line here, against one in the netmail.
  EXPECT_EQ(m.text, "AREA:NEWFILES\r" + std::string(msgid) + "\x01PID: Quvix Tic " + kVersion +
                        "\r" + report + "\r\r--- Quvix Tic " + kVersion +
                        "\r * Origin: Lakeside file echoes (2:5020/1.1)\rSEEN-BY: 5020/1\r"
                        "\x01PATH: 5020/1\r");
}

TEST_F(AnnounceScenario, NewEchoReportListsTheAreasCreatedInTheRun) {
  // The first announcer names no ANNOUNCETYPE and writes both reports. The second is limited to
  // NEWFILES, so its TEXTFECHONAME must stay unused.
  Configure("ANNOUNCE Text\n{\n  TEXTFILENAME \"" + st.Path("newfiles.txt") +
            "\"\n  TEXTFECHONAME \"" + st.Path("newfecho.txt") +
            "\"\n}\n"
            "ANNOUNCE Text\n{\n  ANNOUNCETYPE NEWFILES\n  TEXTFILENAME \"" +
            st.Path("files-only.txt") + "\"\n  TEXTFECHONAME \"" + st.Path("not-this.txt") +
            "\"\n}\n");
  // FRESH and fresh must end up as one area, created once and listed once. The four files hold 1,
  // 2, 3 and 4 bytes, hence the run total of 10.
  Put("A1.TIC", TicSpec().Area("FRESH").File("one.zip").Data("1"));
  Put("A2.TIC", TicSpec().File("news.txt").Data("22"));
  Put("A3.TIC", TicSpec().Area("fresh").File("two.zip").Data("333"));
  Put("A4.TIC", TicSpec().Area("OTHER.NEW").File("three.zip").Data("4444"));
  Toss();
  ASSERT_TRUE(st.Exists("auto/OTHER.NEW/three.zip")) << st.Read("quvix.log");
  const std::string fecho =
      "New file echoes at Lakeside:\r"
      "FRESH: default area (from 2:5020/2)\r"
      "OTHER.NEW: default area (from 2:5020/2)\r"
      "That is all.\r";
  EXPECT_EQ(st.Read("newfecho.txt"), fecho);
  EXPECT_FALSE(st.Exists("not-this.txt"));
  const std::string files = st.Read("newfiles.txt");
  // Neither announcer restricts the groups, so both new-files reports must be identical.
  EXPECT_EQ(st.Read("files-only.txt"), files);
  for (const char* piece : {"== FRESH: default area (run: 4 files, 10 bytes)\r", "one.zip",
                            "two.zip", "-- 1 files, 2 bytes in NEWS\r", "three.zip"})
    EXPECT_NE(files.find(piece), std::string::npos) << piece << "\n" << files;

  // A later toss that creates no area adds to the new-files report only.
  Put("A5.TIC", TicSpec().File("later.zip").Data("5"));
  Toss();
  EXPECT_EQ(st.Read("newfecho.txt"), fecho);
  // The search starts at the old report's length, so a match can come only from what the second
  // toss appended.
  EXPECT_NE(st.Read("newfiles.txt").find("later.zip", files.size()), std::string::npos);
}

}  // namespace
}  // namespace quvix::testing
