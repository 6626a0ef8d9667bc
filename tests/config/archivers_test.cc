/*
 * Covers both halves of archiver support: reading definitions from COMPRESS.CFG into
 * env.config.archivers, and finding an entry by a file's bytes or by name. The reader's tests
 * write a text, read it back and compare either the stored records or the fatal error. The lookup
 * test feeds a table made by that same reader to the finders, which answer with an index into it,
 * or -1.
 */
#include "quvix/config/archivers.h"

#include <gtest/gtest.h>

#include "tests/config/config_env.h"

namespace quvix {
namespace {

using testing::ConfigEnv;
using testing::FatalOf;

std::string ReadArchivers(ConfigEnv& env, const std::string& text) {
  env.Write("COMPRESS.CFG", text);
  return FatalOf([&] { ReadArchiverFile(env.ctx, "COMPRESS.CFG"); });
}

TEST(ArchiverFileTest, DefinitionAsWritten) {
  ConfigEnv env;
  // Lines prefixed W32 count and the OS2 line is skipped. In the stored commands %a becomes %s,
  // while %f becomes file_id.diz for EXTRACT but %s for ADD; longer words such as %archive work
  // the same, and a tab or double space shrinks to one space.
  ASSERT_EQ(ReadArchivers(env,
                          "; packers\r\nARCHIVER ZIP\r\n  IDENT 0,504b0304\r\n"
                          "  W32 EXTRACT unzip -o %a %f\r\n  OS2 EXTRACT ignored\r\n"
                          "  W32\r\n  ADD zip\t%a  %f\r\nEND\r\n"
                          "ARCHIVER ARJ\nIDENT -2,60EA\nADD arj a %archive %file\nEND\n"
                          "ARCHIVER HALF\nEXTRACT\nEND\n"),
            "no error");
  auto& t = env.config.archivers;
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].Name, "ZIP");
  EXPECT_EQ(t[0].Offset, 0);
  EXPECT_EQ(t[0].Signature, std::string("\x50\x4b\x03\x04"));
  EXPECT_EQ(t[0].Extract, "unzip -o %s file_id.diz");
  EXPECT_EQ(t[0].Add, "zip %s %s");
  EXPECT_EQ(t[1].Offset, -2);
  EXPECT_EQ(t[1].Signature, std::string("\x60\xea"));
  EXPECT_EQ(t[1].Add, "arj a %s %s");
  EXPECT_EQ(t[2].Signature, "");
  EXPECT_EQ(t[2].Extract, "");  // EXTRACT without a program is ignored
}

TEST(ArchiverFileTest, Errors) {
  std::string def = "ARCHIVER X\nEND\n";
  std::string many;
  for (int i = 0; i < 39; ++i) many += def;
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"; only comments\n\nnothing here\n", "COMPRESS|-1|no packer(s) specified"},
      {"ARCHIVER ZIP\nIDENT 0,504b\n", "COMPRESS|-1|no packer(s) specified"},  // no END
      {many, "no error"},
      {many + def, "COMPRESS.CFG|80|too many archivers, at most 39"},
      {"ARCHIVER ZIP\nIDENT 0,50zz\nEND\n",
       "COMPRESS.CFG|2|wrong (IDENT) signature (50zz). must be hexadecimal digits"},
      {std::string("\0\x01\x02 ARCHIVER\xff\n", 14), "COMPRESS|-1|no packer(s) specified"},
  };
  for (const Case& c : cases) {
    // A new environment per case keeps definitions of one case from counting towards the limit of
    // the next.
    ConfigEnv env;
    EXPECT_EQ(ReadArchivers(env, c.text), c.expected) << c.text.substr(0, 40);
  }
  ConfigEnv env;
  EXPECT_EQ(FatalOf([&] { ReadArchiverFile(env.ctx, "COMPRESS.CFG"); }),
            "OPEN|-1|configuration file (COMPRESS.CFG) not found");
}

TEST(ArchiverFileTest, OddDigitIsIgnored) {
  ConfigEnv env;
  // Nine digits make four whole bytes, 52 61 72 21, which spell "Rar!"; the ninth digit has no
  // partner and is dropped.
  ASSERT_EQ(ReadArchivers(env, "ARCHIVER R\nIDENT 7,526172211\nEND\n"), "no error");
  EXPECT_EQ(env.config.archivers[0].Signature, std::string("Rar!"));
  EXPECT_EQ(env.config.archivers[0].Offset, 7);
}

TEST(ArchiverLookupTest, BySignatureAndName) {
  ConfigEnv env;
  ASSERT_EQ(ReadArchivers(env,
                          "ARCHIVER NONE\nEND\n"
                          "ARCHIVER TAIL\nIDENT -3,454e44\nEND\n"
                          "ARCHIVER ZIP\nIDENT 0,504B0304\nEND\n"
                          "ARCHIVER MID\nIDENT 2,4142\nEND\n"),
            "no error");
  auto& t = env.config.archivers;
  env.Write("a.zip", std::string("PK\x03\x04rest", 8));
  // A negative offset counts from the end: -3 in these 7 bytes starts at index 4, where END
  // stands.
  env.Write("a.tail", "xxxxEND");
  env.Write("a.mid", "..AB..");
  env.Write("short", "P");
  // This also proves that NONE, which has no signature, does not match every file; otherwise the
  // answer would be 0.
  env.Write("other", "nothing known");
  // A signature beyond the ends a digest keeps: found by reading the file.
  std::string far(kDigestHead + kDigestTail + 100, '.');
  // The tail kept by a digest starts at kDigestHead + 100 here, so AB at kDigestHead + 10 lies in
  // neither kept part.
  far.replace(kDigestHead + 10, 2, "AB");
  env.Write("far", far);
  Disk& disk = env.ctx.disk;
  const std::pair<const char*, int> cases[] = {
      {"a.zip", 2}, {"a.tail", 1}, {"a.mid", 3}, {"short", -1}, {"other", -1}};
  for (const auto& [name, index] : cases) {
    EXPECT_EQ(FindArchiverForFile(disk, t, env.Path(name)), index) << name;
    // The bytes one reading kept answer alike.
    FileDigest digest;
    ASSERT_TRUE(ReadFileDigest(disk, env.Path(name), &digest).ok());
    EXPECT_EQ(FindArchiverForFile(disk, t, env.Path(name), digest), index) << name;
  }
  EXPECT_EQ(FindArchiverForFile(disk, t, env.Path("missing")), -1);
  FileDigest far_digest;
  ASSERT_TRUE(ReadFileDigest(disk, env.Path("far"), &far_digest).ok());
  EXPECT_EQ(FindArchiverForFile(disk, t, env.Path("far")), -1);  // MID looks at offset 2
  // t refers to the live table, so this moves MID's signature to where AB was put. The digest
  // cannot answer for that offset, and the lookup has to go to the file itself.
  t[3].Offset = static_cast<int>(kDigestHead) + 10;
  EXPECT_EQ(FindArchiverForFile(disk, t, env.Path("far"), far_digest), 3);
  EXPECT_EQ(FindArchiverByName(t, "zip"), 2);
  EXPECT_EQ(FindArchiverByName(t, "none"), 0);  // no IDENT, still found by name
  EXPECT_EQ(FindArchiverByName(t, "RAR"), -1);
}

}  // namespace
}  // namespace quvix
