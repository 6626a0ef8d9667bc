#include "quvix/config/link_file.h"

#include <gtest/gtest.h>

#include "quvix/config/limits.h"
#include "tests/config/config_env.h"

namespace quvix {
namespace {

using testing::ConfigEnv;
using testing::FatalOf;

// Writes the text as links.ctl, reads it and returns "no error" or the fatal error as
// name|line|message. Records read so far stay in env.config for the caller to inspect.
std::string ReadLinks(ConfigEnv& env, const std::string& text) {
  env.Write("links.ctl", text);
  return FatalOf([&] { ReadLinkFile(env.ctx, "links.ctl"); });
}

// A block with the two settings every link needs, then `more` lines.
std::string Block(const std::string& more) {
  return "LINK 2:5020/10\n{\n  AKA 2:5020/1\n  GROUP \"A\"\n" + more + "}\n";
}

TEST(LinkFileTest, Errors) {
  // Several cases pin the order of the checks. With AUTOCREATE on, the missing AUTOCREATEGROUP is
  // reported first and PATH only once the group is given. With ForwardRequests on, the list comes
  // first, then the robot, then the password; the robot fails only when set to "null", because it
  // has a default. OLDCHECKDAYS needs a template just when a message is to be sent.
  struct Case {
    // Texts are std::string so that the binary case, built with an explicit length of 16, keeps
    // its zero bytes. Its first line ends at the newline, and the carriage return before it is not
    // quoted in the error. An empty file and a stray closing brace are accepted, and up to 21
    // blank lines may stand between the LINK line and its brace; 22 are too many.
    std::string text;
    std::string expected;
  } cases[] = {
      {"", "no error"},
      {"} stray brace\n", "no error"},
      {"\nLINX 1:2/3\n", "links.ctl|2|unknown keyword (LINX 1:2/3)"},
      {Block("  WHATEVER 1\n"), "links.ctl|5|unknown keyword (WHATEVER 1)"},
      {Block("  TESTCRC32 perhaps\n"), "links.ctl|5|unknown keyword (TESTCRC32 PERHAPS)"},
      {Block("  AKA 1:2345\n"),
       "links.ctl|5|structure (LINK). (AKA: 1:2345) is incorrect. must be "
       "(zone:net/node[.point])"},
      {Block("  OUTBOUNDMODE ftp\n"),
       "links.ctl|5|structure (LINK). unknown (OUTBOUNDMODE) type. may be (BOX | LBOX | BSO)"},
      {Block("  BOXFLAVOUR crash\n"),
       "links.ctl|5|structure (LINK). unknown (BOXFLAVOUR) type. may be (HOLD | DIRECT)"},
      {Block("  BSOFLAVOUR fast\n"),
       "links.ctl|5|structure (LINK). unknown (BSOFLAVOUR) type. may be (NORMAL | HOLD | DIRECT | "
       "CRASH | IMMEDIATE)"},
      {Block("  STATUS sleeping\n"),
       "links.ctl|5|structure (LINK). unknown (STATUS) type. may be (ACTIVE | PASSIVE)"},
      {Block("  AUTOCREATE Yes\n"),
       "links.ctl|-1|structure (LINK). (AUTOCREATE) == (1), but (AUTOCREATEGROUP) not defined"},
      {Block("  OLDCHECKDAYS 30\n  OLDCHECKSENDMESSAGE Yes\n"),
       "links.ctl|-1|structure (LINK). (OLDCHECKDAYS) > 0, but (OLDCHECKTEMPLATE) not defined"},
      {Block("  OLDCHECKDAYS 30\n  OLDCHECKSENDMESSAGE No\n"), "no error"},
      {"LINK 2:5020/10\n{\n  AKA 2:5020/1\n}\n",
       "links.ctl|-1|structure (LINK). no one of (GROUP) not defined"},
      {"LINK 2:5020/10\n{\n  GROUP \"A\"\n}\n", "links.ctl|-1|structure (LINK). (AKA) not defined"},
      {Block("  AUTOCREATE Yes\n  AUTOCREATEGROUP \"NEW\"\n"),
       "links.ctl|-1|structure (LINK). (PATH) not defined"},
      {Block("  ForwardRequests Yes\n"),
       "links.ctl|-1|structure (LINK). ( ForwardRequests ) enabled, but ( ForwardFechoList ) not "
       "defined"},
      {Block("  ForwardRequests Yes\n  FORWARDFECHOLIST \"up.lst\"\n  FORWARDROBOT \"null\"\n"),
       "links.ctl|-1|structure (LINK). ( ForwardRequests ) enabled, but ( ForwardRobot ) not "
       "defined"},
      {Block("  ForwardRequests Yes\n  FORWARDFECHOLIST \"up.lst\"\n"),
       "links.ctl|-1|structure (LINK). ( ForwardRequests ) enabled, but ( ForwardPassword ) not "
       "defined"},
      {"LINK 2:5020/10\n" + std::string(21, '\n') + "{\n AKA 1:1/1\n GROUP \"A\"\n}\n", "no error"},
      {"LINK 2:5020/10\n" + std::string(22, '\n') + "{\n",
       "links.ctl|-1|structure (LINK) initialized, but not described. ({) not found"},
      {"LINK 2:5020/10\n{\n AKA 1:1/1\n",
       "links.ctl|-1|structure (LINK) not closed. (}) not found"},
      {Block("  PASSWORD \"" + std::string(20, 'p') + "\"\n"),
       "links.ctl|5|value of (PASSWORD) too long, at most 19 characters"},
      {"LINK 2:5020/10.1234567890123456789\n",
       "links.ctl|1|value of (LINK) too long, at most 24 characters"},
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "links.ctl|1|unknown keyword (\x89PNG)"},
  };
  for (const Case& c : cases) {
    // Each case starts with no links, so an earlier text cannot affect the limits or the result.
    ConfigEnv env;
    EXPECT_EQ(ReadLinks(env, c.text), c.expected) << c.text;
  }
}

TEST(LinkFileTest, MissingFile) {
  ConfigEnv env;
  // Nothing was written, so opening fails. The message gives the name in upper case although it
  // was asked for in lower case.
  EXPECT_EQ(FatalOf([&] { ReadLinkFile(env.ctx, "links.ctl"); }),
            "OPEN|-1|configuration file (LINKS.CTL) not found");
}

TEST(LinkFileTest, Limits) {
  std::string links;
  for (size_t i = 0; i < kMaxLinks; ++i) {
    links += "LINK 2:5020/" + std::to_string(i) + "\n{\nAKA 2:5020/1\nGROUP \"A\"\n}\n";
  }
  ConfigEnv fits;
  EXPECT_EQ(ReadLinks(fits, links), "no error");
  EXPECT_EQ(fits.config.links.size(), kMaxLinks);
  ConfigEnv over;
  EXPECT_EQ(ReadLinks(over, links + Block("")), "links.ctl|" + std::to_string(kMaxLinks * 5 + 1) +
                                                    "|too many (LINK), at most " +
                                                    std::to_string(kMaxLinks));

  std::string groups;
  for (int i = 0; i < 51; ++i) groups += "GROUP \"G" + std::to_string(i) + "\"\n";
  ConfigEnv many;
  EXPECT_EQ(ReadLinks(many, Block(groups)), "links.ctl|54|too many (GROUP), at most 50");
}

// Every text value fits its room exactly and is refused one character beyond it.
TEST(LinkFileTest, TextRooms) {
  // Addresses are filled up after the point so that they stay valid, and OLDCHECKDAYS is unquoted
  // because the filler is all digits. For PATH the slash added by the reader counts towards the
  // room, so the written value is one character shorter. None of these settings needs another one
  // here, as the switches that would demand it stay off.
  testing::ExpectTextRooms("links.ctl",
                           {
                               {"AKA", kLinkAddressChars, "2:5020/1.", false},
                               {"GROUP", kLinkGroupChars, "", true},
                               {"PASSWORD", kLinkPasswordChars, "", true},
                               {"AUTOCREATEGROUP", kAutoCreateGroupChars, "", true},
                               {"PATH", kLinkPathChars, "", true},
                               {"OLDCHECKDAYS", kOldCheckDaysChars, "", false},
                               {"OLDCHECKTEMPLATE", kOldCheckTemplateChars, "", true},
                               {"FORWARDFECHOLIST", kForwardFechoListChars, "", true},
                               {"FORWARDROBOT", kForwardRobotChars, "", true},
                               {"FORWARDPASSWORD", kForwardPasswordChars, "", true},
                           },
                           [](const std::string& line) {
                             ConfigEnv env;
                             return ReadLinks(env, Block(line));
                           });
}

TEST(LinkFileTest, DefaultsOfAMinimalBlock) {
  ConfigEnv env;
  ASSERT_EQ(ReadLinks(env, Block("")), "no error");
  ASSERT_EQ(env.config.links.size(), 1u);
  const LinkRecord& l = env.config.links[0];
  EXPECT_EQ(l.Link, "2:5020/10");
  EXPECT_EQ(l.Aka, "2:5020/1");
  EXPECT_EQ(l.Group, std::vector<std::string>{"A"});
  EXPECT_EQ(l.Password, "");
  EXPECT_EQ(l.OutboundMode, OutboundModeType::kLBox);
  EXPECT_EQ(l.BoxFlavour, BoxFlavourType::kDirect);
  EXPECT_EQ(l.BSOFlavour, BsoFlavourType::kDirect);
  EXPECT_TRUE(l.TestCRC32);
  EXPECT_EQ(l.Status, LinkStatus::kActive);
  EXPECT_EQ(l.Security, 0);
  EXPECT_EQ(l.OldCheckDays, 0);
  EXPECT_EQ(l.ForwardRobot, "AllFix");
  EXPECT_EQ(l.ForwardFechoList, std::nullopt);
  EXPECT_EQ(l.Path, std::nullopt);
}

// NULL in any case leaves a setting unset, also over a value given before; other texts are
// kept as written.
TEST(LinkFileTest, NullUnsetsASetting) {
  ConfigEnv env;
  ASSERT_EQ(ReadLinks(env, Block("  FORWARDROBOT \"FileFix\"\n  FORWARDROBOT \"null\"\n"
                                 "  FORWARDFECHOLIST \"NuLl\"\n  FORWARDPASSWORD \"NULL \"\n")),
            "no error");
  const LinkRecord& l = env.config.links[0];
  EXPECT_EQ(l.ForwardRobot, std::nullopt);
  EXPECT_EQ(l.ForwardFechoList, std::nullopt);
  EXPECT_EQ(l.ForwardPassword, "NULL ");
}

// OldCheckDays is read as a number the way atoi reads it.
TEST(LinkFileTest, OldCheckDaysIsANumber) {
  const struct {
    const char* text;
    int days;
  } cases[] = {{"30", 30}, {"007", 7}, {"12days", 12}, {"none", 0}, {"-4", -4}};
  for (const auto& c : cases) {
    ConfigEnv env;
    ASSERT_EQ(ReadLinks(env, Block(std::string("  OLDCHECKDAYS ") + c.text + "\n")), "no error");
    EXPECT_EQ(env.config.links[0].OldCheckDays, c.days) << c.text;
  }
}

TEST(LinkFileTest, EveryKeyword) {
  ConfigEnv env;
  ASSERT_EQ(ReadLinks(env,
                      "; links\nLINK 2:5020/10.5\n// before the brace\n{ rest ignored\n"
                      "  AKA 2:5020/1.1\n  group \"A\"\n  GROUP \"B\"\n"
                      "  PASSWORD \"pw\"\n  AUTOCREATEGROUP \"NEW\"\n"
                      "  ForwardRequests on\n  FORWARDFECHOLIST \"up.lst\"\n"
                      "  FORWARDRobot \"FileFix\"\n  FORWARDPassword \"uppw\"\n"
                      "  Security7\n  DEFAULTREADSECURITY 2\n  DEFAULTWRITESECURITY -3\n"
                      "  PATH \"auto\"\n  OUTBOUNDMODE bso\n  BOXFLAVOUR hold\n"
                      "  BSOFLAVOUR Crash\n  TESTCRC32 No\n  AUTOCREATE yes\n"
                      "  OVERWRITEFILES 1\n  LFILE Yes\n  STATUS passive\n  OLDCHECKDAYS 30\n"
                      "  OLDCHECKSETPASSIVE True\n  OLDCHECKSENDMESSAGE Enable\n"
                      "  OLDCHECKTEMPLATE \"idle.tpl\"\n} rest ignored\n"),
            "no error");
  const LinkRecord& l = env.config.links.at(0);
  EXPECT_EQ(l.Link, "2:5020/10.5");
  EXPECT_EQ(l.Aka, "2:5020/1.1");
  EXPECT_EQ(l.Group, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(l.Password, "pw");
  EXPECT_EQ(l.AutoCreateGroup, "NEW");
  EXPECT_TRUE(l.ForwardRequests);
  EXPECT_EQ(l.ForwardFechoList, "up.lst");
  EXPECT_EQ(l.ForwardRobot, "FileFix");
  EXPECT_EQ(l.ForwardPassword, "uppw");
  EXPECT_EQ(l.Security, 7);
  EXPECT_EQ(l.DefaultReadSecurity, 2);
  EXPECT_EQ(l.DefaultWriteSecurity, -3);
  EXPECT_EQ(l.Path, "auto/");
  EXPECT_TRUE(env.Exists("auto"));
  EXPECT_EQ(l.OutboundMode, OutboundModeType::kBso);
  EXPECT_EQ(l.BoxFlavour, BoxFlavourType::kHold);
  EXPECT_EQ(l.BSOFlavour, BsoFlavourType::kCrash);
  EXPECT_FALSE(l.TestCRC32);
  EXPECT_TRUE(l.AutoCreate);
  EXPECT_TRUE(l.OverWriteFiles);
  EXPECT_TRUE(l.LFile);
  EXPECT_EQ(l.Status, LinkStatus::kPassive);
  EXPECT_EQ(l.OldCheckDays, 30);
  EXPECT_TRUE(l.OldCheckSetPassive);
  EXPECT_TRUE(l.OldCheckSendMessage);
  EXPECT_EQ(l.OldCheckTemplate, "idle.tpl");  // TEMPLATEDIR comes with the main file
}

}  // namespace
}  // namespace quvix
