#include "quvix/config/load.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/config/config_env.h"

namespace quvix {
namespace {

using testing::ConfigEnv;
using testing::FatalOf;

// One complete definition, since a file without any is refused before the other files are reached.
constexpr char kCompress[] = "ARCHIVER ZIP\nIDENT 0,504b0304\nEND\n";
// An area without PATH is passthrough, which makes the main file's PASSTHROUGHOUTBOUNDDIR
// necessary.
constexpr char kArea[] = "FILEAREA \"PASS.FILES\"\n{\nGROUP \"A\"\nLINK 2:5020/10\n}\n";

// Writes all four files, then loads them. Areas and links may be left empty, as neither reader
// demands an entry, so a test can deal with the main file alone.
std::string Load(ConfigEnv& env, const std::string& main, const std::string& areas = "",
                 const std::string& links = "") {
  env.Write("COMPRESS.CFG", kCompress);
  env.Write("areas.ctl", areas);
  env.Write("links.ctl", links);
  env.Write("QUVIX.CTL", main);
  return FatalOf([&] { LoadConfiguration(env.ctx); });
}

TEST(ValidateConfigTest, ChecksInOrder) {
  struct Case {
    std::string main;  // without HOMEDIR: each case adds what it needs
    std::string areas;
    std::string expected;
  } cases[] = {
      {"", kArea,
       "areas.ctl|1|FileEcho: ( PASS.FILES ) is passthrough, but (PASSTHROUGHOUTBOUNDDIR) not "
       "defined."},
      {"", "", "QUVIX.CTL|-1|(HOMEDIR) not defined"},
      {"@HOME", "", "QUVIX.CTL|-1|(ADDRESS) not defined"},
      {"@HOMEADDRESS 2:5020/1\n", "", "QUVIX.CTL|-1|(INBOUNDDIR) not defined"},
      {"@BASICBINKOUTBOUNDDIR \"out\"\n", "", "no error"},
      {"@BASICBINKOUTBOUNDDIR \"out\"\nBinkStyle New\n", "",
       "QUVIX.CTL|-1|(BINKOUTBOUNDDIR) defined, but (BINKTICOUTBOUNDDIR) not defined."},
      {"@BASICBINKOUTBOUNDDIR \"out\"\nBINKTICOUTBOUNDDIR \"tic\"\nBinkStyle New\n", "",
       "QUVIX.CTL|-1|(BINKBOXBOUNDDIR) defined, but (BINKFILEOUTBOUNDDIR) not defined."},
      {"@BASICDUPEOPTION MOVE\n", "",
       "QUVIX.CTL|-1|(DUPEOPTION) = (MOVE), but (DUPEDIR) not defined"},
      {"@BASICDUPEOPTION KILL\n", "", "no error"},
      {"@BASICNETMAILIN \"nmin\"\n", "",
       "QUVIX.CTL|-1|(NETMAILIN) defined, but (NETMAILOUT) not defined"},
      {"@BASICNETMAILOUT \"nmout\"\n", "",
       "QUVIX.CTL|-1|(NETMAILOUT) defined, but (NETMAILIN) not defined"},
      {"@BASICNETMAILIN \"nmin\"\nNETMAILOUT \"nmout\"\n", "",
       "QUVIX.CTL|-1|(NETMAILIN) defined, but no one of (ROBOTNAME) not defined"},
      {"@BASICNETMAILIN \"nmin\"\nNETMAILOUT \"nmout\"\nROBOTNAME \"filefix\"\n", "", "no error"},
      {"@BASICPASSTHROUGHOUTBOUNDDIR \"pass\"\n", kArea, "no error"},
  };
  for (const Case& c : cases) {
    ConfigEnv env;
    std::string main = c.main;
    const std::string basic = "HOMEDIR \"" + env.dir + "\"\nADDRESS 2:5020/1\nINBOUNDDIR \"in\"\n";
    if (main.rfind("@HOME", 0) == 0) main = "HOMEDIR \"" + env.dir + "\"\n" + main.substr(5);
    if (main.rfind("@BASIC", 0) == 0) main = basic + main.substr(6);
    EXPECT_EQ(Load(env, main, c.areas), c.expected) << c.main;
  }
}

TEST(ValidateConfigTest, TemplateWithoutTemplateDir) {
  // A template read while TEMPLATEDIR was NULL can only pass the reader when a file named
  // "NULL..." exists; the whole-configuration check then still refuses it.
  ConfigEnv env;
  env.Write("NULLlist.tpl", "");
  EXPECT_EQ(Load(env, env.BasicMain() + "LISTTEMPLATE \"list.tpl\"\n"),
            "QUVIX.CTL|-1|(LISTTEMPLATE) defined, but (TEMPLATEDIR) not defined");
}

TEST(LoadConfigurationTest, ReadsInOrderAndAppliesMainValues) {
  ConfigEnv env;
  std::string areas =
      "FILEAREA \"OWN.FILES\"\n{\nGROUP \"A\"\nPATH \"Files/Own\"\nLINK 2:5020/10\n}\n"
      "FILEAREA \"AKA.FILES\"\n{\nAKA 2:5020/1.7\nGROUP \"A\"\nPATH \"Files/Aka\"\n"
      "LINK 2:5020/10\n}\n";
  std::string links =
      "LINK 2:5020/10\n{\nAKA 2:5020/1\nGROUP \"A\"\nOLDCHECKDAYS 9\nOLDCHECKSENDMESSAGE Yes\n"
      "OLDCHECKTEMPLATE \"idle.tpl\"\n}\n"
      "LINK 2:5020/11\n{\nAKA 2:5020/1\nGROUP \"A\"\n}\n";
  std::string main =
      env.BasicMain() +
      "BOXOUTBOUNDDIR \"boxes\"\nTEMPLATEDIR \"tpl\"\nDIRCASE UP\nLimitation 2:5020/11 passive\n";
  ASSERT_EQ(Load(env, main, areas, links), "no error");
  const Config& c = env.config;
  ASSERT_EQ(c.archivers.size(), 1u);
  ASSERT_EQ(c.areas.size(), 2u);
  EXPECT_EQ(c.areas[0].Aka, "2:5020/1");  // from ADDRESS
  EXPECT_EQ(c.areas[1].Aka, "2:5020/1.7");
  EXPECT_EQ(c.areas[0].Path, "Files/OWN/");  // DIRCASE changes the area's own name only
  EXPECT_TRUE(env.Exists("Files/OWN"));
  EXPECT_FALSE(env.Exists("FILES"));
  ASSERT_EQ(c.links.size(), 2u);
  EXPECT_EQ(c.links[0].OldCheckTemplate, "tpl/idle.tpl");
  EXPECT_EQ(c.links[1].Status, LinkStatus::kPassive);  // links.ctl is read before QUVIX.CTL
}

// A link's template name fits its room alone but may not once TEMPLATEDIR is put before it;
// the refusal names the line of the link file that gave the name.
TEST(LoadConfigurationTest, LinkTemplateBeyondItsRoomWithTheTemplateDir) {
  const size_t fits = kOldCheckTemplateChars - std::string("tpl/").size();
  for (size_t size : {fits, fits + 1}) {
    ConfigEnv env;
    std::string name(size, 't');
    std::string links =
        "LINK 2:5020/10\n{\nAKA 2:5020/1\nGROUP \"A\"\nOLDCHECKTEMPLATE \"" + name + "\"\n}\n";
    EXPECT_EQ(
        Load(env, env.BasicMain() + "BOXOUTBOUNDDIR \"boxes\"\nTEMPLATEDIR \"tpl\"\n", "", links),
        size == fits ? "no error"
                     : "links.ctl|5|value of (OLDCHECKTEMPLATE) with (TEMPLATEDIR) too "
                       "long, at most 199 characters")
        << size;
    if (size == fits) {
      EXPECT_EQ(env.config.links.at(0).OldCheckTemplate, "tpl/" + name);
    }
  }
}

// Adds one file at a time and expects the next one in reading order to be reported, so the steps
// cannot be swapped. The error names the file in upper case, whatever the case on disk.
TEST(LoadConfigurationTest, FirstMissingFileStops) {
  ConfigEnv env;
  EXPECT_EQ(FatalOf([&] { LoadConfiguration(env.ctx); }),
            "OPEN|-1|configuration file (COMPRESS.CFG) not found");
  env.Write("COMPRESS.CFG", kCompress);
  EXPECT_EQ(FatalOf([&] { LoadConfiguration(env.ctx); }),
            "OPEN|-1|configuration file (AREAS.CTL) not found");
  env.Write("AREAS.CTL", "");  // found in any case
  // A name that another program adds in another letter case is seen after a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(FatalOf([&] { LoadConfiguration(env.ctx); }),
            "OPEN|-1|configuration file (LINKS.CTL) not found");
  env.Write("links.ctl", "");
  EXPECT_EQ(FatalOf([&] { LoadConfiguration(env.ctx); }),
            "OPEN|-1|configuration file (QUVIX.CTL) not found");
}

}  // namespace
}  // namespace quvix
