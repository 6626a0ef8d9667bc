// A received Replaces line: what it removes from the area's directory, and what it never
// removes whatever the mask says.
#include "quvix/toss/replaces.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/outbound_fixture.h"
#include "tests/support/toss_fixture.h"

namespace quvix {
namespace {

using testing::RunFixture;

// Builds one area directory per call, holding both files that a mask may remove and files that
// must survive it. Every call needs a directory not used before, because creating the links fails
// where their names already exist.
class ReplacesTest : public RunFixture {
 protected:
  // The area directory dir: older files, the newly filed new.zip with a second name, the
  // description file, the hatch list and completion marker of the area SOFT, a directory, a hidden
  // file and a symbolic link to a file of another area that the masks below match.
  std::string MakeArea(const std::string& dir) {
    // Each file holds its own name as content, so a later read shows whether it is still the same
    // file.
    for (const char* name : {"old-1.zip", "OLD-2.ZIP", "keep.txt", "new.zip", ".old-3.zip",
                             "soft.qvx", "SOFT_complete.qvx"}) {
      station_.Write(dir + name, name);
    }
    // The indented second line belongs to the entry of old-1.zip and has to disappear together
    // with it.
    station_.Write(dir + "files.bbs",
                   "old-1.zip    [000] one\r\n                   more of one\r\n"
                   "OLD-2.ZIP    [000] two\r\nkeep.txt     [000] kept\r\n"
                   "new.zip      [000] new\r\n");
    // The directory and the symbolic link carry names that old-*.zip matches, so only their file
    // type can keep them from being removed.
    station_.MakeDir(dir + "old-dir.zip");
    station_.Write("other/target.zip", "another area's file");
    EXPECT_EQ(::symlink(station_.Path("other/target.zip").c_str(),
                        station_.Path(dir + "old-link.zip").c_str()),
              0);
    // A hard link makes twin.zip the same file as new.zip under a second name, and it is kept even
    // when the mask is *.
    EXPECT_EQ(
        ::link(station_.Path(dir + "new.zip").c_str(), station_.Path(dir + "twin.zip").c_str()), 0);
    return station_.Path(dir);
  }
};

TEST_F(ReplacesTest, RemovesOnlyOlderRegularFilesOfTheAreaWithinTheLimit) {
  const std::vector<std::string> all = {
      ".old-3.zip", "OLD-2.ZIP",   "SOFT_complete.qvx", "files.bbs", "keep.txt", "new.zip",
      "old-1.zip",  "old-dir.zip", "old-link.zip",      "soft.qvx",  "twin.zip"};
  // Of the eleven names, * takes three: keep.txt, old-1.zip and OLD-2.ZIP. A limit of 3 therefore
  // still allows the removal, while a limit of 2 stops it as a whole instead of removing the first
  // two.
  const std::vector<std::string> kept_by_star = {".old-3.zip", "SOFT_complete.qvx", "files.bbs",
                                                 "new.zip",    "old-dir.zip",       "old-link.zip",
                                                 "soft.qvx",   "twin.zip"};
  const std::string unchanged_desc =
      "old-1.zip    [000] one\r\n                   more of one\r\n"
      "OLD-2.ZIP    [000] two\r\nkeep.txt     [000] kept\r\nnew.zip      [000] new\r\n";
  // The field log is the exact text a call adds, so an empty one demands silence: a mask that
  // finds nothing removable is not reported, but one with a slash, a backslash or just two dots
  // is. The mask "null" stands for a TIC without a Replaces line. In old-?i*.zip the letter i fits
  // old-dir.zip and old-link.zip but neither of the older archives.
  struct Case {
    const char* what;
    std::string mask;
    bool replace;
    int limit;
    std::vector<std::string> left;
    std::string log;
    std::string desc;
  } cases[] = {
      {"a mask of older versions",
       "old-*.zip",
       true,
       10,
       {".old-3.zip", "SOFT_complete.qvx", "files.bbs", "keep.txt", "new.zip", "old-dir.zip",
        "old-link.zip", "soft.qvx", "twin.zip"},
       "F  file (/ftn/soft/old-1.zip) replaced by (/ftn/soft/new.zip), unlinked\n"
       "F  file (/ftn/soft/OLD-2.ZIP) replaced by (/ftn/soft/new.zip), unlinked\n",
       "keep.txt     [000] kept\r\nnew.zip      [000] new\r\n"},
      {"* with Replace Yes", "*", true, 3, kept_by_star,
       "F  file (/ftn/soft/keep.txt) replaced by (/ftn/soft/new.zip), unlinked\n"
       "F  file (/ftn/soft/old-1.zip) replaced by (/ftn/soft/new.zip), unlinked\n"
       "F  file (/ftn/soft/OLD-2.ZIP) replaced by (/ftn/soft/new.zip), unlinked\n",
       "new.zip      [000] new\r\n"},
      {"* without Replace Yes", "*", false, 10, all, "", unchanged_desc},
      {"* matching more than REPLACELIMIT", "*", true, 2, all,
       "!  replaces (*) of file (new.zip) matches more than REPLACELIMIT (2) files, nothing "
       "removed\n",
       unchanged_desc},
      {"the new file itself, in another case", "NEW.ZIP", true, 10, all, "", unchanged_desc},
      {"a directory and a symbolic link", "old-?i*.zip", true, 10, all, "", unchanged_desc},
      {"no Replaces line", "null", true, 10, all, "", unchanged_desc},
      {"a path into another area", "../other/*", true, 10, all,
       "!  replaces (../other/*) of file (new.zip) is no plain file mask, nothing removed\n",
       unchanged_desc},
      {"a path below the area", "old-dir.zip/*", true, 10, all,
       "!  replaces (old-dir.zip/*) of file (new.zip) is no plain file mask, nothing removed\n",
       unchanged_desc},
      {"a DOS path", "..\\*.zip", true, 10, all,
       "!  replaces (..\\*.zip) of file (new.zip) is no plain file mask, nothing removed\n",
       unchanged_desc},
      {"two dots alone", "..", true, 10, all,
       "!  replaces (..) of file (new.zip) is no plain file mask, nothing removed\n",
       unchanged_desc},
  };
  // Names the file whose entries are dropped along with the removed files, and which * itself must
  // spare.
  config_.main.DESCFILE = "files.bbs";
  int n = 0;
  for (const Case& c : cases) {
    // The cases use case0/, case1/ and so on, since a removal in one would change what the next
    // finds.
    const std::string rel = "case" + std::to_string(n++) + "/";
    AreaRecord area;
    area.Tag = "SOFT";
    area.Path = station_.Path(rel);
    area.Replace = c.replace;
    const std::string dir = MakeArea(rel);
    config_.main.REPLACELIMIT = c.limit;
    TicRecord tic;
    tic.file = "new.zip";
    tic.replaces = c.mask;
    // The log grows over all cases, so only the part written after this point is compared.
    const std::string before = LogText();
    // Files are removed under dir, while "/ftn/soft/" serves as the path shown in the log; the
    // expected lines rely on the two being different.
    RemoveReplacedFiles(ctx_, area, dir, "/ftn/soft/", tic);
    EXPECT_EQ(LogText().substr(before.size()), c.log) << c.what;
    EXPECT_EQ(station_.List(rel), c.left) << c.what;
    EXPECT_EQ(station_.Read(rel + "files.bbs"), c.desc) << c.what;
    EXPECT_EQ(station_.Read("other/target.zip"), "another area's file") << c.what;
    EXPECT_EQ(station_.Read(rel + "new.zip"), "new.zip") << c.what;
  }
}

// Replace is on and the mask fits old-1.zip, so Passthrough alone is what holds the removal back,
// without a log line.
TEST_F(ReplacesTest, APassthroughAreaRemovesNothing) {
  const std::string dir = MakeArea("pass/");
  AreaRecord area;
  area.Tag = "PASS";
  area.Replace = true;
  area.Passthrough = true;
  TicRecord tic;
  tic.file = "new.zip";
  tic.replaces = "old-*.zip";
  RemoveReplacedFiles(ctx_, area, dir, "pass/", tic);
  EXPECT_TRUE(station_.Exists("pass/old-1.zip"));
  EXPECT_EQ(LogText(), "");
}

// A toss files the new file first, then removes the files it replaces with their description
// entries, and appends the new file's entry.
TEST(ReplacesToss, FilesTheNewFileThenRemovesTheOlderOnes) {
  testing::TossStation t;
  t.Configure("DESCFILE \"files.bbs\"\n");
  // Written after Configure so that it takes the place of the area file set up there, because this
  // area needs Replace Yes.
  t.st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + t.st.Path("area/news") +
                              "\"\n  Group \"A\"\n  Replace Yes\n  Link 2:5020/2\n}\n");
  t.st.Write("area/news/news-1.zip", "one");
  t.st.Write("area/news/NEWS-2.ZIP", "two");
  t.st.Write("area/news/files.bbs",
             "news-1.zip   [000] one\r\nNEWS-2.ZIP   [000] two\r\n                   more\r\n");
  // The mask fits both older files whatever their case, and also news-3.zip itself, which has to
  // survive its own Replaces line.
  t.Put("n3.tic", testing::TicSpec().File("news-3.zip").Extra("Replaces NEWS-?.ZIP\r\n"));
  ASSERT_EQ(t.Toss().exit_code, 0);

  EXPECT_EQ(t.st.List("area/news"), (std::vector<std::string>{"files.bbs", "news-3.zip"}));
  // Both old entries are gone, including the indented line of the second, and the new entry stands
  // alone.
  EXPECT_EQ(t.st.Read("area/news/files.bbs"), "news-3.zip   [000] a file\r\n");
  const std::string log = t.Log();
  const std::string area = t.st.Path("area/news/");
  const size_t moved = log.find(" file (news-3.zip) moved to (" + area + "news-3.zip)");
  const size_t first =
      log.find(" file (" + area + "news-1.zip) replaced by (" + area + "news-3.zip), unlinked");
  const size_t second =
      log.find(" file (" + area + "NEWS-2.ZIP) replaced by (" + area + "news-3.zip), unlinked");
  ASSERT_NE(moved, std::string::npos) << log;
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_NE(second, std::string::npos) << log;
  // Filing comes first, so that the older versions are not removed before the new one is in place.
  EXPECT_LT(moved, first);
  EXPECT_LT(first, second);
  // Refusals and failures are logged with an exclamation mark, so a log without one shows that the
  // toss met none.
  EXPECT_EQ(log.find("!"), std::string::npos) << log;
}

}  // namespace
}  // namespace quvix
