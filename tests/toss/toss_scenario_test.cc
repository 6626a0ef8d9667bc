// The toss run on a real station with the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

// The short box name of 2:5020/3 in base 32: 02 for the zone, 4SS for net 5020, 003 for the node
// and 00 for the point. The slash lets file names be appended directly.
constexpr char kBox[] = "boxes/024SS003.00/";

// Each test gets a station of its own through the base class; tests that need a second, untouched
// one declare another TossStation.
class TossTest : public ::testing::Test, public TossStation {};

// Replaces each "@/" by the directory of the given station. The slash is replaced too, so the
// directory has to bring its own: "@/bad" becomes that directory followed by bad.
std::string InStation(const TossStation& s, std::string text) {
  for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at)) {
    text.replace(at, 2, s.st.dir());
  }
  return text;
}

TEST_F(TossTest, EmptyInboundDoesNothing) {
  Configure("CREATEFLAGAFTERTOSS \"" + st.Path("tossed.flag") + "\"\nWORKFLAG \"" +
            st.Path("busy.flag") + "\"\n");
  Toss();
  EXPECT_TRUE(Logged(" no one of (*.TIC's) not found"));
  EXPECT_FALSE(Logged(" processed "));
  // The flag for a finished toss belongs to runs that had something to toss; the test after this
  // one expects it to exist.
  EXPECT_FALSE(st.Exists("tossed.flag"));
  EXPECT_FALSE(st.Exists("busy.flag"));
}

// Follows one TIC from 2:5020/2 through the whole toss: checked, filed in the area, sent to the
// other link and counted.
TEST_F(TossTest, FilesForwardsAndCounts) {
  Configure("CREATEFLAGAFTERTOSS \"" + st.Path("tossed.flag") + "\"\n");
  Put("A1.TIC", TicSpec());
  Toss();
  const std::string log = Log();
  EXPECT_EQ(st.Read("area/news/news.zip"), "news data");
  EXPECT_FALSE(st.Exists("in/news.zip"));
  EXPECT_FALSE(st.Exists("in/A1.TIC"));
  // The space after the last \x10 ends the escape; a hex digit directly behind it would be read as
  // part of the number.
  EXPECT_TRUE(Logged(" \x10\x10\x10 A1.TIC: (2:5020/2) <-> (" + CrcText("news data") + ")"));
  EXPECT_TRUE(Logged(" (A1.TIC)\n"));
  EXPECT_TRUE(Logged(" link (2:5020/2) found"));
  EXPECT_TRUE(Logged(" fileecho (NEWS) found"));
  EXPECT_TRUE(Logged(" file (news.zip) moved to (" + st.Path("area/news/news.zip") + ")"));
  EXPECT_TRUE(Logged(" processed 1 files ("));
  EXPECT_TRUE(Logged(" processed 1 tic ("));
  EXPECT_TRUE(st.Exists("tossed.flag"));

  // Sent to the box link, never back to the sender.
  EXPECT_TRUE(Logged(" sending file to link: 2:5020/3"));
  EXPECT_FALSE(Logged(" sending file to link: 2:5020/2"));
  // A flow file is named by net and node in hex: 5020 is 139c and node 2 is 0002. The log could be
  // silent and the file still queued, so the disk is checked as well.
  EXPECT_FALSE(st.Exists("out/139c0002.flo"));
  EXPECT_EQ(st.Read(std::string(kBox) + "news.zip"), "news data");
  // The toss picks the name of the TIC it writes, so the test lists the box instead of expecting a
  // fixed name.
  std::vector<std::string> tics = Tics(kBox);
  ASSERT_EQ(tics.size(), 1u);
  std::string tic = st.Read(kBox + tics[0]);
  // Pw is the password of the receiving link, not the one the file came with.
  EXPECT_NE(tic.find("To 2:5020/3\r\nArea NEWS\r\nFile news.zip\r\nPw other\r\n"),
            std::string::npos)
      << tic;
  EXPECT_NE(tic.find("Path 2:5020/9 1 x\r\nPath 2:5020/1 "), std::string::npos) << tic;
  EXPECT_TRUE(Tics("in").empty());
}

// The permission bits of a file, 0 when it is missing.
unsigned BitsOf(const std::string& path) {
  struct stat s;
  // The mask drops the file type from st_mode, so a regular file of mode 0100640 compares equal to
  // 0640.
  return ::stat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 0;
}

// Every TIC written carries a password: under umask 022 it is still unreadable by others, in a
// box and in the BSO outbound, taken over from the received TIC or fresh. What holds no
// password (the flow file) keeps the umask.
TEST_F(TossTest, WrittenTicsAreNotWorldReadable) {
  // The umask belongs to the process and is inherited by the binary the toss runs in. It is put
  // back right after the run so that later tests do not see it.
  const mode_t saved = ::umask(022);
  Configure("",
            std::string(kLinks) +
                "Link 2:5020/4\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"p4\"\n"
                "  OutboundMode BSO\n  BSOFlavour Normal\n}\n"
                "Link 2:5020/5\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"p5\"\n"
                "  OutboundMode BSO\n  BSOFlavour Normal\n}\n",
            "");
  // Written after Configure, this replaces the areas file that was made there, so that NEWS also
  // has the two BSO links.
  st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st.Path("area/news") +
                            "\"\n  Group \"A\"\n  Link 2:5020/2\n  Link 2:5020/3\n"
                            "  Link 2:5020/4\n  Link 2:5020/5\n}\n");
  Put("A1.TIC", TicSpec());
  Toss();
  ::umask(saved);
  int tics = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(st.Path(""))) {
    const std::string name = e.path().filename().string();
    // A name shorter than four characters would make the substr below start past its end and
    // throw.
    if (!e.is_regular_file() || name.size() < 4) continue;
    std::string ext = name.substr(name.size() - 4);
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == ".tic") {
      ++tics;
      EXPECT_EQ(BitsOf(e.path().string()), 0640u) << e.path();
    } else if (ext == ".flo") {
      // 0644 is what umask 022 leaves of 0666, while the TICs above must also lose the read bit
      // for others.
      EXPECT_EQ(BitsOf(e.path().string()), 0644u) << e.path();
    }
  }
  // The exact count keeps the loop from passing without having seen a TIC, and shows that the
  // received one is gone.
  EXPECT_EQ(tics, 3) << Log();  // one in the box, two in the BSO outbound
}

// A sender is the link whose address has the same four numbers, however the TIC spells them;
// a point of the link is another system. The file never goes back to its sender.
TEST_F(TossTest, SenderMatchedByItsFourNumbers) {
  // Delete removes the TIC of an unknown sender too, so the inbound must be empty of TICs whether
  // the sender was known or not.
  Configure("UNKNOWNLINK Delete\n");
  const struct {
    const char* from;
    const char* file;
    bool known;
  } cases[] = {
      {"2:5020/2.0", "dot0.zip", true},   {"2:5020/2@fidonet", "domain.zip", true},
      {"2:5020/02", "zero.zip", true},    {"2:5020/2.0@FidoNet", "both.zip", true},
      {"2:5020/2.5", "point.zip", false}, {"2:5020/20", "other.zip", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Every case has its own file name and data, so one toss can take them all and none counts as
    // a duplicate of another.
    Put("S" + std::to_string(++n) + ".TIC", TicSpec().From(c.from).File(c.file).Data(c.file));
  }
  Toss();
  n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    const std::string tic = "s" + std::to_string(++n) + ".tic";
    EXPECT_EQ(st.Exists(std::string("area/news/") + c.file), c.known);
    // This message gives the TIC's name in lower case: S1.TIC is logged as s1.tic.
    EXPECT_EQ(Logged(" tic (" + tic + ") from unknown link (" + c.from + ")"), !c.known);
    EXPECT_FALSE(st.Exists("in/" + tic));
  }
  EXPECT_FALSE(Logged(" sending file to link: 2:5020/2"));
  EXPECT_FALSE(st.Exists("out/139c0002.flo"));
}

// Two records naming one system: the first in the table is the sender, whichever spelling
// the TIC uses.
TEST_F(TossTest, FirstLinkOfOneSystemIsTheSender) {
  Configure("BADPASSWORD Delete\n",
            "Link 2:5020/2.0\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"first\"\n}\n" +
                std::string(kLinks));
  Put("A1.TIC", TicSpec().Pw("first"));
  // "secret" is the password of the second record. It is refused because the first record for the
  // system is the sender, and the toss does not go on to try the other.
  Put("A2.TIC", TicSpec().File("two.zip").Pw("secret"));
  Toss();
  EXPECT_TRUE(st.Exists("area/news/news.zip"));
  EXPECT_TRUE(Logged(" password (***) from link (2:5020/2.0) incorrect"));
  EXPECT_FALSE(st.Exists("area/news/two.zip"));
}

// Every refusal: its log line and what becomes of the TIC and the data file.
TEST_F(TossTest, Refusals) {
  struct Case {
    const char* name;
    std::string config;  // QUVIX.CTL lines
    std::string areas;   // further areas
    TicSpec tic;
    const char* log;
    bool tic_left, file_left;
    const char* file_at;  // where the data file must be, nullptr: not checked
  };
  // "@/" stands for the directory of the station a case runs in.
  const std::string bad = "BADDIR \"@/bad\"\n";
  // Two areas that 2:5020/3 receives: in RO the usual sender may only read, and SECURE takes files
  // only from links of security 5 or more.
  const std::string ro_area = "FileArea \"RO\"\n{\n  Path \"" + st.Path("area/ro") +
                              "\"\n  Group \"A\"\n  Link 2:5020/3\n  ReadOnly 2:5020/2\n}\n"
                              "FileArea \"SECURE\"\n{\n  Path \"" +
                              st.Path("area/secure") +
                              "\"\n  Group \"A\"\n  Link 2:5020/3\n  WriteSecurity 5\n}\n";
  const std::string secure_links =
      std::string(kLinks) +
      "Link 2:5020/4\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"p\"\n  Security 2\n}\n";
  // Without BADDIR the refusals differ: a TIC with no usable password still leaves the inbound
  // along with its file, while a bad CRC leaves both there. The password text null counts as none
  // in either case. The last two rows set no BADCRC, so moving is what happens by default.
  const Case cases[] = {
      {"unknown link", "UNKNOWNLINK Delete\n", "", TicSpec().From("2:5020/77"),
       " tic (t.tic) from unknown link (2:5020/77)", false, false, nullptr},
      {"bad password", bad, "", TicSpec().Pw("wrong"),
       " password (***) from link (2:5020/2) incorrect, must be (***)", false, false,
       "bad/news.zip"},
      {"no auto-create", "NOAUTOCREATE MoveTo \"@/noarea\"\n", "", TicSpec().Area("OTHER"),
       " link (2:5020/2) can't make fecho (OTHER)", false, false, "noarea/news.zip"},
      {"required field", bad, "", TicSpec().Pw("null"), " bad tic detected. reason is (pw = null)",
       false, false, "bad/news.zip"},
      {"required field, no BADDIR", "", "", TicSpec().Pw("NULL"),
       " bad tic detected. reason is (pw = null)", false, false, nullptr},
      {"read-only sender", "", ro_area, TicSpec().Area("RO"),
       " link (2:5020/2) has readonly status for this fileecho", true, true, nullptr},
      {"bad crc", "BADCRC None\n", "", TicSpec().Crc("DEADBEEF"),
       " file (news.zip) has incorrect crc", true, true, nullptr},
      {"bad crc, move without BADDIR", "", "", TicSpec().Crc("DEADBEEF"),
       " (BADDIR) not defined, file (news.zip) left in inbound", true, true, nullptr},
      {"bad crc, move", bad, "", TicSpec().Crc("0"), " file (news.zip) moved to BadDir", false,
       false, "bad/news.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new station for each case, so that neither files nor log lines of one refusal can satisfy
    // the checks of another.
    TossStation s;
    s.Configure(InStation(s, c.config), kLinks, InStation(s, c.areas));
    s.Put("T.TIC", c.tic);
    s.Toss();
    EXPECT_TRUE(s.Logged(c.log)) << s.Log();
    EXPECT_EQ(s.st.Exists("in/T.TIC"), c.tic_left);
    EXPECT_EQ(s.st.Exists("in/" + c.tic.file), c.file_left);
    if (c.file_at) {
      EXPECT_EQ(s.st.Read(c.file_at), c.tic.data);
    }
    EXPECT_FALSE(s.st.Exists("area/news/news.zip"));
    // "wrong" is the password sent in the second case; the log must show asterisks in its place.
    EXPECT_FALSE(s.Logged("wrong")) << "a password was logged";
    EXPECT_FALSE(s.st.Exists("in/NULLnews.zip"));
  }

  // Write security: a link with security 2 may not send into an area of write security 5.
  TossStation s;
  s.Configure(InStation(s, bad), secure_links, InStation(s, ro_area));
  // Name and password of 2:5020/4 are right, so the refusal can only come from its security of 2
  // being below 5.
  s.Put("T.TIC", TicSpec().Area("SECURE").From("2:5020/4").Pw("p"));
  s.Toss();
  EXPECT_TRUE(
      s.Logged(" not enough security for link (2:5020/4), LinkSecurity = (2), "
               "WriteSecurity = (5)"));
  EXPECT_FALSE(s.st.Exists("in/T.TIC"));
  EXPECT_EQ(s.st.Read("bad/news.zip"), "news data");
}

TEST_F(TossTest, UnsafeFileNamesNeverReachAPath) {
  Configure("BADDIR \"" + st.Path("bad") + "\"\n");
  // Seen from the inbound, ../victim and sub/x name these two existing files. The TICs come
  // without data files, so a toss that followed the names would find and move these.
  st.Write("victim", "keep me");
  st.Write("in/sub/x", "keep me too");
  Put("A1.TIC", TicSpec().File("../victim"), false);
  Put("A2.TIC", TicSpec().File("sub/x"), false);
  Put("A3.TIC", TicSpec().File(".."), false);
  Toss();
  EXPECT_EQ(st.Read("victim"), "keep me");
  EXPECT_EQ(st.Read("in/sub/x"), "keep me too");
  EXPECT_TRUE(Tics("in").empty());
  // A refused name is not used for the move to BADDIR either, and the TICs themselves are not kept
  // there.
  EXPECT_TRUE(st.List("bad").empty());
  EXPECT_TRUE(Logged(" bad tic detected. reason is (file = unsafe name)"));
}

TEST_F(TossTest, MissingDataFileWaitsKeepDays) {
  Configure("KEEPDAYS 3\n");
  Put("YOUNG.TIC", TicSpec().File("young.zip"), false);
  Put("OLD.TIC", TicSpec().File("old.zip"), false);
  // The age is taken from the TIC's modification time: 3 days and 10 seconds is over the limit of
  // KEEPDAYS 3, the 2 days of the other TIC are not.
  st.SetMtime("in/OLD.TIC", std::time(nullptr) - 3 * 86400 - 10);
  st.SetMtime("in/YOUNG.TIC", std::time(nullptr) - 2 * 86400);
  Toss();
  EXPECT_TRUE(Logged(" file (young.zip) not exist. testing tic date"));
  EXPECT_TRUE(Logged(" tic (old.tic) is too old. unlinking."));
  EXPECT_TRUE(st.Exists("in/YOUNG.TIC"));
  EXPECT_FALSE(st.Exists("in/OLD.TIC"));

  // KEEPDAYS 0 deletes at once.
  TossStation s;
  // This station sets no KEEPDAYS, and a TIC written a moment ago already counts as too old.
  s.Configure();
  s.Put("A.TIC", TicSpec(), false);
  s.Toss();
  EXPECT_FALSE(s.st.Exists("in/A.TIC"));
}

// With BADDIR set, a TIC that waited too long is moved there byte for byte instead of being
// deleted, so the sysop can use it again. No KEEPDAYS is set, so the first toss already gives up
// on it.
TEST_F(TossTest, TooOldTicGoesToBadDirAndTossesOnceMovedBack) {
  Configure("BADDIR \"" + st.Path("bad") + "\"\n");
  Put("A.TIC", TicSpec(), false);
  Toss();
  EXPECT_FALSE(st.Exists("in/A.TIC"));
  EXPECT_EQ(st.Read("bad/a.tic"), TicText(TicSpec()));
  EXPECT_TRUE(Logged(" tic (a.tic) is too old. moved to (" + st.Path("bad/a.tic") + ")")) << Log();
  EXPECT_FALSE(Logged("unlinking"));

  // The file comes later; the sysop moves the TIC back.
  st.Write("in/news.zip", "news data");
  ASSERT_EQ(std::rename(st.Path("bad/a.tic").c_str(), st.Path("in/A.TIC").c_str()), 0);
  Toss();
  EXPECT_EQ(st.Read("area/news/news.zip"), "news data");
  EXPECT_TRUE(st.List("in").empty());
}

TEST_F(TossTest, DupeMovedWithBothFiles) {
  Configure("DUPEOPTION Move\nDUPEDIR \"" + st.Path("dupes") + "\"\n");
  // Same name and same content as the file about to arrive, which is what makes it a duplicate;
  // the next test changes only the content.
  st.Write("area/news/news.zip", "news data");
  Put("A1.TIC", TicSpec());
  Toss();
  EXPECT_TRUE(Logged(" dupe catched"));
  EXPECT_EQ(st.Read("dupes/news.zip"), "news data");
  EXPECT_TRUE(st.Exists("dupes/a1.tic"));
  EXPECT_FALSE(Logged(" sending file to link"));
}

// A file of the same name with other content is an update, not a duplicate. It replaces the area's
// copy even though duplicates are to be killed.
TEST_F(TossTest, SameNameOtherContentReplacesTheAreaCopy) {
  Configure("DUPEOPTION Kill\n");
  st.Write("area/news/news.zip", "older version");
  Put("A1.TIC", TicSpec());
  Toss();
  EXPECT_FALSE(Logged(" dupe catched"));
  EXPECT_EQ(st.Read("area/news/news.zip"), "news data");
}

TEST_F(TossTest, TicsDirAndProgress) {
  Configure("TICSDIR \"" + st.Path("tics") + "\"\nPROGRESSBAR Yes\n");
  // Four TICs make each one a step of 25 percent. Each progress text ends in \r, so on a terminal
  // the next one overwrites it.
  for (int i = 1; i <= 4; ++i) {
    Put("T" + std::to_string(i) + ".TIC",
        TicSpec().File("f" + std::to_string(i) + ".zip").Data("d" + std::to_string(i)));
  }
  RunResult r = Toss();
  for (const char* p :
       {"(25%) complete\r", "(50%) complete\r", "(75%) complete\r", "(100%) complete\r"}) {
    EXPECT_NE(r.out.find(p), std::string::npos) << p;
  }
  EXPECT_EQ(st.List("tics"), (std::vector<std::string>{"t1.tic", "t2.tic", "t3.tic", "t4.tic"}));
  EXPECT_EQ(st.Read("area/news/f3.zip"), "d3");
}

TEST_F(TossTest, PassthroughAndDestinationRules) {
  const std::string links =
      std::string(kLinks) +
      "Link 2:5020/5\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Status Passive\n  OutboundMode BSO\n}\n"
      "Link 2:5020/6\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Security 1\n  OutboundMode BSO\n}\n";
  // The area has no Path, which makes it passthrough. Apart from the sender, each link but
  // 2:5020/3 has its own reason to be left out: 5 is passive, 6 has security 1 under a
  // ReadSecurity of 3, and 99 is not configured.
  const std::string areas =
      "FileArea \"PASS\"\n{\n  Group \"A\"\n  Link 2:5020/3\n  Link 2:5020/2\n  Link 2:5020/5\n"
      "  Link 2:5020/6\n  Link 2:5020/99\n  ReadSecurity 3\n}\n";
  Configure("PASSTHROUGHOUTBOUNDDIR \"" + st.Path("pass") + "\"\nDESCFILE \"files.bbs\"\n", links,
            areas);
  Put("A1.TIC", TicSpec().Area("PASS").File("p.zip").Data("pass data"));
  Toss();
  EXPECT_TRUE(Logged(" link (2:5020/99) not found"));
  EXPECT_TRUE(Logged(" link (2:5020/5) has passive status"));
  EXPECT_TRUE(
      Logged(" not enough security for link (2:5020/6), LinkSecurity = (1), "
             "ReadSecurity = (3)"));
  EXPECT_TRUE(Logged(" sending file to link: 2:5020/3"));
  EXPECT_EQ(st.Read(std::string(kBox) + "p.zip"), "pass data");
  EXPECT_FALSE(st.Exists("in/p.zip"));
  // DESCFILE is set, but a passthrough file is not filed in an area directory, so there is no
  // description to add.
  EXPECT_FALSE(Logged(" description added"));
  EXPECT_FALSE(Logged(" file (p.zip) moved to ("));
}

// What an archiver or an EXECUTE event writes on either stream goes into the log as '!' lines,
// never to the terminal of whoever started the run (cron would mail it).
TEST_F(TossTest, CommandOutputGoesIntoTheLog) {
  Configure("EXTRACTDIZ Yes\nEVENTSFILE \"events.ctl\"\n");
  st.Write("events.ctl",
           "EVENT \"NEWS.ZIP\"\n{\n  EXECUTE \"echo event said this; echo and this >&2\"\n}\n");
  st.Write("src/readme.txt", "no description here");
  // The archive has no file_id.diz, so unzip complains when the toss looks for one; the file must
  // be filed all the same.
  ASSERT_EQ(std::system(("cd " + st.Path("src") + " && zip -q news.zip readme.txt").c_str()), 0);
  Put("A1.TIC", TicSpec().Data(st.Read("src/news.zip")));
  const RunResult r = Toss();
  EXPECT_EQ(st.Read("area/news/news.zip"), st.Read("src/news.zip")) << Log();
  const std::string log = Log();
  for (const std::string said : {" (unzip) says: caution: filename not matched:  file_id.diz",
                                 " (echo) says: event said this", " (echo) says: and this"}) {
    const size_t at = log.find(said + "\n");
    ASSERT_NE(at, std::string::npos) << said << "\n" << log;
    // The character after the previous line break is the first of the log line. For the very first
    // line rfind gives npos, and adding 1 wraps to 0.
    EXPECT_EQ(log[log.rfind('\n', at) + 1], '!') << said;
  }
  for (const char* text : {"caution", "said this", "and this"}) {
    EXPECT_EQ(r.out.find(text), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(text), std::string::npos) << r.err;
  }
}

// Events fire for the data file's name (not the TIC's), in HOMEDIR, before the file is filed,
// and never for a passthrough file. The event file is read only when a file is filed.
TEST_F(TossTest, EventsRunForFiledFiles) {
  const std::string areas =
      "FileArea \"PASS\"\n{\n  Group \"A\"\n  Link 2:5020/2\n  Link 2:5020/3\n}\n";
  Configure("EVENTSFILE \"events.ctl\"\nPASSTHROUGHOUTBOUNDDIR \"" + st.Path("pass") + "\"\n",
            kLinks, areas);
  // The EXECUTE line proves two things at once: in/news.zip is found only when the command runs in
  // HOMEDIR and the file has not been filed yet. The other two events must not fire, as one has a
  // TIC's name and the other a passthrough file's.
  st.Write("events.ctl",
           "EVENT \"NEWS.ZIP\"\n{\n  LOGWRITE \"news arrived\"\n  CREATEFLAG \"news.flg\"\n"
           "  EXECUTE \"test -f in/news.zip && touch still-in-inbound.flg\"\n}\n"
           "EVENT \"a1.tic\"\n{\n  CREATEFLAG \"tic-name.flg\"\n}\n"
           "EVENT \"p.zip\"\n{\n  CREATEFLAG \"passthrough.flg\"\n}\n");
  Put("A1.TIC", TicSpec());
  Put("A2.TIC", TicSpec().Area("PASS").File("p.zip").Data("pass data"));
  Toss();
  EXPECT_TRUE(Logged(" QUVX news arrived\n")) << Log();
  EXPECT_TRUE(st.Exists("news.flg"));
  EXPECT_TRUE(st.Exists("still-in-inbound.flg"));
  EXPECT_EQ(st.Read("area/news/news.zip"), "news data");
  EXPECT_FALSE(st.Exists("tic-name.flg"));
  EXPECT_FALSE(st.Exists("passthrough.flg"));
  // A relative flag name is taken from HOMEDIR, not from the inbound.
  EXPECT_FALSE(st.Exists("in/news.flg"));

  // A missing event file does not stop an empty run; it stops the first file to be filed.
  TossStation s;
  s.Configure("EVENTSFILE \"missing.ctl\"\n");
  RunResult empty = s.Toss();
  EXPECT_TRUE(s.Logged(" no one of (*.TIC's) not found"));
  EXPECT_EQ(empty.err.find("MISSING.CTL"), std::string::npos) << empty.err;
  s.Put("A1.TIC", TicSpec());
  RunResult r = s.Toss();
  EXPECT_NE(r.err.find("configuration file (MISSING.CTL) not found"), std::string::npos) << r.err;
  // The run stops before the file is moved, so it is still in the inbound for a later toss.
  EXPECT_EQ(s.st.Read("in/news.zip"), "news data");
  EXPECT_FALSE(s.st.Exists("area/news/news.zip"));
}

TEST_F(TossTest, AutoCreatesAreasOnce) {
  const std::string links =
      "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"secret\"\n"
      "  AutoCreate Yes\n  AutoCreateGroup \"NEWG\"\n  Path \"" +
      st.Path("auto") +
      "\"\n"
      "  DefaultReadSecurity 4\n  DefaultWriteSecurity 6\n}\n";
  // The tag is searched for inside a line: the commented line is skipped, xNEWAREAS matches, and
  // the text after the tag, with underscores turned into spaces, becomes "S Fine Art Files".
  st.Write("fecho.lst", "; NEWAREA Commented_Out\nFIRST Other\nxNEWAREAS Fine_Art_Files\n");
  Configure("FECHOLIST \"" + st.Path("fecho.lst") + "\"\nNOAUTOCREATE Delete\n", links);
  const std::string before = st.Read("areas.ctl");
  Put("A1.TIC", TicSpec().Area("NEWAREA").File("one.zip").Data("1"));
  // The same area in other case must find the one just created in this run instead of creating a
  // second. The next two tags cannot serve as a directory name and are refused.
  Put("A2.TIC", TicSpec().Area("newarea").File("two.zip").Data("2"));
  Put("A3.TIC", TicSpec().Area("..").File("three.zip").Data("3"));
  Put("A4.TIC", TicSpec().Area("x/y").File("four.zip").Data("4"));
  Toss();
  // The new area is appended behind the unchanged old text, with the group, path and security
  // levels taken from the link that sent the file.
  EXPECT_EQ(st.Read("areas.ctl"), before +
                                      "FileArea \"NEWAREA\"\r\n {\r\n  AKA 2:5020/1\r\n"
                                      "  Description \"S Fine Art Files\"\r\n  Path \"" +
                                      st.Path("auto/") +
                                      "NEWAREA\"\r\n  Group \"NEWG\"\r\n  ReadSecurity 4\r\n"
                                      "  WriteSecurity 6\r\n  Link 2:5020/2\r\n }\r\n\r\n")
      << Log();
  EXPECT_EQ(st.Read("areas.bak"), before);
  EXPECT_EQ(st.Read("auto/NEWAREA/one.zip"), "1");
  EXPECT_EQ(st.Read("auto/NEWAREA/two.zip"), "2");
  EXPECT_TRUE(Logged(" reading description for this fecho from (" + st.Path("fecho.lst") + ")"));
  EXPECT_TRUE(Logged(" fileecho (..) can't be created"));
  EXPECT_TRUE(Logged(" fileecho (x/y) can't be created"));
  EXPECT_FALSE(st.Exists("in/three.zip"));
  EXPECT_FALSE(st.Exists("x"));
  EXPECT_FALSE(st.Exists("auto/x"));

  // The next start reads the new area back.
  Put("A5.TIC", TicSpec().Area("NEWAREA").File("five.zip").Data("5"));
  Toss();
  EXPECT_EQ(st.Read("auto/NEWAREA/five.zip"), "5");
  // The record added first starts near before.size(), so a search from 10 characters further on
  // misses it and would find only a second one.
  EXPECT_EQ(st.Read("areas.ctl").find("FileArea \"NEWAREA\"", before.size() + 10),
            std::string::npos);
}

}  // namespace
}  // namespace quvix::testing
