// EXPORT: the area list through an export template, run by the real program in a station.
#include "quvix/announce/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "quvix/config/area_record.h"
#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Crlf;
using testing::RunResult;
using testing::Station;

std::string AreaBlock(const std::string& tag, const std::string& desc, const std::string& path,
                      const std::string& group) {
  return "FileArea \"" + tag + "\"\n{\n  Description \"" + desc + "\"\n" +
         (path.empty() ? "" : "  Path \"" + path + "\"\n") + "  Group \"" + group +
         "\"\n  Link 2:5020/2\n}\n";
}

class ExportTest : public ::testing::Test {
 protected:
  ExportTest() {
    st_.Write("areas.ctl", AreaBlock("FILES.NEW", "new files", st_.Path("new"), "A") +
                               AreaBlock("FILES", "all @AREAPATH files", st_.Path("files"), "B") +
                               AreaBlock("PASS", "passing", "", "A"));
    st_.WriteBasicConfig("STATION \"Tovo Station\"\nPASSTHROUGHOUTBOUNDDIR \"" + st_.Path("pass") +
                         "\"\n");
  }
  // Runs EXPORT with the template text as "export.tpl"; the console after the banner.
  std::string Export(const std::string& tpl, const std::string& name = "export.tpl") {
    st_.Write(name, tpl);
    RunResult r = st_.Run({"EXPORT", name});
    EXPECT_EQ(r.exit_code, 0);
    return r.out.substr(r.out.find("\n\n", 1) + 2);
  }
  std::string Template(const std::string& mode, const std::string& block) {
    return "; the area list\n  ExportFile \"" + st_.Path("list.txt") + "\"\n\tMode " + mode +
           "\n\n// block follows\n<Begin> of the block\n" + block + "<End>\ntail is not read\n";
  }
  Station st_;
};

TEST_F(ExportTest, RewriteWritesTheBlockForEveryAreaAndReplacesTheFile) {
  st_.Write("list.txt", "old list\r\n");
  ::chmod(st_.Path("list.txt").c_str(), 0640);
  const std::string block =
      "  @AREATAG|@@AREAGROUP|@AREADESC\n"
      "\n"
      "; @AREAPATH @AREAAKA @LPROGRAM @STATION\n";
  EXPECT_EQ(Export(Template("rewrite", block)), "");
  EXPECT_EQ(st_.Read("list.txt"),
            Crlf({"FILES.NEW|A          |new files", "",
                  "; " + st_.Path("new/") + " 2:5020/1 Quvix Tovo Station",
                  // A value holding a macro is printed as it stands.
                  "FILES|B          |all @AREAPATH files", "",
                  "; " + st_.Path("files/") + " 2:5020/1 Quvix Tovo Station",
                  "PASS|A          |passing", "", "; NULL 2:5020/1 Quvix Tovo Station"}));
  struct stat s;
  ASSERT_EQ(::stat(st_.Path("list.txt").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0640u);
  for (const std::string& name : st_.List("")) EXPECT_EQ(name.find(".part"), std::string::npos);
}

TEST_F(ExportTest, AppendAddsOnlyAreasNotNamedAsAWholeWord) {
  // A line that names FILES.NEW does not mark FILES as present.
  st_.Write("list.txt", "  files.new: listed by hand\r\n");
  const std::string tpl = Template("APPEND", "@AREATAG <@AREADESC>\n");
  EXPECT_EQ(Export(tpl), "");
  const std::string once =
      "  files.new: listed by hand\r\n" + Crlf({"FILES <all @AREAPATH files>", "PASS <passing>"});
  EXPECT_EQ(st_.Read("list.txt"), once);
  // A second run finds every area named and adds nothing.
  EXPECT_EQ(Export(tpl), "");
  EXPECT_EQ(st_.Read("list.txt"), once);
  // Append is the default, and a missing file is created.
  std::remove(st_.Path("list.txt").c_str());
  EXPECT_EQ(Export("ExportFile \"list.txt\"\n<begin>\n@AREATAG\n<end>\n"), "");
  EXPECT_EQ(st_.Read("list.txt"), Crlf({"FILES.NEW", "FILES", "PASS"}));
}

TEST_F(ExportTest, AWebPageTemplateEscapesTheValues) {
  // An auto-created area's description comes with a TIC: it must not add markup to the page.
  st_.Write("areas.ctl", AreaBlock("ART", "<script>x</script> & 'more'", st_.Path("art"), "A"));
  EXPECT_EQ(
      Export(
          "ExportFile \"list.html\"\nMode Rewrite\n<Begin>\n<p class=\"a\">@AREADESC</p>\n<End>\n",
          "areas.HTML"),
      "");
  EXPECT_EQ(st_.Read("list.html"),
            "<p class=\"a\">&lt;script&gt;x&lt;/script&gt; &amp; &#39;more&#39;</p>\r\n");
}

TEST(ExportTagTest, WholeWordsOnly) {
  struct Case {
    const char* line;
    const char* tag;
    bool found;
  } cases[] = {
      {"FILES", "files", true},
      {"FILES.NEW", "FILES", false},
      {"MY.FILES", "FILES", false},
      {"<td>FILES</td>", "FILES", true},
      {"\"FILES\",12", "FILES", true},
      {"FILES_X FILES-Y", "FILES", false},
      {"FILES_X FILES", "FILES", true},
      {"area: FILES.NEW (new)", "FILES.NEW", true},
      {"", "FILES", false},
      {"anything", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TagInLine(c.line, c.tag), c.found) << c.line;

  std::vector<AreaRecord> areas(2);
  areas[0].Tag = "FILES";
  areas[1].Tag = "FILES.NEW";
  EXPECT_EQ(AreaNamedInLine(areas, "FILES.NEW FILES"), 0u);  // the first area in table order
  EXPECT_EQ(AreaNamedInLine(areas, "FILES.NEW"), 1u);
  EXPECT_EQ(AreaNamedInLine(areas, "NEWFILES"), 2u);
}

TEST_F(ExportTest, TemplateEdges) {
  // Without <Begin> nothing is exported and no output file appears.
  EXPECT_EQ(Export("ExportFile \"list.txt\"\nMode Rewrite\n"), "");
  EXPECT_FALSE(st_.Exists("list.txt"));
  // A block that the template's end closes is printed for the first area only.
  EXPECT_EQ(Export("ExportFile \"list.txt\"\nMode Rewrite\n<BEGIN>\n@AREATAG\n;x"), "");
  EXPECT_EQ(st_.Read("list.txt"), Crlf({"FILES.NEW", ";x"}));
  // A block of exactly 1000 lines and its <End> is accepted.
  std::string block;
  for (int i = 0; i < 1000; ++i) block += "x\n";
  EXPECT_EQ(Export(Template("Rewrite", block)), "");
  EXPECT_EQ(st_.Read("list.txt").size(), 3u * 1000u * 3u);
  // Every area already named: a block without <End> is never read, so it is no error.
  std::string open_block = "ExportFile \"list.txt\"\n<Begin>\n";
  for (int i = 0; i < 1001; ++i) open_block += "x\n";
  st_.Write("list.txt", "FILES\r\nFILES.NEW\r\nPASS\r\n");
  EXPECT_EQ(Export(open_block), "");
  EXPECT_EQ(st_.Read("list.txt"), "FILES\r\nFILES.NEW\r\nPASS\r\n");
}

TEST_F(ExportTest, FatalMessages) {
  std::string long_block = "ExportFile \"list.txt\"\nMode Rewrite\n<Begin>\n";
  for (int i = 0; i < 1001; ++i) long_block += "x\n";
  long_block += "<End>\n";
  struct Case {
    std::string tpl;  // "" for no template file
    std::string console;
    std::string error_log;
  } cases[] = {
      {"",
       "[(qxExport)->(tovo)->(error)]\n --- File ( EXPORT.TPL ) not found in the ( " +
           st_.dir().substr(0, st_.dir().size() - 1) + " ) directory.\n",
       "ERROR: File ( EXPORT.TPL ) not found in the ( " +
           st_.dir().substr(0, st_.dir().size() - 1) + " ) directory.\n"},
      {"ExportFile \"list.txt\"\n; fine\nMode Replace\n<Begin>\n",
       "[(export.tpl)->(tovo)->(error)]\nline: 3\n --- Unknown ( Mode ) type. May be ( Rewrite | "
       "Append ).\n",
       "ERROR: Unknown ( Mode ) type. May be ( Rewrite | Append ).\n"},
      {"\n  ExportFile list.txt\n<Begin>\n",
       "[(export.tpl)->(tovo)->(error)]\nline: 2\n --- Unknown keyword (EXPORTFILE LIST.TXT).\n",
       "ERROR: Unknown keyword (EXPORTFILE LIST.TXT).\n"},
      {"ExportFiles \"list.txt\"\n",
       "[(export.tpl)->(tovo)->(error)]\nline: 1\n --- Unknown "
       "keyword (EXPORTFILES \"LIST.TXT\").\n",
       "ERROR: Unknown keyword (EXPORTFILES \"LIST.TXT\").\n"},
      {"Mode Append\n<Begin>\n@AREATAG\n<End>\n",
       "[(export.tpl)->(tovo)->(error)]\n --- Keyword ( ExportFile ) not defined.\n",
       "ERROR: Keyword ( ExportFile ) not defined.\n"},
      {long_block, "[(export.tpl)->(tovo)->(error)]\n --- <Begin> defined, but <End> not found.\n",
       "ERROR: <Begin> defined, but <End> not found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tpl.substr(0, 40));
    std::remove(st_.Path("export.tpl").c_str());
    std::remove(st_.Path("error.log").c_str());
    st_.Write("list.txt", "old\r\n");
    RunResult r;
    if (c.tpl.empty()) {
      r = st_.Run({"EXPORT", "export.tpl"});
    } else {
      st_.Write("export.tpl", c.tpl);
      r = st_.Run({"EXPORT", "export.tpl"});
    }
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.console);
    EXPECT_EQ(st_.ErrorLog(), c.error_log);
    EXPECT_EQ(st_.Read("list.txt"), "old\r\n");  // the output is never touched
  }
}

TEST_F(ExportTest, OutputThatCannotBeWrittenIsReported) {
  const std::string dir = st_.Path("nodir/list.txt");
  for (const char* mode : {"Rewrite", "Append"}) {
    std::string console =
        Export("ExportFile \"" + dir + "\"\nMode " + mode + "\n<Begin>\n@AREATAG\n<End>\n");
    EXPECT_NE(console.find("[(tovo)->(error)] export file (" + dir + ") can't be written: "),
              std::string::npos)
        << console;
    EXPECT_NE(st_.Read("quvix.log").find(" export file (" + dir + ") can't be written: "),
              std::string::npos);
  }
  // A Rewrite whose rename fails leaves the old list and no temporary file.
  st_.MakeDir("list.dir/sub");
  std::string console = Export("ExportFile \"" + st_.Path("list.dir") +
                               "\"\nMode Rewrite\n<Begin>\n@AREATAG\n<End>\n");
  EXPECT_NE(console.find("can't be written"), std::string::npos);
  EXPECT_EQ(st_.List("list.dir"), std::vector<std::string>{"sub"});
  EXPECT_FALSE(st_.Exists(".list.dir.part"));
}

}  // namespace
}  // namespace quvix
