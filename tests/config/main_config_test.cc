/*
 * Writes small main configuration files into a test environment, reads them and checks either the
 * exact fatal error or the settings and records left behind. The tests go through ReadMain, which
 * sets the defaults, runs the reader and hands back the outcome as one text: name|line|message for
 * a fatal error, or "no error". A line of -1 stands for an error reported without a line, as for
 * checks made once a block or the whole file is read. The environment outlives the read, so its
 * config can be examined afterwards. Table-driven tests build a new environment for each read, so
 * no case inherits settings from another.
 */
#include "quvix/config/main_config.h"

#include <gtest/gtest.h>

#include "quvix/config/load.h"
#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"
#include "tests/config/config_env.h"

namespace quvix {
namespace {

using testing::ConfigEnv;
using testing::FatalOf;

// Takes the environment by reference because the results stay in env.config after the call; a test
// may also prepare files or links in env first, and links put there beforehand survive the
// defaults. The name QUVIX.CTL given to Write is the one that the expected errors start with.
std::string ReadMain(ConfigEnv& env, const std::string& text) {
  env.Write("QUVIX.CTL", text);
  return FatalOf([&] {
    // Defaults go in before reading, so a keyword missing from the text keeps its default and a
    // keyword present overrides it. The other order would overwrite what was just read.
    SetDefaults(env.ctx);
    ReadMainConfig(env.ctx, "QUVIX.CTL");
  });
}

TEST(MainConfigTest, SingleLineErrors) {
  struct Case {
    // Whole content of QUVIX.CTL, line ends included.
    std::string text;
    // For a template that is not found the line is -1, while a value that is too long or of the
    // wrong kind names the line it stands on.
    std::string expected;
  } cases[] = {
      {"; comment\n\nFOO 1\n", "QUVIX.CTL|3|unknown keyword (FOO 1)"},
      {"# not a comment\n", "QUVIX.CTL|1|unknown keyword (# NOT A COMMENT)"},
      {"INBOUNDDIR\t\"in\"\n", "QUVIX.CTL|1|unknown keyword (INBOUNDDIR\t\"IN\")"},
      {"BACKUPAREAS maybe\n", "QUVIX.CTL|1|unknown keyword (BACKUPAREAS MAYBE)"},
      {"HOMEDIR \"/nonexistent/h3\"\n",
       "QUVIX.CTL|1|file (QUVIX.EXE) not found in (HOMEDIRECTORY)"},
      {"ADDRESS 2:5020\n",
       "QUVIX.CTL|1|(ADDRESS: 2:5020) is incorrect. must be "
       "(zone:net/node[.point])"},
      {"AKA 2:5020/2\nAKA2:5020/3\nAKA 2:5020/4@fidonet\n",
       "QUVIX.CTL|3|(AKA: 2:5020/4@fidonet) is incorrect. must be (zone:net/node[.point])"},
      {"DIRCASE mixed\n", "QUVIX.CTL|1|unknown (DIRCASE) type. may be (UP | LOW | DONTTOUCH)"},
      {"BinkStyle newer\n", "QUVIX.CTL|1|unknown ( BinkStyle ) type. may be ( New | Old )"},
      {"DUPEOPTION erase\n", "QUVIX.CTL|1|unknown (DUPEOPTION) type. may be (MOVE | KILL | FORCE)"},
      {"SHORTNAMECASE x\n",
       "QUVIX.CTL|1|unknown (SHORTNAMECASE) type. may be (UP | LOW | DONTTOUCH)"},
      {"LONGNAMECASE x\n",
       "QUVIX.CTL|1|unknown (LONGNAMECASE) type. may be (UP | LOW | DONTTOUCH)"},
      {"UNKNOWNLINK movetoX\n", "QUVIX.CTL|1|wrong (MOVETO) type. please correct him"},
      {"UNKNOWNLINK MoveTo bad\n", "QUVIX.CTL|1|wrong (MOVETO) type. please correct him"},
      {"UNKNOWNLINK keep\n",
       "QUVIX.CTL|1|unknown (UNKNOWNLINK) type. may be (MOVETO |MOVE | DELETE | NONE)"},
      {"NOAUTOCREATE keep\n",
       "QUVIX.CTL|1|unknown (NOAUTOCREATE) type. may be (MOVETO | MOVE | DELETE | NONE)"},
      {"BADPASSWORD keep\n",
       "QUVIX.CTL|1|unknown (BADPASSOWRD) type. may be (MOVETO | MOVE | DELETE | NONE)"},
      {"BADFIXPASSWORD keep\n",
       "QUVIX.CTL|1|unknown (BADFIXPASSOWRD) type. may be (MOVETO | MOVE | DELETE | NONE)"},
      {"BADCRC keep\n",
       "QUVIX.CTL|1|unknown (BADCRC) type. may be (MOVETO | MOVE | DELETE | NONE)"},
      // A template before TEMPLATEDIR is looked for under the text NULL.
      {"HELPTEMPLATE \"help.tpl\"\n",
       "QUVIX.CTL|-1|(HELPTEMPLATE) defined, but template (NULLhelp.tpl) not found"},
      {"TEMPLATEDIR \"tpl\"\nRESUMETEMPLATE \"resume.tpl\"\n",
       "QUVIX.CTL|-1|(RESUMETEMPLATE) defined, but template (tpl/resume.tpl) not found"},
      // Rooms.
      {"STATION \"" + std::string(100, 's') + "\"\n",
       "QUVIX.CTL|1|value of (STATION) too long, at most 99 characters"},
      {"ADDRESS 2:5020/1.123456789012345\n",
       "QUVIX.CTL|1|value of (ADDRESS) too long, at most 19 characters"},
      {"ORIGIN \"" + std::string(40, 'o') + " @HVERSION\"\n",
       "QUVIX.CTL|1|value of (ORIGIN) too long, at most 59 characters"},
      {"INBOUNDDIR \"" + std::string(255, 'd') + "\"\n",  // 256 with the "/"
       "QUVIX.CTL|1|value of (INBOUNDDIR) too long, at most 255 characters"},
      {"Limitation " + std::string(200, '*') + " passive\n",
       "QUVIX.CTL|1|value of (LIMITATION) too long, at most 199 characters"},
      // A 350-character line is a 299-character line and a second one.
      {"; " + std::string(297, 'x') + "FOO\n", "QUVIX.CTL|2|unknown keyword (FOO)"},
      {"#INCLUDE \"QUVIX.CTL\"\n",
       "QUVIX.CTL|1|#INCLUDE (QUVIX.CTL) nested more than 16 files deep"},
      {"#INCLUDE \"missing.ctl\"\n", "OPEN|-1|configuration file (MISSING.CTL) not found"},
      {std::string("\x01\xff\x7f garbage\n", 13),
       "QUVIX.CTL|1|unknown keyword (\x01\xff\x7f GARBAGE)"},
  };
  // Reading stops at the first fatal error, so a case can show one error only. The input is
  // printed on a mismatch because the rows have no names.
  for (const Case& c : cases) {
    ConfigEnv env;
    EXPECT_EQ(ReadMain(env, c.text), c.expected) << c.text;
  }
}

// Checks both sides of the limit for keywords that may be repeated: max lines are accepted and
// line max + 1 is refused. A changed limit in the reader has to be changed here too, as the
// numbers are written out rather than taken from its constants.
TEST(MainConfigTest, ListLimits) {
  struct Case {
    std::string keyword;
    int max;
    // A printf pattern with a single %d, which receives the running number so that the values
    // differ from one another. The quotes belong to the pattern for keywords that take a quoted
    // value.
    std::string value;
  } cases[] = {
      {"AKA", 50, "2:5020/%d"},
      {"ROBOTNAME", 15, "\"robot%d\""},
      {"FECHOLIST", 10, "\"list%d\""},
      {"SENDAREA", 30, "\"AREA%d\""},
  };
  for (const Case& c : cases) {
    std::string text;
    for (int i = 1; i <= c.max + 1; ++i) {
      char value[64];
      snprintf(value, sizeof value, c.value.c_str(), i);
      text += c.keyword + " " + value + "\n";
    }
    ConfigEnv env;
    EXPECT_EQ(ReadMain(env, text), "QUVIX.CTL|" + std::to_string(c.max + 1) + "|too many (" +
                                       c.keyword + "), at most " + std::to_string(c.max));
    // The last keyword in the text starts the surplus line, so cutting there leaves exactly max
    // complete lines. This works because no value contains its own keyword in the same case: the
    // SENDAREA values hold AREA, but not SENDAREA.
    size_t last = text.rfind(c.keyword);
    ConfigEnv fits;
    // A second environment is needed, since the first already holds the entries read before its
    // error.
    ASSERT_EQ(ReadMain(fits, text.substr(0, last)), "no error") << c.keyword;
  }
}

// Text values of the main file fit their room exactly and are refused one character beyond
// it; those of the blocks are refused beyond it.
TEST(MainConfigTest, TextRooms) {
  struct Case {
    std::string keyword;
    // Longest accepted length in characters, taken from the reader's own constants, so the test
    // follows when a room changes.
    size_t room;
    std::string block;  // "" for a line of its own, else the block line opening it
  } cases[] = {
      {"ROBOTNAME", kRobotNameChars, ""},
      {"ANSWERNAME", kAnswerNameChars, ""},
      {"TemplateChars", kTemplateCharsChars, ""},
      {"LOGCHARS", kLogCharsChars, ""},
      {"LOGFILE", kMainPathChars, ""},
      {"EVENTSFILE", kEventsFileChars, ""},
      {"SENDAREA", kSendAreaChars, ""},
      {"DESCFILE", kDescFileChars, ""},
      {"DLCCHARS", kDlcCharsChars, ""},
      {"LONGDESCSTRING", kLongDescStringChars, ""},
      {"FILE", kAutohatchFileChars, "AUTOHATCH \"A\""},
      {"FROMNAME", kAnnounceNameChars, "ANNOUNCE text"},
      {"TONAME", kAnnounceNameChars, "ANNOUNCE text"},
      {"SUBJ", kAnnounceSubjChars, "ANNOUNCE text"},
      {"POSTGROUP", kAnnouncePostChars, "ANNOUNCE text"},
      {"POSTFECHO", kAnnouncePostChars, "ANNOUNCE text"},
      {"TEXTFILENAME", kAnnouncePathChars, "ANNOUNCE text"},
      {"PKTPASSWORD", kPktPasswordChars, "ANNOUNCE pkt"},
      {"PKTAREA", kPktAreaChars, "ANNOUNCE pkt"},
  };
  for (const Case& c : cases) {
    // Tries the exact room and one character more. For a room of 10 these are values of 10 and 11
    // characters, the first expected to pass and the second to fail.
    for (size_t size : {c.room, c.room + 1}) {
      // A block holding nothing but this one line could be refused for another reason at its
      // closing brace, for instance a pkt announcement without a path. The fitting size would then
      // not give "no error", so only the oversized value is tried in blocks.
      if (!c.block.empty() && size == c.room) continue;  // a block has further checks
      std::string line = c.keyword + " \"" + std::string(size, 'v') + "\"\n";
      std::string text = c.block.empty() ? line : c.block + "\n{\n" + line + "}\n";
      ConfigEnv env;
      // The error names the keyword in upper case, hence the conversion for mixed-case entries
      // such as TemplateChars.
      EXPECT_EQ(ReadMain(env, text), size == c.room
                                         ? "no error"
                                         : "QUVIX.CTL|" + std::string(c.block.empty() ? "1" : "3") +
                                               "|value of (" + ToUpperAscii(c.keyword) +
                                               ") too long, at most " + std::to_string(c.room) +
                                               " characters")
          << c.keyword << " " << size;
    }
  }
  std::string autohatch = "AUTOHATCH \"" + std::string(kAutohatchTagChars + 1, 't') + "\"\n";
  ConfigEnv env;
  EXPECT_EQ(ReadMain(env, autohatch), "QUVIX.CTL|1|value of (AUTOHATCH) too long, at most " +
                                          std::to_string(kAutohatchTagChars) + " characters");
}

// Reads a file with a comment and no setting, so what is checked is what SetDefaults leaves and
// ReadMainConfig keeps. Changing a default means changing it here and, for the values that
// announcements take over, in BlockRecords as well.
TEST(MainConfigTest, DefaultsWithoutAnySetting) {
  ConfigEnv env;
  ASSERT_EQ(ReadMain(env, "; nothing\n"), "no error");
  const MainSettings& m = env.config.main;
  EXPECT_EQ(m.STATION, "Tovo");
  // The default origin is already expanded text with program name and version, not a pattern with
  // @ names in it.
  EXPECT_EQ(m.ORIGIN, "Quvix Tic 1.04.1052.a (kernel-w32/tovo)");
  EXPECT_EQ(m.ANSWERNAME, "Quvix Tic");
  EXPECT_EQ(m.TemplateChars, "wr*x");
  EXPECT_EQ(m.LOGCHARS, "*!");
  EXPECT_EQ(m.BinkStyle, BinkStyleType::kOld);
  EXPECT_EQ(m.DIRCASE, NameCase::kDontTouch);
  EXPECT_EQ(m.DUPEOPTION, DupeOptionType::kForce);
  EXPECT_EQ(m.UNKNOWNLINK.action, PolicyAction::kMove);
  EXPECT_EQ(m.BADCRC.action, PolicyAction::kMove);
  EXPECT_TRUE(m.EXTRACTDIZ && m.QUIETARC && m.DLC && m.BACKUPLINKS && m.BACKUPAREAS);
  EXPECT_FALSE(m.WRITEMODE || m.PROGRESSBAR);
  EXPECT_EQ(m.DLCDIGITS, 3);
  EXPECT_EQ(m.LONGDESCPOS, 20);
  EXPECT_EQ(m.DLCCHARS, "[]");
  EXPECT_EQ(m.LONGDESCSTRING, "");
  // The text NULL, not an empty string, marks a work flag that was not set.
  EXPECT_EQ(m.WORKFLAG, "NULL");
  EXPECT_TRUE(m.AKA.empty() && m.ROBOTNAME.empty());
}

// Reads one file with many settings and checks the stored form, which often differs from the
// written one: directories gain a final slash, templates gain their directory, log characters
// become upper case and @ names are replaced. The lone closing brace at the end of the text must
// be passed over without an error.
TEST(MainConfigTest, ValuesAsRead) {
  ConfigEnv env;
  // The template has to exist before the read, because a template that is named but not found is
  // fatal.
  env.Write("tpl/files.tpl", "x");
  std::string text = env.BasicMain() +
                     "AKA 2:5020/2\nAKA2:5020/3.1\n"
                     "TEMPLATEDIR \"tpl\"\nFILESTEMPLATE \"files.tpl\"\n"
                     "LOGCHARS \"*!ka\"\nUTC 3\nUTCX 5\n"
                     "DUPEOPTION kill\nBinkStyle new\nDIRCASE low\n"
                     "UNKNOWNLINK delete\nBADCRC MoveTo   \"bad/crc\"\nBADPASSWORD None\n"
                     "ORIGIN \"say \"hi\" from @LPROGRAM\"\n"
                     "BACKUPAREAS Disable\nBACKUPLINKS ON\nKEEPDAYS 7\n"
                     "ROBOTNAME \"filefix\"\nROBOTNAME \"allfix\"\n"
                     "}\n";
  ASSERT_EQ(ReadMain(env, text), "no error");
  const MainSettings& m = env.config.main;
  EXPECT_EQ(m.HOMEDIR, env.dir);
  // Storing the directory also creates it, which the next check confirms.
  EXPECT_EQ(m.INBOUNDDIR, "in/");
  EXPECT_TRUE(env.Exists("in"));
  // The second entry is written AKA2:5020/3.1 in the file: a word value needs no space after its
  // keyword. Entries keep the order of the file.
  EXPECT_EQ(m.AKA, (std::vector<std::string>{"2:5020/2", "2:5020/3.1"}));
  EXPECT_EQ(m.FILESTEMPLATE, "tpl/files.tpl");
  EXPECT_EQ(m.LOGCHARS, "*!KA");
  // UTC 3 comes first and is then overwritten, as the text "X 5" does not start with a number and
  // counts as 0.
  EXPECT_EQ(m.UTC, 0);  // "UTCX 5" is UTC with the value "X 5"
  EXPECT_EQ(m.DUPEOPTION, DupeOptionType::kKill);
  EXPECT_EQ(m.BinkStyle, BinkStyleType::kNew);
  EXPECT_EQ(m.DIRCASE, NameCase::kLow);
  EXPECT_EQ(m.UNKNOWNLINK.action, PolicyAction::kDelete);
  EXPECT_EQ(m.BADCRC.action, PolicyAction::kMoveTo);
  // Several spaces between MoveTo and the quoted directory are accepted, and the directory is
  // created like the other ones.
  EXPECT_EQ(m.BADCRC.dir, "bad/crc/");
  EXPECT_TRUE(env.Exists("bad/crc"));
  EXPECT_EQ(m.BADPASSWORD.action, PolicyAction::kNone);
  // The value runs from the first quote to the last one on the line, so the inner quotes around hi
  // are part of it.
  EXPECT_EQ(m.ORIGIN, "say \"hi\" from Quvix");
  EXPECT_FALSE(m.BACKUPAREAS);
  EXPECT_TRUE(m.BACKUPLINKS);
  EXPECT_EQ(m.KEEPDAYS, 7);
  EXPECT_EQ(m.ROBOTNAME, (std::vector<std::string>{"filefix", "allfix"}));
}

// ORIGIN is expanded when its line is read, not at the end of the file. With STATION after it the
// default Tovo is used; with STATION before it the new name is. Delaying the expansion would
// change the first result to Later.
TEST(MainConfigTest, OriginTakesTheStationReadSoFar) {
  ConfigEnv before;
  ASSERT_EQ(ReadMain(before, "ORIGIN \"@HPROGRAM at @STATION\"\nSTATION \"Later\"\n"), "no error");
  EXPECT_EQ(before.config.main.ORIGIN, "Quvix Tic at Tovo");
  ConfigEnv after;
  ASSERT_EQ(ReadMain(after, "STATION \"Node One\"\nORIGIN \"@HPROGRAM at @STATION\"\n"),
            "no error");
  EXPECT_EQ(after.config.main.ORIGIN, "Quvix Tic at Node One");
}

// An included file is read in place with its own line count, and the including file then goes on
// with its own.
TEST(MainConfigTest, IncludeReadsAtThatPointAndKeepsLineNumbers) {
  ConfigEnv env;
  env.Write("more.ctl", "STATION \"Included\"\n");
  std::string text;
  for (int i = 1; i < 10; ++i) text += ";\n";
  text += "#INCLUDE \"more.ctl\"\n;\nBAD\n";
  EXPECT_EQ(ReadMain(env, text), "QUVIX.CTL|12|unknown keyword (BAD)");
  // The station from the included file is kept although a later line ends the reading with an
  // error.
  EXPECT_EQ(env.config.main.STATION, "Included");

  // An error inside the included file carries that file's name as it was written and the line
  // within it, here 2.
  ConfigEnv inner;
  inner.Write("more.ctl", ";\nWRONG\n");
  EXPECT_EQ(ReadMain(inner, "#INCLUDE \"more.ctl\"\n"), "more.ctl|2|unknown keyword (WRONG)");
}

// Limitation lines act on links that are already in the config, so the links are put there before
// the main file is read. A line without a mode takes the mode of the line before.
TEST(MainConfigTest, LimitationCarriesModeAndExclude) {
  ConfigEnv env;
  for (const char* a : {"9:999/1", "9:999/99", "9:888/1", "9:777/1"}) {
    LinkRecord l;
    l.Link = a;
    env.config.links.push_back(l);
  }
  // Starts this link as passive so that the active mode on the third line makes a visible change;
  // the other three links keep their initial status, which is active.
  env.config.links[3].Status = LinkStatus::kPassive;
  ASSERT_EQ(ReadMain(env,
                     "Limitation 9:999/* passive exclude 9:999/99\n"
                     "Limitation 9:888/*\n"
                     "Limitation 9:777/* active\n"),
            "no error");
  const auto& links = env.config.links;
  // The first line matches both 9:999 links with its mask, but its exclude part spares 9:999/99.
  EXPECT_EQ(links[0].Status, LinkStatus::kPassive);
  EXPECT_EQ(links[1].Status, LinkStatus::kActive);   // excluded
  EXPECT_EQ(links[2].Status, LinkStatus::kPassive);  // mode carried over
  EXPECT_EQ(links[3].Status, LinkStatus::kActive);
}

// Covers what is checked in a block line by line and what is checked once it is closed. A bad
// keyword, type or length is reported with its line; a missing or zero setting shows only at the
// end and carries -1. When several settings are missing, the first in the order of checks is
// named: for pkt that is path, password, area, FROMADDRESS, then TOADDRESS.
TEST(MainConfigTest, BlockErrors) {
  // A pkt announcement with all it requires but no closing brace; the row that uses it adds the
  // brace.
  const std::string pkt =
      "ANNOUNCE pkt\n{\nPKTPATH \"pkt\"\nPKTPASSWORD \"pw\"\nPKTAREA \"A\"\n"
      "FROMADDRESS 2:5020/1\nTOADDRESS 2:5020/2\n";
  struct Case {
    // The rows with many line feeds measure the search for the opening brace: after 21 blank lines
    // it is still found, after 22 it is not.
    std::string text;
    std::string expected;
  } cases[] = {
      {"AUTOHATCH \"A\"\n{\nFILESLIMIT 5\n}\n",
       "QUVIX.CTL|-1|structure (AUTOHATCH). (SIZELIMIT) == (0)"},
      {"AUTOHATCH \"A\"\n{\nSIZELIMIT 5\n}\n",
       "QUVIX.CTL|-1|structure (AUTOHATCH). (FILESLIMIT) == (0)"},
      {"AUTOHATCH \"A\"\n{\n  junk here\n}\n", "QUVIX.CTL|3|unknown keyword (JUNK HERE)"},
      {"AUTOHATCH \"A\" {\n", "QUVIX.CTL|1|unknown keyword (AUTOHATCH \"A\" {)"},
      {"REPACK \"zip\"\n{\nADDDIZ Yes\n}\n",
       "QUVIX.CTL|-1|structure (REPACK). (ADDDIZ) allowed, but (DIZTEMPLATE) not defined"},
      {"REPACK \"zip\"\n{\n}\n", "QUVIX.CTL|-1|structure (REPACK). (ARCHIVER) not defined"},
      {"REPACK \"zip\"\n{\nARCHIVER \"ZIPX\"\n}\n",
       "QUVIX.CTL|3|value of (ARCHIVER) too long, at most 3 characters"},
      {"REPACK \"arjx\"\n", "QUVIX.CTL|1|value of (REPACK) too long, at most 3 characters"},
      {"ANNOUNCE Mail\n",
       "QUVIX.CTL|1|structure (ANNOUNCE). unknown (ANNOUNCE) type. may be (PKT | NETMAIL | TEXT)"},
      {"ANNOUNCE text\n{\nANNOUNCETYPE some\n}\n",
       "QUVIX.CTL|3|structure (ANNOUNCE). unknown (ANNOUNCETYPE) type. may be (NEWFILES | "
       "NEWFECHO | ALL)"},
      {"ANNOUNCE text\n{\nSORTTYPE date\n}\n",
       "QUVIX.CTL|3|structure (ANNOUNCE). unknown (SORTTYPE) type. may be (AREA | FILE | ORIGIN | "
       "FROM | SIZE | NONE)"},
      {"ANNOUNCE pkt\n{\n}\n",
       "QUVIX.CTL|-1|structure (ANNOUNCE). (ANNOUNCE type) == (PKT), but (PKTPATH) not defined"},
      {"ANNOUNCE pkt\n{\nPKTPATH \"pkt\"\nPKTAREA \"A\"\nFROMADDRESS 2:5020/1\n"
       "TOADDRESS 2:5020/2\n}\n",
       "QUVIX.CTL|-1|structure (ANNOUNCE). (ANNOUNCE type) == (PKT), but (PKTPASSWORD) not "
       "defined"},
      {"ANNOUNCE pkt\n{\nPKTPATH \"pkt\"\nPKTPASSWORD \"pw\"\n}\n",
       "QUVIX.CTL|-1|structure (ANNOUNCE). (ANNOUNCE type) == (PKT), but no one of (PKTAREA) not "
       "defined"},
      {"ANNOUNCE pkt\n{\nPKTPATH \"pkt\"\nPKTPASSWORD \"pw\"\nPKTAREA \"A\"\n}\n",
       "QUVIX.CTL|-1|structure (ANNOUNCE). (ANNOUNCE type) == (PKT), but (FROMADDRESS) not "
       "defined"},
      {"ANNOUNCE pkt\n{\nPKTPATH \"pkt\"\nPKTPASSWORD \"pw\"\nPKTAREA \"A\"\n"
       "FROMADDRESS 5020/1\n}\n",
       "QUVIX.CTL|-1|structure (ANNOUNCE). (ANNOUNCE type) == (PKT), but (TOADDRESS) not defined"},
      {pkt + "}\n", "no error"},
      {"ANNOUNCE NETMAIL\n{\n}\n",
       "QUVIX.CTL|-1|structure (ANNOUNCE). (ANNOUNCE type) == (NETMAIL), but (NETMAILPATH) not "
       "defined"},
      {"ANNOUNCE NetMail\n{\nNETMAILPATH \"nm\"\n}\n",
       "QUVIX.CTL|-1|structure (ANNOUNCE). (ANNOUNCE type) == (NETMAIL), but (FROMADDRESS) not "
       "defined"},
      {"ANNOUNCE NetMail\n{\nNETMAILPATH \"nm\"\nFROMADDRESS 2:5020/1\n}\n",
       "QUVIX.CTL|-1|structure (ANNOUNCE). (ANNOUNCE type) == (NETMAIL), but (TOADDRESS) not "
       "defined"},
      {"ANNOUNCE text\n" + std::string(22, '\n') + "{\n}\n",
       "QUVIX.CTL|-1|structure (ANNOUNCE) initialized, but not described. ({) not found"},
      {"ANNOUNCE text\n" + std::string(21, '\n') + "{\n}\n", "no error"},
      {"REPACK \"zip\"\n;\n",
       "QUVIX.CTL|-1|structure (REPACK) initialized, but not described. "
       "({) not found"},
      {"AUTOHATCH \"A\"\n{\nFILESLIMIT 1\n",
       "QUVIX.CTL|-1|structure (AUTOHATCH) not closed. (}) "
       "not found"},
  };
  for (const Case& c : cases) {
    ConfigEnv env;
    EXPECT_EQ(ReadMain(env, c.text), c.expected) << c.text;
  }
}

// Checks how many blocks of a kind a file may hold and how many entries a list inside a block may
// hold. Blocks are simply repeated, which also shows that equal tags and extensions are accepted
// as separate entries.
TEST(MainConfigTest, BlockTableLimits) {
  struct Case {
    // A complete block that passes its closing checks; otherwise the file with max blocks would
    // not read without error.
    std::string block;
    size_t max;
    std::string keyword;
  } cases[] = {
      {"AUTOHATCH \"A\"\n{\nFILESLIMIT 1\nSIZELIMIT 1\n}\n", 30, "AUTOHATCH"},
      {"REPACK \"zip\"\n{\nARCHIVER \"ZIP\"\n}\n", 20, "REPACK"},
      {"ANNOUNCE text\n{\n}\n", 30, "ANNOUNCE"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (size_t i = 0; i < c.max; ++i) text += c.block;
    ConfigEnv fits;
    EXPECT_EQ(ReadMain(fits, text), "no error");
    ConfigEnv over;
    // The surplus block is refused on its opening line, one after all lines of the full text. With
    // 30 AUTOHATCH blocks of 5 lines that is 150 + 1 = 151. The cast keeps the sum an int.
    int line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    EXPECT_EQ(ReadMain(over, text + c.block), "QUVIX.CTL|" + std::to_string(line) + "|too many (" +
                                                  c.keyword + "), at most " +
                                                  std::to_string(c.max));
  }
  std::string areas = "ANNOUNCE pkt\n{\n";
  for (int i = 0; i < 11; ++i) areas += "PKTAREA \"A" + std::to_string(i) + "\"\n";
  ConfigEnv pkt;
  EXPECT_EQ(ReadMain(pkt, areas), "QUVIX.CTL|13|too many (PKTAREA), at most 10");
  std::string masks = "AUTOHATCH \"A\"\n{\n";
  for (int i = 0; i < 21; ++i) masks += "FILE \"*." + std::to_string(i) + "\"\n";
  ConfigEnv env;
  EXPECT_EQ(ReadMain(env, masks), "QUVIX.CTL|23|too many (FILE), at most 20");
}

// Reads blocks of all three kinds and checks the records they leave. The order of the text
// matters: the first announcement stands before STATION and ORIGIN, so it shows the defaults,
// while the later ones show what a block takes from the settings in force when it begins.
TEST(MainConfigTest, BlockRecords) {
  ConfigEnv env;
  // An empty file is enough, since the template only has to exist.
  env.Write("tpl/diz.tpl", "");
  std::string text =
      "ANNOUNCE Text\n{\n}\n"
      "TEMPLATEDIR \"tpl\"\nSTATION \"Home\"\nORIGIN \"From @STATION\"\n"
      "ANNOUNCE pkt\n; comment before the brace\n{\n"
      "  FROMNAME \"Robot\"\n  ANNOUNCETYPE newfecho\n  SORTTYPE size\n"
      "  FROMADDRESS 2:5020/1\n  TOADDRESS 5020/7\n  PKTPATH \"out/pkt\"\n"
      "  PKTPASSWORD \"secret\"\n  PKTAREA \"ANN.ONE\"\n  PKTAREA \"ANN.TWO\"\n  PKTSIZE 20\n}\n"
      "ANNOUNCE text\n{\n  ORIGIN \"@LVERSION at @STATION\"\n}\n"
      "REPACK \"arj\"\n{\n  ARCHIVER \"ZIP\"\n  ADDDIZ yes\n  DIZTEMPLATE \"diz.tpl\"\n}\n"
      "AUTOHATCH \"LOCAL.FILES\"\n{\n  FILE \"/pub/*.zip\"\n  FILE \"/pub/*.rar\"\n"
      "  FILESLIMIT 3\n  SIZELIMIT 1000\n}\n";
  ASSERT_EQ(ReadMain(env, text), "no error");
  const Config& c = env.config;
  // The size is asserted, not just expected, because the lines below index into the vector.
  ASSERT_EQ(c.announces.size(), 3u);
  const AnnounceRecord& t = c.announces[0];
  EXPECT_EQ(t.Kind, AnnounceKind::kText);
  EXPECT_EQ(t.ANNOUNCETYPE, AnnounceTypeCode::kAll);
  EXPECT_EQ(t.SORTTYPE, AnnounceSortType::kNone);
  EXPECT_EQ(t.TEXTFILENAME, "newfiles.txt");
  EXPECT_EQ(t.TEXTFECHONAME, "newfecho.txt");
  EXPECT_EQ(t.ORIGIN, "Quvix Tic 1.04.1052.a (kernel-w32/tovo)");
  EXPECT_EQ(t.FROMNAME, "Quvix Tic");
  EXPECT_EQ(t.TONAME, "SysOp");
  EXPECT_EQ(t.SUBJ, "Message");
  // Default size, stored in the same unit as the 20 that the pkt block sets: both numbers are kept
  // as they are.
  EXPECT_EQ(t.PKTSIZE, 10400);
  const AnnounceRecord& p = c.announces[1];
  EXPECT_EQ(p.Kind, AnnounceKind::kPkt);
  EXPECT_EQ(p.ORIGIN, "From Home");  // the main ORIGIN when the block began
  EXPECT_EQ(p.FROMNAME, "Robot");
  EXPECT_EQ(p.ANNOUNCETYPE, AnnounceTypeCode::kNewFecho);
  EXPECT_EQ(p.SORTTYPE, AnnounceSortType::kSize);
  EXPECT_EQ(p.FROMADDRESS, (FidoAddress{2, 5020, 1, 0}));
  // An address without a zone, written 5020/7, keeps only its node here: zone, net and point are
  // 0.
  EXPECT_EQ(p.TOADDRESS, (FidoAddress{0, 0, 7, 0}));
  EXPECT_EQ(p.PKTPATH, "out/pkt/");
  EXPECT_TRUE(env.Exists("out/pkt"));
  EXPECT_EQ(p.PKTAREA, (std::vector<std::string>{"ANN.ONE", "ANN.TWO"}));
  EXPECT_EQ(p.PKTSIZE, 20);
  // An ORIGIN inside the block replaces the inherited one and has its own @ names expanded, with
  // the station known by then.
  EXPECT_EQ(c.announces[2].ORIGIN, "1.04.1052.a at Home");
  ASSERT_EQ(c.repacks.size(), 1u);
  EXPECT_EQ(c.repacks[0].Extension, "arj");
  EXPECT_EQ(c.repacks[0].ARCHIVER, "ZIP");
  EXPECT_TRUE(c.repacks[0].ADDDIZ);
  // The template name is joined to TEMPLATEDIR, which therefore has to stand earlier in the file.
  EXPECT_EQ(c.repacks[0].DIZTEMPLATE, "tpl/diz.tpl");
  ASSERT_EQ(c.autohatches.size(), 1u);
  EXPECT_EQ(c.autohatches[0].AreaTag, "LOCAL.FILES");
  EXPECT_EQ(c.autohatches[0].FILE, (std::vector<std::string>{"/pub/*.zip", "/pub/*.rar"}));
  EXPECT_EQ(c.autohatches[0].FILESLIMIT, 3);
  EXPECT_EQ(c.autohatches[0].SIZELIMIT, 1000);
}

}  // namespace
}  // namespace quvix
