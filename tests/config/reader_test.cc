#include "quvix/config/reader.h"

#include <gtest/gtest.h>

#include "quvix/base/fatal.h"
#include "quvix/config/values.h"
#include "tests/foundation/test_env.h"
#include "tests/support/working_dir.h"

namespace quvix {
namespace {

using testing::TempDir;
using testing::TestLog;

// A comment has to start the line. A single slash or a # does not make one, and a semicolon after
// a keyword is part of the value.
TEST(ReaderValuesTest, Comments) {
  EXPECT_TRUE(IsCommentLine(""));
  EXPECT_TRUE(IsCommentLine("; text"));
  EXPECT_TRUE(IsCommentLine("// text"));
  EXPECT_FALSE(IsCommentLine("/ text"));
  EXPECT_FALSE(IsCommentLine("# text"));
  EXPECT_FALSE(IsCommentLine("KEY ;not a trailing comment"));
}

// The keyword is matched as a prefix in any case, so UTCX 3 is UTC with the value "X 3". Whoever
// tests several keywords on a line must therefore mind those that begin with another. Spaces
// around the value are cut off, but tabs are kept.
TEST(ReaderValuesTest, WordValue) {
  struct Case {
    const char* line;
    const char* keyword;
    bool accepted;
    const char* value;
  } cases[] = {
      {"ADDRESS 2:5020/1", "ADDRESS", true, "2:5020/1"},
      {"address   2:5020/1   ", "ADDRESS", true, "2:5020/1"},
      {"AKA2:5020/2", "AKA", true, "2:5020/2"},  // no separator needed
      {"UTCX 3", "UTC", true, "X 3"},
      {"UTC", "UTC", true, ""},
      {"KEY \tv\t ", "KEY", true, "\tv\t"},  // tabs stay
      {"KE", "KEY", false, ""},
      {"OTHER 1", "KEY", false, ""},
  };
  for (const auto& c : cases) {
    // A line that is refused must leave the output alone, and the preset text shows whether it
    // did.
    std::string v = "unchanged";
    EXPECT_EQ(GetWordValue(c.line, c.keyword, &v), c.accepted) << c.line;
    EXPECT_EQ(v, c.accepted ? c.value : "unchanged") << c.line;
  }
}

// Stricter than the word form: at least one space must follow the keyword, and the value must
// start with a quote and end with a different one, with nothing but spaces after it. Quotes in
// between belong to the value.
TEST(ReaderValuesTest, QuotedValue) {
  struct Case {
    const char* line;
    bool accepted;
    const char* value;
  } cases[] = {
      {"INBOUNDDIR \"/ftn/in\"", true, "/ftn/in"},
      {"INBOUNDDIR  \"/ftn/in\"  ", true, "/ftn/in"},
      {"inbounddir \"/ftn/in\"", true, "/ftn/in"},
      {"INBOUNDDIR\t\"/ftn/in\"", false, ""},  // a tab is no separator
      {"INBOUNDDIR\"/ftn/in\"", false, ""},
      {"INBOUNDDIR /ftn/in", false, ""},
      {"INBOUNDDIR \"/ftn/in", false, ""},  // unterminated
      {"INBOUNDDIR \"", false, ""},         // one quote only
      {"INBOUNDDIR \"\"", true, ""},
      {"INBOUNDDIR \"a\" b", false, ""},
      {"INBOUNDDIR \"say \"hi\" now\"", true, "say \"hi\" now"},
  };
  for (const auto& c : cases) {
    std::string v = "unchanged";
    EXPECT_EQ(GetQuotedValue(c.line, "INBOUNDDIR", &v), c.accepted) << c.line;
    EXPECT_EQ(v, c.accepted ? c.value : "unchanged") << c.line;
  }
}

// Five words stand for each answer: yes, on, enable, true and 1 against no, off, disable, false
// and 0, in any case. Unlike the word form, the keyword must be followed by a space.
TEST(ReaderValuesTest, YesNoValue) {
  struct Case {
    const char* line;
    bool accepted;
    int flag;
  } cases[] = {
      {"BACKUPAREAS yes", true, 1},     {"BACKUPAREAS ON", true, 1},
      {"BACKUPAREAS Enable", true, 1},  {"BACKUPAREAS true  ", true, 1},
      {"BACKUPAREAS 1", true, 1},       {"BACKUPAREAS Disable", true, 0},
      {"BACKUPAREAS 0", true, 0},       {"BACKUPAREAS   no", true, 0},
      {"BACKUPAREAS off", true, 0},     {"BACKUPAREAS FALSE", true, 0},
      {"BACKUPAREAS maybe", false, -1}, {"BACKUPAREAS", false, -1},
      {"BACKUPAREAS ", false, -1},      {"BACKUPAREASyes", false, -1},
      {"BACKUPAREAS\tyes", false, -1},
  };
  for (const auto& c : cases) {
    // Starts at -1, which is neither answer, so a refused line can be seen to leave it unchanged.
    int flag = -1;
    EXPECT_EQ(GetYesNoValue(c.line, "BACKUPAREAS", &flag), c.accepted) << c.line;
    EXPECT_EQ(flag, c.flag) << c.line;
  }
  // The same helper also takes a bool as its output.
  bool b = false;
  EXPECT_TRUE(GetYesNoValue("X On", "X", &b));
  EXPECT_TRUE(b);
}

// A number is read from the start of the value and the rest is ignored, so "-3 days" gives -3.
// Text without a number is accepted too and gives 0, replacing the earlier value.
TEST(ReaderValuesTest, NumbersAndChoices) {
  int n = 99;
  EXPECT_TRUE(GetNumberValue("KEEPDAYS 14", "KEEPDAYS", &n));
  EXPECT_EQ(n, 14);
  EXPECT_TRUE(GetNumberValue("KEEPDAYS -3 days", "KEEPDAYS", &n));
  EXPECT_EQ(n, -3);
  EXPECT_TRUE(GetNumberValue("KEEPDAYS x", "KEEPDAYS", &n));
  EXPECT_EQ(n, 0);
  // Choices are numbered from 0 and compared as whole words in any case; LOWER does not match LOW
  // and gives -1.
  EXPECT_EQ(ChoiceIndex("low", {"UP", "LOW", "DONTTOUCH"}), 1);
  EXPECT_EQ(ChoiceIndex("LOWER", {"UP", "LOW", "DONTTOUCH"}), -1);
}

// A small configuration language on top of the reader, the way the real file readers use it:
// KEY word settings, #INCLUDE, and BLOCK "name" blocks whose body takes ITEM lines.
struct Record {
  // Name the reader reported for the line, so entries from an included file can be told from the
  // others.
  std::string file;
  // For a block, the line that opened it rather than the one that closed it.
  int line;
  // The kind and the value, as in "key 1", or for a block its name and items, as in "block b,1,2".
  std::string what;
};

// Returns the settings in reading order, those of included files at the place of the include. An
// unknown line ends it with a FatalError, and the records gathered so far are lost.
std::vector<Record> ReadAll(ConfigReader& reader) {
  std::vector<Record> out;
  std::string line, value;
  while (reader.NextSetting(&line)) {
    // Must come before the keyword tests: an include line is no KEY or BLOCK and would end as an
    // unknown keyword.
    if (reader.TryInclude(line)) continue;
    // A closing brace outside a block is passed over. Blank lines do not get this far, so front()
    // has a character to look at.
    if (line.front() == '}') continue;
    if (GetQuotedValue(line, "BLOCK", &value)) {
      // Saved now because reading the body moves the line number on.
      int at = reader.line_number();
      reader.OpenBlock("BLOCK");
      std::string body;
      while (reader.NextBlockLine("BLOCK", &body)) {
        std::string item;
        // UnknownKeyword throws, so the line below runs only with an item that was read.
        if (!GetWordValue(body, "ITEM", &item)) reader.UnknownKeyword(body);
        value += "," + item;
      }
      out.push_back({reader.name(), at, "block " + value});
    } else if (GetWordValue(line, "KEY", &value)) {
      out.push_back({reader.name(), reader.line_number(), "key " + value});
    } else {
      reader.UnknownKeyword(line);
    }
  }
  return out;
}

class ReaderTest : public ::testing::Test {
 protected:
  ReaderTest() : t_(PosixDisk()) {}

  // Writes test.ctl anew on each call, so a test can read several texts in turn; other files
  // written earlier stay and can be included.
  std::vector<Record> Read(const std::string& text) {
    tmp_.Write("test.ctl", text);
    ConfigReader reader(PosixDisk(), t_.log, "test.ctl");
    return ReadAll(reader);
  }
  // For texts that must fail: returns the error for a closer look.
  FatalError ReadFatal(const std::string& text) {
    try {
      Read(text);
    } catch (const FatalError& e) {
      return e;
    }
    ADD_FAILURE() << "no fatal error";
    // Reached only when nothing was thrown. The failure is recorded already, and the empty error
    // merely lets the test go on.
    return FatalError("", 0, false, "");
  }

  TempDir tmp_;
  // The reader takes relative names from the process's directory, as start-up leaves it.
  testing::ScopedWorkingDir in_tmp_{tmp_.dir()};
  TestLog t_;
};

// The error bears the name OPEN instead of the file's, shows no line and quotes the file name in
// upper case.
TEST_F(ReaderTest, MissingFileIsFatalUnderOpen) {
  try {
    ConfigReader reader(PosixDisk(), t_.log, "links.ctl");
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.name(), "OPEN");
    EXPECT_FALSE(e.show_line());
    EXPECT_EQ(e.message(), "configuration file (LINKS.CTL) not found");
  }
}

TEST_F(ReaderTest, FindsTheFileInAnyCase) {
  tmp_.Write("LINKS.CTL", "KEY 1\n");
  ConfigReader reader(PosixDisk(), t_.log, "links.ctl");
  auto recs = ReadAll(reader);
  ASSERT_EQ(recs.size(), 1u);
  // The reported name is the one that was asked for, not the spelling on disk.
  EXPECT_EQ(recs[0].file, "links.ctl");
}

// A line holds at most 299 characters; what exceeds that becomes a line of its own and is counted,
// so later numbers are higher than in an editor.
TEST_F(ReaderTest, LinesAreCountedAndLongLinesSplit) {
  // KEY, a space and 295 x make exactly 299 characters, so the cut falls just before "KEY rest".
  std::string text = "\n   ; comment\n// other\n\tKEY a\r\nKEY " + std::string(295, 'x') +
                     "KEY rest\nKEY last-without-newline";
  auto recs = Read(text);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].line, 4);
  EXPECT_EQ(recs[0].what, "key a");  // the CR before LF is dropped
  EXPECT_EQ(recs[1].line, 5);
  EXPECT_EQ(recs[1].what, "key " + std::string(295, 'x'));  // 299 characters in all
  EXPECT_EQ(recs[2].line, 6);  // the rest of the long line is a line of its own
  EXPECT_EQ(recs[2].what, "key rest");
  EXPECT_EQ(recs[3].line, 7);

  // A 350-character line: the 51 characters after the cut are line 2, no keyword there.
  FatalError e = ReadFatal("KEY " + std::string(346, 'x') + "\n");
  EXPECT_EQ(e.name(), "test.ctl");
  EXPECT_TRUE(e.show_line());
  EXPECT_EQ(e.line(), 2);
  EXPECT_EQ(e.message(), "unknown keyword (" + std::string(51, 'X') + ")");
}

TEST_F(ReaderTest, UnknownKeywordQuotesTheLineInUpperCase) {
  FatalError e = ReadFatal("KEY 1\n; note\n\nfoo bar 1\n");
  EXPECT_EQ(e.line(), 4);
  EXPECT_EQ(e.message(), "unknown keyword (FOO BAR 1)");
  EXPECT_EQ(ReadFatal("#DEFINE x\n").message(), "unknown keyword (#DEFINE X)");
}

// The opening brace must stand on one of the 22 lines after the keyword. With 21 comments it is on
// the 22nd and is found; with 22 it comes too late. Text after the brace on its line is ignored.
TEST_F(ReaderTest, BlockBraceSearch) {
  auto comments = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "; comment " + std::to_string(i) + "\n";
    return s;
  };
  auto recs =
      Read("BLOCK \"b\"\n" + comments(21) + "{ rest ignored\nITEM 1\n; c\nITEM 2\n}\nKEY z\n");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].what, "block b,1,2");
  EXPECT_EQ(recs[1].line, 28);

  FatalError e = ReadFatal("BLOCK \"b\"\n" + comments(22) + "{\n}\n");
  EXPECT_EQ(e.name(), "test.ctl");
  EXPECT_FALSE(e.show_line());
  EXPECT_EQ(e.message(), "structure (BLOCK) initialized, but not described. ({) not found");

  // While the brace is sought lines are cut at 99: a 150-character line counts as two.
  std::string longline = std::string(150, 'k') + "\n";
  // 150 characters make pieces of 99 and 51, so 19 comments and this line use up 21 of the 22
  // places and the brace takes the last. One comment more is too many.
  EXPECT_EQ(Read("BLOCK \"b\"\n" + comments(19) + longline + "{\n}\n").size(), 1u);
  EXPECT_FALSE(ReadFatal("BLOCK \"b\"\n" + comments(20) + longline + "{\n}\n").show_line());

  // A brace on the keyword's own line belongs to the value: the quoted form fails.
  EXPECT_EQ(ReadFatal("BLOCK \"b\" {\nITEM 1\n}\n").message(), "unknown keyword (BLOCK \"B\" {)");
  // The end of the file while the brace is sought.
  EXPECT_FALSE(ReadFatal("BLOCK \"b\"\n").show_line());
}

// A bad line in a body is reported with its line, blank and comment lines counted. A missing
// closing brace has no line to show.
TEST_F(ReaderTest, BlockBodyErrors) {
  FatalError e = ReadFatal("BLOCK \"b\"\n{\n\nITEM 1\n; c\nbogus 2\n}\n");
  EXPECT_TRUE(e.show_line());
  EXPECT_EQ(e.line(), 6);
  EXPECT_EQ(e.message(), "unknown keyword (BOGUS 2)");

  e = ReadFatal("BLOCK \"b\"\n{\nITEM 1\n");
  EXPECT_FALSE(e.show_line());
  EXPECT_EQ(e.message(), "structure (BLOCK) not closed. (}) not found");
}

TEST_F(ReaderTest, IncludeReadsInPlaceAndNumberingContinues) {
  tmp_.Write("sub/inc.ctl", "KEY i1\n\nKEY i2\n");
  auto recs = Read("KEY a\n#INCLUDE \"sub/inc.ctl\"\nKEY b\n");
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[1].file, "sub/inc.ctl");
  EXPECT_EQ(recs[2].line, 3);
  EXPECT_EQ(recs[3].file, "test.ctl");
  EXPECT_EQ(recs[3].line, 3);

  // An error in the included file names it as written; one after the include is counted on.
  tmp_.Write("bad.ctl", "KEY 1\nwrong\n");
  FatalError e = ReadFatal("#INCLUDE \"bad.ctl\"\n");
  EXPECT_EQ(e.name(), "bad.ctl");
  EXPECT_EQ(e.line(), 2);
  std::string ten;
  for (int i = 0; i < 9; ++i) ten += "KEY " + std::to_string(i) + "\n";
  e = ReadFatal(ten + "#INCLUDE \"sub/inc.ctl\"\nKEY x\nwrong\n");
  EXPECT_EQ(e.name(), "test.ctl");
  EXPECT_EQ(e.line(), 12);

  e = ReadFatal("#INCLUDE \"nowhere.ctl\"\n");
  EXPECT_EQ(e.name(), "OPEN");
  EXPECT_EQ(e.message(), "configuration file (NOWHERE.CTL) not found");
}

// The closing brace in the including file does not count for a block opened in the included one: a
// block has to end in the file it began in.
TEST_F(ReaderTest, ABlockDoesNotRunPastTheEndOfAnIncludedFile) {
  tmp_.Write("inc.ctl", "BLOCK \"b\"\n{\nITEM 1\n");
  FatalError e = ReadFatal("#INCLUDE \"inc.ctl\"\n}\n");
  EXPECT_EQ(e.name(), "inc.ctl");
  EXPECT_EQ(e.message(), "structure (BLOCK) not closed. (}) not found");
}

// The limit concerns included files; the outermost one is not counted. A file that includes itself
// is stopped on its include line, with its name quoted as written.
TEST_F(ReaderTest, RecursiveIncludeStopsAtTheDepthLimit) {
  tmp_.Write("loop.ctl", "KEY x\n#INCLUDE \"loop.ctl\"\n");
  FatalError e = ReadFatal("#INCLUDE \"loop.ctl\"\n");
  EXPECT_EQ(e.name(), "loop.ctl");
  EXPECT_TRUE(e.show_line());
  EXPECT_EQ(e.line(), 2);
  EXPECT_EQ(e.message(), "#INCLUDE (loop.ctl) nested more than 16 files deep");

  // Sixteen nested files are fine.
  for (int i = 1; i <= 16; ++i) {
    std::string next = i < 16 ? "#INCLUDE \"n" + std::to_string(i + 1) + ".ctl\"\n" : "";
    tmp_.Write("n" + std::to_string(i) + ".ctl", "KEY " + std::to_string(i) + "\n" + next);
  }
  // Sixteen files give one record each, and KEY end in the outermost file makes 17.
  EXPECT_EQ(Read("#INCLUDE \"n1.ctl\"\nKEY end\n").size(), 17u);
}

TEST_F(ReaderTest, DirectoryChoiceAndRoom) {
  tmp_.Write("test.ctl", "X\n");
  ConfigReader reader(PosixDisk(), t_.log, "test.ctl");
  std::string line;
  ASSERT_TRUE(reader.Next(&line));
  OptionalSetting dir;
  // A reading that creates no directory records the missing one with its file and line.
  Config config;
  ConfigIo io(PosixDisk(), t_.clock, t_.log, config);
  std::vector<MissingDirectory> missing;
  io.missing_dirs = &missing;
  const std::string line_ab = "INBOUNDDIR \"" + tmp_.Path("a/b") + "\"";
  EXPECT_TRUE(ReadDir(io, reader, line_ab, "INBOUNDDIR", 200, &dir));
  EXPECT_EQ(PosixDisk().FileClass(tmp_.Path("a")), 0);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].path, tmp_.Path("a/b/"));
  EXPECT_EQ(missing[0].file, "test.ctl");
  EXPECT_EQ(missing[0].line, 1);
  io.missing_dirs = nullptr;
  EXPECT_TRUE(ReadDir(io, reader, line_ab, "INBOUNDDIR", 200, &dir));
  EXPECT_EQ(dir, tmp_.Path("a/b/"));
  EXPECT_EQ(PosixDisk().FileClass(tmp_.Path("a/b")), 7);
  EXPECT_FALSE(ReadDir(io, reader, "INBOUNDDIR " + tmp_.Path("c"), "INBOUNDDIR", 200, &dir));

  int index = -1;
  EXPECT_TRUE(reader.GetChoiceValue("DIRCASE low", "DIRCASE", {"UP", "LOW", "DONTTOUCH"}, &index,
                                    "unknown (DIRCASE) type"));
  EXPECT_EQ(index, 1);
  try {
    reader.GetChoiceValue("DIRCASE mixed", "DIRCASE", {"UP", "LOW"}, &index,
                          "unknown (DIRCASE) type. may be (UP | LOW | DONTTOUCH)");
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.line(), 1);
    EXPECT_TRUE(e.show_line());
    EXPECT_EQ(e.message(), "unknown (DIRCASE) type. may be (UP | LOW | DONTTOUCH)");
  }

  reader.CheckRoom(std::string(29, 'a'), "tag", 29);
  try {
    reader.CheckRoom(std::string(30, 'a'), "tag", 29);
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message(), "value of (TAG) too long, at most 29 characters");
  }
}

TEST_F(ReaderTest, OddBytesAreOrdinaryText) {
  // The length is given because the text holds a NUL, at which the constructor would otherwise
  // stop. The same goes for the expected value below.
  std::string text("KEY a\0b\n", 8);
  text += "KEY \xff\xfe\rmid\n";
  text += "KEY \"open\n";
  // The literal is split because a hex escape takes in all hex digits that follow, and the a of
  // "after" is one.
  text +=
      "KEY cut\x1a"
      "after ctrl-z\n";
  auto recs = Read(text);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].what, std::string("key a\0b", 7));
  EXPECT_EQ(recs[1].what, "key \xff\xfe\rmid");  // a lone CR stays
  EXPECT_EQ(recs[2].what, "key \"open");
  // Nothing from the 0x1a byte onwards reaches the value, and no further record follows.
  EXPECT_EQ(recs[3].what, "key cut");
}

}  // namespace
}  // namespace quvix
