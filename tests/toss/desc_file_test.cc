/*
 * Checks how a file's description is laid out in a list such as files.bbs, and how entries are
 * taken out again. The layout and removal tests are tables: each case starts from default
 * settings, lets its set function change what the case is about, and compares the whole file byte
 * for byte, so padding and line ends count. Writer and remover must read LONGDESCPOS and
 * LONGDESCSTRING alike, since these decide what a continuation line looks like.
 */
#include "quvix/toss/desc_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/support/outbound_fixture.h"

namespace quvix {
namespace {

using testing::RunFixture;

class DescFileTest : public RunFixture {};

// Accepted names fit eight characters plus an extension of three and keep to one letter case;
// 12345678.123 is the full size. Each refused name breaks one rule, as FILE.TEXT with its
// extension of four or LONGNAME1.ZIP with nine characters before the dot. The empty name counts as
// short, so a true result doesn't prove there is a name.
TEST_F(DescFileTest, ShortNames) {
  for (const char* name : {"FILE.ZIP", "file.zip", "", "A", "12345678.123", "{A}-B_C.~'!"}) {
    EXPECT_TRUE(IsShortFileName(name)) << name;
  }
  for (const char* name : {"MixedCase.ZIP", "A.B.C", "FILE.TEXT", "LONGNAME1.ZIP", "A B.ZIP",
                           "A+B.ZIP", "NAME.\xe4"}) {
    EXPECT_FALSE(IsShortFileName(name)) << name;
  }
}

TEST_F(DescFileTest, EntryLayouts) {
  struct Case {
    const char* what;
    std::function<void(MainSettings&)> set;
    const char* file;
    std::vector<std::string> lines;
    const char* entry;
  } cases[] = {
      {"defaults",
       [](MainSettings&) {},
       "FILE.ZIP",
       {"First line", "Second line"},
       "FILE.ZIP     [000] First line\r\n                   Second line\r\n"},
      {"a name of 12 or more meets the counter",
       [](MainSettings&) {},
       "LONGNAME.TEXT",
       {"x"},
       "LONGNAME.TEXT [000] x\r\n"},
      {"dlc off", [](MainSettings& m) { m.DLC = false; }, "A.ZIP", {"d"}, "A.ZIP        d\r\n"},
      {"dlcdigits 0",
       [](MainSettings& m) { m.DLCDIGITS = 0; },
       "A.ZIP",
       {"d"},
       "A.ZIP        d\r\n"},
      {"dlcdigits 10",
       [](MainSettings& m) { m.DLCDIGITS = 10; },
       "A.ZIP",
       {"d"},
       "A.ZIP        d\r\n"},
      {"dlcchars and digits",
       [](MainSettings& m) {
         // DLCDIGITS is the number of zeros in the counter and DLCCHARS the pair around them, so 1
         // and <> give <0>. Widths 0 and 10, in the cases above, drop the counter just as DLC off
         // does.
         m.DLCCHARS = "<>";
         m.DLCDIGITS = 1;
       },
       "A.ZIP",
       {"d"},
       "A.ZIP        <0> d\r\n"},
      {"longdescpos 1 with a string",
       [](MainSettings& m) {
         // Position 1 leaves no indent, so a continuation line is the string followed directly by
         // its text.
         m.LONGDESCPOS = 1;
         m.LONGDESCSTRING = "+";
       },
       "A.ZIP",
       {"one", "two", "three"},
       "A.ZIP        [000] one\r\n+two\r\n+three\r\n"},
      {"longdescpos 0 taken as 1",
       [](MainSettings& m) { m.LONGDESCPOS = 0; },
       "A.ZIP",
       {"one", "two"},
       "A.ZIP        [000] one\r\ntwo\r\n"},
      {"no lines", [](MainSettings&) {}, "A.ZIP", {}, "A.ZIP        [000]\r\n"},
      {"short name lowered",
       [](MainSettings& m) {
         // The two settings are opposites, so the result tells which one was applied: FILE.ZIP
         // passes as short and is lowered.
         m.SHORTNAMECASE = NameCase::kLow;
         m.LONGNAMECASE = NameCase::kUp;
       },
       "FILE.ZIP",
       {"d"},
       "file.zip     [000] d\r\n"},
      {"mixed case is long",
       [](MainSettings& m) {
         // Both letter cases in one name make it long although it has no odd characters, so
         // LONGNAMECASE raises it.
         m.SHORTNAMECASE = NameCase::kLow;
         m.LONGNAMECASE = NameCase::kUp;
       },
       "MixedCase.ZIP",
       {"d"},
       "MIXEDCASE.ZIP [000] d\r\n"},
  };
  for (const Case& c : cases) {
    MainSettings settings;
    c.set(settings);
    const std::string path = station_.Path("files/descript.ion");
    // WriteDescFile appends, so without emptying the file the entries of earlier cases would stand
    // before this one.
    station_.Write("files/descript.ion", "");
    EXPECT_TRUE(WriteDescFile(ctx_.disk, log_, settings, path, c.file, c.lines).ok()) << c.what;
    EXPECT_EQ(station_.Read("files/descript.ion"), c.entry) << c.what;
  }
}

TEST_F(DescFileTest, AppendsAndReportsAFileItCannotOpen) {
  MainSettings settings;
  const std::string path = station_.Path("files/files.bbs");
  station_.Write("files/files.bbs", "OLD.ZIP      [000] old\r\n");
  // An entry of the same name is neither replaced nor refused; OLD.ZIP stands twice afterwards.
  EXPECT_TRUE(WriteDescFile(ctx_.disk, log_, settings, path, "OLD.ZIP", {"new"}).ok());
  EXPECT_EQ(station_.Read("files/files.bbs"),
            "OLD.ZIP      [000] old\r\nOLD.ZIP      [000] new\r\n");
  EXPECT_FALSE(
      WriteDescFile(ctx_.disk, log_, settings, station_.Path("missing/files.bbs"), "A", {"x"})
          .ok());
}

// Entries leave the file with their continuation lines; every other byte stays, whatever
// line ends, layout or letter case the file has.
TEST_F(DescFileTest, RemovesEntriesWithTheirContinuationLines) {
  struct Case {
    const char* what;
    std::function<void(MainSettings&)> set;
    std::vector<std::string> files;
    const char* before;
    // In the second case the empty line after C.ZIP stays, as it continues nothing, while C.ZIP
    // itself is an entry though it has no description.
    const char* after;
    // Counts entries, not lines: the first case loses three lines but two entries.
    int removed;
  } cases[] = {
      {"names ignore case, a longer name that begins with one stays",
       [](MainSettings&) {},
       {"a.zip"},
       "A.ZIP        [000] first\r\n                   second\r\nA.ZIP.TXT    [000] x\r\n"
       "B.ZIP        [000] b\r\na.zip [000] again\r\n",
       "A.ZIP.TXT    [000] x\r\nB.ZIP        [000] b\r\n",
       2},
      {"tabs continue, a line end of LF alone and a last line without one are kept",
       [](MainSettings&) {},
       {"B.ZIP", "C.ZIP"},
       "A.ZIP a\nB.ZIP b\n\tmore of b\nC.ZIP\r\n\r\nD.ZIP d",
       "A.ZIP a\n\r\nD.ZIP d",
       2},
      {"longdescpos 1: continuation lines begin with the string",
       [](MainSettings& m) {
         // Without an indent to go by, the string marks a continuation: +two leaves with A.ZIP, +b
         // two stays with B.ZIP.
         m.LONGDESCPOS = 1;
         m.LONGDESCSTRING = "+";
       },
       {"A.ZIP"},
       "A.ZIP [000] one\r\n+two\r\nB.ZIP [000] b\r\n+b two\r\n",
       "B.ZIP [000] b\r\n+b two\r\n",
       1},
  };
  for (const Case& c : cases) {
    MainSettings settings;
    c.set(settings);
    station_.Write("files/files.bbs", c.before);
    // No real count is -1, so a call that never sets it fails the comparison below.
    int removed = -1;
    EXPECT_TRUE(
        RemoveDescEntries(ctx_.disk, settings, station_.Path("files/files.bbs"), c.files, &removed)
            .ok())
        << c.what;
    EXPECT_EQ(station_.Read("files/files.bbs"), c.after) << c.what;
    EXPECT_EQ(removed, c.removed) << c.what;
    // A temporary file left behind by the rewrite would show up here.
    EXPECT_EQ(station_.List("files"), std::vector<std::string>{"files.bbs"}) << c.what;
  }
}

TEST_F(DescFileTest, RemovingLeavesAFileWithoutTheEntriesAsItWas) {
  MainSettings settings;
  const std::string path = station_.Path("files/FILES.BBS");
  station_.Write("files/FILES.BBS", "A.ZIP [000] a\r\n");
  // An uncommon mode, so that finding it after the rewrite shows the bits were carried over and
  // not just set by default.
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // Found in any letter case; the same file (not rewritten) when it holds no entry of the names.
  EXPECT_TRUE(
      RemoveDescEntries(ctx_.disk, settings, station_.Path("files/files.bbs"), {"B.ZIP"}).ok());
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // A rewrite keeps the name and the permission bits.
  EXPECT_TRUE(
      RemoveDescEntries(ctx_.disk, settings, station_.Path("files/files.bbs"), {"A.ZIP"}).ok());
  EXPECT_EQ(station_.List("files"), std::vector<std::string>{"FILES.BBS"});
  // Losing its last entry empties the file but doesn't delete it.
  EXPECT_EQ(station_.Read("files/FILES.BBS"), "");
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0604u);
  EXPECT_TRUE(
      RemoveDescEntries(ctx_.disk, settings, station_.Path("files/missing.bbs"), {"A.ZIP"}).ok());
}

}  // namespace
}  // namespace quvix
