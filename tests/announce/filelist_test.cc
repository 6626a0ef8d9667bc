// FILELIST: every file of the file areas through a list template, run by the real program in a
// station, and a list killed half-way on a dying disk.
#include "quvix/announce/filelist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "quvix/config/area_record.h"
#include "tests/support/dying_disk.h"
#include "tests/support/station.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::Crlf;
using testing::RunResult;
using testing::Station;

constexpr std::time_t kNoon = 1798113600;  // 24 Dec 2026 12:00 UTC: the same date in any zone
constexpr char kDate[] = "2026-12-24";

std::string AreaBlock(const std::string& tag, const std::string& desc, const std::string& path) {
  return "FileArea \"" + tag + "\"\n{\n  Description \"" + desc + "\"\n" +
         (path.empty() ? "" : "  Path \"" + path + "\"\n") + "  Group \"A\"\n  Link 2:5020/2\n}\n";
}

std::string Blanks(size_t n) { return std::string(n, ' '); }
std::string Field(const std::string& value, size_t width) {
  return value + Blanks(width - value.size());
}

class FileListTest : public ::testing::Test {
 protected:
  FileListTest() {
    st_.Write("areas.ctl", AreaBlock("FILES.NEW", "New & fresh", st_.Path("new")) +
                               AreaBlock("PASS", "passing", "") +
                               AreaBlock("NODE.TOOLS", "Tools", st_.Path("tools")));
    st_.WriteBasicConfig("STATION \"Tovo Station\"\nPASSTHROUGHOUTBOUNDDIR \"" + st_.Path("pass") +
                         "\"\nDESCFILE \"files.bbs\"\n");
    Put("new/Alpha.txt", "abc");
    Put("new/zeta.zip", "0123456789");
    Put("new/nodesc.bin", "12345");
    // Not files of the area: a move's partial copy, the autohatch's list, a directory and the
    // description file itself.
    Put("new/.zeta.zip.part", "x");
    Put("new/FILES.NEW.qvx", "x");
    Put("new/sub/inner.txt", "x");
    st_.Write("new/files.bbs",
              // The toss may have written the name in another case; the counter is the
              // sysop's download count; the continuation lines stand at column 20, a line
              // indented further keeps the rest of its indent.
              "ALPHA.TXT    [005] Alpha, first line\r\n" + Blanks(19) + "second line\r\n" +
                  Blanks(21) +
                  "indented\r\n"
                  // An older entry for the same name: the last one is the file's.
                  "zeta.zip     [000] old description\r\n"
                  "zeta.zip     [002] Zeta & <new>\r\n"
                  "gone.zip     [001] a file no longer here\r\n");
    Put("tools/tool.exe", "1234567");
    st_.Write("tools/files.bbs", "tool.exe     A tool without a counter\r\n");
  }
  void Put(const std::string& rel, const std::string& content) {
    st_.Write(rel, content);
    st_.SetMtime(rel, kNoon);
  }
  // Runs FILELIST with the template text under name; the console after the banner.
  RunResult Run(const std::string& tpl, const std::string& name = "list.tpl") {
    st_.Write(name, tpl);
    return st_.Run({"FILELIST", name});
  }
  Station st_;
};

TEST_F(FileListTest, ListsEveryFileOfEveryAreaWithItsDescription) {
  st_.Write("list.txt", "old list\r\n");
  ::chmod(st_.Path("list.txt").c_str(), 0640);
  const std::string tpl =
      "; the list\n"
      "ExportFile \"list.txt\"\n"
      "<Head>\n"
      "Files at @STATION\n"
      "<Begin>\n"
      "[@AREATAG] @AREADESC: @AREAFILES/@AREABYTES\n"
      "  <BeginFiles> of each file\n"
      "@@@@@@@@@@FILENAME @@@@FILESIZE @FILEDATE @FILEDLC @FILEDESC\n"
      "<EndFiles>\n"
      " -- end of @AREATAG\n"
      "<End>\n"
      "@TOTALFILES files, @TOTALBYTES bytes, @TOTALAREAS areas\n";
  RunResult r = Run(tpl);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Below a file's first line the other macros print as blanks: fields as wide as the field,
  // plain ones as wide as the macro.
  const std::string below = Blanks(18) + " " + Blanks(12) + " " + Blanks(9) + " " + Blanks(8) + " ";
  EXPECT_EQ(
      st_.Read("list.txt"),
      Crlf({"Files at Tovo Station", "[FILES.NEW] New & fresh: 3/18",
            Field("Alpha.txt", 18) + " " + Field("3", 12) + " " + kDate + " 5 Alpha, first line",
            below + "second line", below + "  indented",
            Field("nodesc.bin", 18) + " " + Field("5", 12) + " " + kDate + " 0 ",
            Field("zeta.zip", 18) + " " + Field("10", 12) + " " + kDate + " 2 Zeta & <new>",
            " -- end of FILES.NEW", "[NODE.TOOLS] Tools: 1/7",
            Field("tool.exe", 18) + " " + Field("7", 12) + " " + kDate +
                " 0 A tool without a counter",
            " -- end of NODE.TOOLS", "4 files, 25 bytes, 2 areas"}));
  struct stat s;
  ASSERT_EQ(::stat(st_.Path("list.txt").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0640u);  // a rewrite keeps who may read the list
  for (const std::string& name : st_.List("")) EXPECT_EQ(name.find(".part"), std::string::npos);
  EXPECT_NE(st_.Read("quvix.log").find(" file list (list.txt): 4 files, 25 bytes in 2 areas"),
            std::string::npos);
}

TEST_F(FileListTest, AreasMasksChooseTheAreasAndAppendAddsToTheList) {
  struct Case {
    std::string masks;
    std::string listed;
  } cases[] = {
      {"", "FILES.NEW 3\r\nNODE.TOOLS 1\r\n"},
      {"Areas \"*.TOOLS\"\n", "NODE.TOOLS 1\r\n"},
      {"Areas \"FILES.*\"\nAreas \"NODE.T??LS\"\n", "FILES.NEW 3\r\nNODE.TOOLS 1\r\n"},
      // A passthrough area has no files to list, even when a mask names it.
      {"Areas \"PASS\"\n", ""},
      {"Areas \"NOSUCH.*\"\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.masks);
    RunResult r = Run("ExportFile \"list.txt\"\n" + c.masks +
                      "<Begin>\n@AREATAG @AREAFILES\n<End>\n@TOTALAREAS\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const size_t areas = static_cast<size_t>(std::count(c.listed.begin(), c.listed.end(), '\n'));
    EXPECT_EQ(st_.Read("list.txt"), c.listed + std::to_string(areas) + "\r\n");
  }
  // Append puts the whole list after what the file holds.
  st_.Write("list.txt", "kept\r\n");
  EXPECT_EQ(Run("ExportFile \"list.txt\"\nMode Append\nAreas \"*.TOOLS\"\n<Begin>\n@AREATAG\n"
                "<End>\n")
                .exit_code,
            0);
  EXPECT_EQ(st_.Read("list.txt"), "kept\r\nNODE.TOOLS\r\n");
}

TEST_F(FileListTest, AWebPageTemplateEscapesTheValues) {
  st_.Write("areas.ctl", AreaBlock("ART", "<Pictures> & co", st_.Path("art")));
  Put("art/a&b.txt", "x");
  st_.Write("art/files.bbs",
            "a&b.txt      [000] <b>\"bold\"</b> 'x'\r\n" + Blanks(19) + "& more\r\n");
  RunResult r =
      Run("ExportFile \"list.html\"\n<Begin>\n<h2 id=\"@AREATAG\">@AREADESC</h2>\n<BeginFiles>\n"
          "<tr><td>@FILENAME</td><td><pre>\n@FILEDESC\n</pre></td></tr>\n<EndFiles>\n<End>\n",
          "files.HTML");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(
      st_.Read("list.html"),
      Crlf({"<h2 id=\"ART\">&lt;Pictures&gt; &amp; co</h2>", "<tr><td>a&amp;b.txt</td><td><pre>",
            "&lt;b&gt;&quot;bold&quot;&lt;/b&gt; &#39;x&#39;", "&amp; more", "</pre></td></tr>"}));
}

TEST_F(FileListTest, BrokenTemplatesAreFatalAndLeaveTheListAlone) {
  const std::string dir = st_.dir().substr(0, st_.dir().size() - 1);
  struct Case {
    std::string tpl;  // "" for no template file
    int line;         // 0: no line shown
    std::string message;
  } cases[] = {
      {"", 0, "File ( LIST.TPL ) not found in the ( " + dir + " ) directory."},
      {"ExportFile \"list.txt\"\nMode Replace\n<Begin>\n<End>\n", 2,
       "Unknown ( Mode ) type. May be ( Rewrite | Append )."},
      {"ExportFile \"list.txt\"\nTitle x\n<Begin>\n<End>\n", 2, "Unknown keyword (TITLE X)."},
      {"ExportFile \"list.txt\"\n<Begin>\n<EndFiles>\n<End>\n", 3, "Misplaced ( <EndFiles> )."},
      {"ExportFile \"list.txt\"\n<Begin>\n<BeginFiles>\n@FILENAME\n<End>\n", 5,
       "Misplaced ( <End> )."},
      {"ExportFile \"list.txt\"\n<Begin>\n<End>\n<Head>\n", 4, "Misplaced ( <Head> )."},
      {"ExportFile \"list.txt\"\n<Head>\ntext\n", 0, "<Begin> not found."},
      {"ExportFile \"list.txt\"\n<Begin>\n@AREATAG\n", 0, "<Begin> defined, but <End> not found."},
      {"ExportFile \"list.txt\"\n<Begin>\n<BeginFiles>\n@FILENAME\n", 0,
       "<BeginFiles> defined, but <EndFiles> not found."},
      {"<Begin>\n<End>\n", 0, "Keyword ( ExportFile ) not defined."},
      // The disk finds names in any case: the list would replace the template.
      {"ExportFile \"LIST.TPL\"\n<Begin>\n<End>\n", 0,
       "ExportFile ( LIST.TPL ) is the template itself."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tpl);
    std::remove(st_.Path("list.tpl").c_str());
    st_.Write("list.txt", "old\r\n");
    RunResult r = c.tpl.empty() ? st_.Run({"FILELIST", "list.tpl"}) : Run(c.tpl);
    EXPECT_EQ(r.exit_code, 1);
    const std::string tag = c.tpl.empty() ? "qxFileList" : "list.tpl";
    EXPECT_EQ(r.err, "[(" + tag + ")->(tovo)->(error)]\n" +
                         (c.line ? "line: " + std::to_string(c.line) + "\n" : "") + " --- " +
                         c.message + "\n");
    EXPECT_EQ(st_.Read("list.txt"), "old\r\n");
    if (!c.tpl.empty()) {
      EXPECT_EQ(st_.Read("list.tpl"), c.tpl);
    }
  }
}

TEST_F(FileListTest, AListThatCannotBeWrittenIsReported) {
  const std::string path = st_.Path("nodir/list.txt");
  RunResult r = Run("ExportFile \"" + path + "\"\n<Begin>\n@AREATAG\n<End>\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("[(tovo)->(error)] file list (" + path + ") can't be written: "),
            std::string::npos)
      << r.out;
  EXPECT_NE(st_.Read("quvix.log").find("! "), std::string::npos);
}

// A rewrite killed at any of its changes, a write of the list half done included, leaves the
// old list as it was (or, once the rename was made, the new one whole); the next run puts the
// whole new list in place and leaves no partial copy behind.
TEST(FileListKillTest, AKilledRewriteLeavesTheOldListInPlace) {
  testing::DyingDisk disk(PosixDisk(), 0);
  testing::TestContext t(disk);
  t.ctx.program_dir = t.dir;
  t.config.main.DESCFILE = "files.bbs";
  AreaRecord area;
  area.Tag = "BIG";
  area.Path = t.Path("big/");
  t.config.areas = {area};
  std::string descs;
  for (int i = 0; i < 100; ++i) {
    const std::string name = "file" + std::to_string(1000 + i) + ".zip";
    t.Write("big/" + name, std::string(static_cast<size_t>(i), 'x'));
    descs += name + " [000] file number " + std::to_string(i) + "\r\n";
  }
  t.Write("big/files.bbs", descs);
  // Each file prints about 3 KB, so the list reaches the disk in several writes.
  std::string block;
  for (int i = 0; i < 40; ++i) block += "@FILENAME @FILESIZE ........................ @FILEDESC\n";
  t.Write("list.tpl", "ExportFile \"list.txt\"\n<Begin>\n@AREATAG\n<BeginFiles>\n" + block +
                          "<EndFiles>\n<End>\n@TOTALFILES\n");
  const std::string old = "old list\r\n";
  (void)FileList(t.ctx, "list.tpl");
  const std::string full = t.Read("list.txt");
  ASSERT_GT(full.size(), 3u * 64 * 1024);
  int points = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    t.Write("list.txt", old);
    disk.DieAt(n);
    (void)FileList(t.ctx, "list.tpl");
    const bool died = disk.died();
    disk.DieAt(0);
    if (!died) break;
    ++points;
    const std::string left = t.Read("list.txt");
    EXPECT_TRUE(left == old || left == full) << left.size();
    FileList(t.ctx, "list.tpl");
    EXPECT_EQ(t.Read("list.txt"), full);
    EXPECT_FALSE(std::filesystem::exists(t.Path(".list.txt.part")));
  }
  EXPECT_GE(points, 5);  // the open, the mode, several writes and the rename
}

}  // namespace
}  // namespace quvix
