// Creating an area from a TIC: the record in the table, its directory and the block appended
// to the area file, for each DIRCASE and with and without the area file backup.
#include "quvix/toss/autocreate.h"

#include <gtest/gtest.h>

#include "quvix/announce/announce_run.h"
#include "quvix/config/link_record.h"
#include "quvix/tic/tic_record.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

TEST(AutoCreateTest, CaseOfTheDirectoryAndTheBackup) {
  struct Case {
    NameCase dircase;
    bool backup;
    const char* path;  // the area's directory in the table
  };
  const Case cases[] = {
      {NameCase::kUp, true, "Auto/NEWAREA/"},
      {NameCase::kLow, false, "Auto/newarea/"},
      {NameCase::kDontTouch, false, "Auto/NewArea/"},
  };
  const std::string before = "FileArea \"OLD\"\r\n{\r\n  Group \"A\"\r\n  Link 1:1/1\r\n}\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TestContext t;
    t.Write("areas.ctl", before);
    t.config.main.DIRCASE = c.dircase;
    t.config.main.BACKUPAREAS = c.backup;
    LinkRecord link;
    link.Aka = "2:5020/1";
    link.Path = "Auto/";  // the link's directory keeps its case whatever DIRCASE says
    link.AutoCreateGroup = "NEWG";
    link.DefaultReadSecurity = 4;
    link.DefaultWriteSecurity = 6;
    TicRecord tic;
    tic.area = "NewArea";
    tic.area_desc = "Fresh files";
    tic.from = "2:5020/2";
    AnnounceRun run;

    ASSERT_EQ(AutoCreateArea(t.ctx, t.dir, run, &tic, link), 0u);
    ASSERT_EQ(t.config.areas.size(), 1u);
    const AreaRecord& area = t.config.areas[0];
    EXPECT_EQ(area.Tag, "NewArea");
    EXPECT_EQ(area.Path, c.path);
    EXPECT_EQ(area.Aka, "2:5020/1");
    EXPECT_EQ(area.Group, "NEWG");
    EXPECT_EQ(area.Description, "Fresh files");
    EXPECT_EQ(area.ReadSecurity, 4);
    EXPECT_EQ(area.WriteSecurity, 6);
    EXPECT_EQ(area.Link, std::vector<std::string>{"2:5020/2"});
    EXPECT_TRUE(area.ReadOnly.empty());
    EXPECT_FALSE(area.Passthrough);
    EXPECT_EQ(t.ctx.disk.FileClass(t.Path(c.path)), 7);
    // The area file keeps the case of the link's Path and of the tag.
    EXPECT_EQ(
        t.Read("areas.ctl"),
        before +
            "FileArea \"NewArea\"\r\n {\r\n  AKA 2:5020/1\r\n  Description \"Fresh files\"\r\n"
            "  Path \"Auto/NewArea\"\r\n  Group \"NEWG\"\r\n  ReadSecurity 4\r\n"
            "  WriteSecurity 6\r\n  Link 2:5020/2\r\n }\r\n\r\n");
    if (c.backup) {
      EXPECT_EQ(t.Read("areas.bak"), before);
    } else {
      EXPECT_EQ(t.ctx.disk.FileClass(t.Path("areas.bak")), 0);
    }
  }
}

// An area whose block the area file's reader would refuse is never created: the tag, the
// directory with its final "/" and the group each fit their room exactly and fail one beyond.
TEST(AutoCreateTest, RefusesWhatTheAreaFileCannotHold) {
  TestContext t;
  LinkRecord link;
  link.Aka = "2:5020/1";
  link.Path = std::string(kAreaPathChars - 10, 'p') + "/";
  link.AutoCreateGroup = std::string(kAreaGroupChars, 'g');
  const std::string fits(kAreaPathChars - link.Path->size() - 1, 't');
  EXPECT_EQ(AutoCreateRefusal(t.ctx, fits, link), "");
  EXPECT_EQ(AutoCreateRefusal(t.ctx, fits + "t", link), "path is too long");

  link.Path = "p/";
  EXPECT_EQ(AutoCreateRefusal(t.ctx, std::string(kAreaTagChars, 't'), link), "");
  EXPECT_EQ(AutoCreateRefusal(t.ctx, std::string(kAreaTagChars + 1, 't'), link), "tag is too long");
  *link.AutoCreateGroup += "g";
  EXPECT_EQ(AutoCreateRefusal(t.ctx, "TAG", link), "group is too long");
}

}  // namespace
}  // namespace quvix
