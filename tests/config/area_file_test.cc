#include "quvix/config/area_file.h"

#include <gtest/gtest.h>

#include "quvix/config/limits.h"
#include "tests/config/config_env.h"

namespace quvix {
namespace {

using testing::ConfigEnv;
using testing::FatalOf;

std::string ReadAreas(ConfigEnv& env, const std::string& text) {
  env.Write("areas.ctl", text);
  return FatalOf([&] { ReadAreaFile(env.ctx, "areas.ctl"); });
}

std::string Block(const std::string& more) {
  return "FILEAREA \"TEST.FILES\"\n{\n  GROUP \"A\"\n  LINK 2:5020/10\n" + more + "}\n";
}

TEST(AreaFileTest, Errors) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"FILEAREA TEST.FILES\n", "areas.ctl|1|unknown keyword (FILEAREA TEST.FILES)"},
      {Block("  LINK 1:2345\n"),
       "areas.ctl|5|structure (FILEAREA). (READONLY: 1:2345) is incorrect. must be "
       "(zone:net/node[.point])"},
      {Block("  READONLY 2:5020/11\n  READONLY 2:5020/x.y\n"),
       "areas.ctl|6|structure (FILEAREA). (READONLY: 2:5020/x.y) is incorrect. must be "
       "(zone:net/node[.point])"},
      {Block("  AKA 2:5020\n"),
       "areas.ctl|5|structure (FILEAREA). (AKA: 2:5020) is incorrect. must be "
       "(zone:net/node[.point])"},
      {Block("  SIZE 10\n"), "areas.ctl|5|unknown keyword (SIZE 10)"},
      {"FILEAREA \"X\"\n{\n}\n", "areas.ctl|-1|structure (FILEAREA). (GROUP) not defined"},
      // NULL names no group, also after a group was named.
      {Block("  GROUP \"null\"\n"), "areas.ctl|-1|structure (FILEAREA). (GROUP) not defined"},
      {"FILEAREA \"X\"\n{\nGROUP \"A\"\n}\n",
       "areas.ctl|-1|structure (FILEAREA). no one of (LINK) not defined"},
      {"FILEAREA \"X\"\n" + std::string(22, ';') + "\n",
       "areas.ctl|-1|structure (FILEAREA) initialized, but not described. ({) not found"},
      {"FILEAREA \"X\"\n{\nGROUP \"A\"\n",
       "areas.ctl|-1|structure (FILEAREA) not closed. (}) not found"},
      {"FILEAREA \"" + std::string(30, 'T') + "\"\n",
       "areas.ctl|1|value of (FILEAREA) too long, at most 29 characters"},
      {Block("  DESCRIPTION \"" + std::string(100, 'd') + "\"\n"),
       "areas.ctl|5|value of (DESCRIPTION) too long, at most 99 characters"},
      // A 1 MB line: the first 299 characters are the line quoted, the message is cut at its
      // room of 299 characters.
      {std::string(1 << 20, 'x'), "areas.ctl|1|unknown keyword (" + std::string(282, 'X')},
  };
  for (const Case& c : cases) {
    ConfigEnv env;
    EXPECT_EQ(ReadAreas(env, c.text), c.expected) << c.text.substr(0, 80);
  }
}

TEST(AreaFileTest, ListLimits) {
  for (const char* keyword : {"LINK", "READONLY"}) {
    std::string more;
    for (int i = 0; i < 51; ++i)
      more += std::string(keyword) + " 2:5020/" + std::to_string(i) + "\n";
    ConfigEnv env;
    int line = std::string(keyword) == "LINK" ? 54 : 55;  // the block has one LINK
    EXPECT_EQ(ReadAreas(env, Block(more)),
              "areas.ctl|" + std::to_string(line) + "|too many (" + keyword + "), at most 50");
  }
  // A full table is read; one block more is refused at its keyword line (a block is 5 lines).
  std::string areas;
  for (size_t i = 0; i < kMaxAreas; ++i) areas += Block("");
  ConfigEnv full;
  EXPECT_EQ(ReadAreas(full, areas), "no error");
  EXPECT_EQ(full.config.areas.size(), kMaxAreas);
  ConfigEnv over;
  EXPECT_EQ(ReadAreas(over, areas + Block("")), "areas.ctl|" + std::to_string(kMaxAreas * 5 + 1) +
                                                    "|too many (FILEAREA), at most " +
                                                    std::to_string(kMaxAreas));
}

// Every text value fits its room exactly and is refused one character beyond it.
TEST(AreaFileTest, TextRooms) {
  testing::ExpectTextRooms("areas.ctl",
                           {
                               {"AKA", kAreaAkaChars, "2:5020/1.", false},
                               {"PATH", kAreaPathChars, "", true},
                               {"GROUP", kAreaGroupChars, "", true},
                               {"DESCRIPTION", kAreaDescriptionChars, "", true},
                               {"READONLY", kAreaLinkChars, "2:5020/1.", false},
                               {"LINK", kAreaLinkChars, "2:5020/1.", false},
                           },
                           [](const std::string& line) {
                             ConfigEnv env;
                             return ReadAreas(env, Block(line));
                           });
}

TEST(AreaFileTest, PassthroughAndDefaults) {
  ConfigEnv env;
  ASSERT_EQ(ReadAreas(env, Block("") + Block("  PATH \"\"\n") + Block("  PATH \"files/a\"\n")),
            "no error");
  ASSERT_EQ(env.config.areas.size(), 3u);
  const AreaRecord& a = env.config.areas[0];
  EXPECT_TRUE(a.Passthrough);
  EXPECT_EQ(a.Path, std::nullopt);
  EXPECT_EQ(a.Aka, "");  // ADDRESS is filled in once QUVIX.CTL is read
  EXPECT_EQ(a.Description, "no description for this area");
  EXPECT_EQ(a.ReadSecurity, 0);
  EXPECT_EQ(a.WriteSecurity, 0);
  EXPECT_TRUE(env.config.areas[1].Passthrough);
  EXPECT_FALSE(env.config.areas[2].Passthrough);
  EXPECT_EQ(env.config.areas[2].Path, "files/a/");
}

TEST(AreaFileTest, EveryKeyword) {
  ConfigEnv env;
  // Keywords are read in any letter case, but the tag keeps its own. DESCRIPTION loses just its
  // outer quotes, so the inner pair survives. An address may stand under both READONLY and LINK,
  // and the closing brace may be indented.
  ASSERT_EQ(ReadAreas(env,
                      "FileArea \"lower.Files\"\n{\n  AKA 2:5020/1.2\n"
                      "  DESCRIPTION \"Some \"quoted\" text\"\n  PATH \"f/low\"\n"
                      "  GROUP \"G\"\n  READSECURITY 3\n  WRITESECURITY 4\n"
                      "  READONLY 2:5020/11\n  LINK 2:5020/10\n  LINK 2:5020/11\n }\n"),
            "no error");
  const AreaRecord& a = env.config.areas.at(0);
  EXPECT_EQ(a.Tag, "lower.Files");
  EXPECT_EQ(a.Aka, "2:5020/1.2");
  EXPECT_EQ(a.Description, "Some \"quoted\" text");
  EXPECT_EQ(a.Path, "f/low/");
  EXPECT_EQ(a.Group, "G");
  EXPECT_EQ(a.ReadSecurity, 3);
  EXPECT_EQ(a.WriteSecurity, 4);
  EXPECT_EQ(a.ReadOnly, std::vector<std::string>{"2:5020/11"});
  EXPECT_EQ(a.Link, (std::vector<std::string>{"2:5020/10", "2:5020/11"}));
}

}  // namespace
}  // namespace quvix
