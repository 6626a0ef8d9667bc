/*
 * Checks the sorting of a run's new files and the text report made from them. The tests build
 * entries by hand, pass them to SortAnnounce or GenerateNewFiles and compare the resulting file
 * order or report lines. A report goes through a template written into a TestContext, whose head
 * and tail lines are printed around the files of each area, and comes out in a LineList with a CR
 * at the end of each line. The last test runs one template under HTML and other names to see when
 * values are escaped.
 */
#include "quvix/announce/new_files_report.h"

#include <gtest/gtest.h>

#include "quvix/mail/message.h"
#include "tests/support/packet_parse.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

// Fills the fields that a test does not vary with fixed values. The origin and from addresses
// differ, so a mix-up of @O and @L would show.
NewFileEntry Entry(std::string file, std::string area, std::string size,
                   std::vector<std::string> desc = {}) {
  NewFileEntry e;
  e.file = std::move(file);
  e.area = std::move(area);
  e.area_desc = "Desc of " + e.area;
  e.size = std::move(size);
  e.desc = std::move(desc);
  e.origin = "2:5020/1";
  e.from = "2:5020/7";
  e.group = "GRP";
  return e;
}

std::vector<std::string> Files(const std::vector<NewFileEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.file);
  return out;
}

// Keys are compared as text, by unsigned bytes: "10" sorts before "9", "FILES" before "files", and
// 0xE9 after "z". Equal keys may change places: for B, B, A the A is exchanged with the first B,
// which ends up last, so the order is 2, 1, 0 where a stable sort would give 2, 0, 1.
TEST(SortAnnounce, ExchangeOrderAndByteKeys) {
  struct Case {
    AnnounceSortType type;
    std::vector<std::string> keys;  // sizes (SIZE) or areas (AREA)
    std::vector<std::string> expected_files;
  };
  // The files are named after their position, so equal keys show their final order.
  const Case cases[] = {
      {AnnounceSortType::kSize, {"B", "B", "A"}, {"2", "1", "0"}},
      {AnnounceSortType::kSize, {"1500", "200", "31"}, {"0", "1", "2"}},
      {AnnounceSortType::kSize, {"9", "10"}, {"1", "0"}},
      {AnnounceSortType::kArea, {"FILESX", "FILES", "files"}, {"1", "0", "2"}},
      {AnnounceSortType::kArea, {"\xE9t\xE9", "zz"}, {"1", "0"}},
      {AnnounceSortType::kNone, {"b", "a"}, {"0", "1"}},
  };
  for (const Case& c : cases) {
    TestContext t;
    std::vector<NewFileEntry> list;
    for (size_t i = 0; i < c.keys.size(); ++i)
      list.push_back(Entry(std::to_string(i), c.type == AnnounceSortType::kArea ? c.keys[i] : "A",
                           c.type == AnnounceSortType::kArea ? "1" : c.keys[i]));
    AnnounceRecord ann;
    ann.SORTTYPE = c.type;
    SortAnnounce(t.ctx, ann, list);
    EXPECT_EQ(Files(list), c.expected_files) << c.keys[0];
  }
  // FROM, FILE and ORIGIN pick their own fields.
  TestContext t;
  std::vector<NewFileEntry> list = {Entry("b", "A", "1"), Entry("a", "A", "1")};
  // The order by from is the reverse of the order by file name, so sorting on the wrong field
  // would give the wrong list.
  list[0].from = "1:1/1";
  list[1].from = "2:1/1";
  AnnounceRecord ann;
  ann.SORTTYPE = AnnounceSortType::kFrom;
  SortAnnounce(t.ctx, ann, list);
  EXPECT_EQ(Files(list), (std::vector<std::string>{"b", "a"}));
  ann.SORTTYPE = AnnounceSortType::kFile;
  SortAnnounce(t.ctx, ann, list);
  EXPECT_EQ(Files(list), (std::vector<std::string>{"a", "b"}));
}

const char kFilesTemplate[] =
    "Area @AREA (@DESC) run @FNUMB/@FSIZE\n"
    "<begin>\n"
    "@@@@@@@@@@@@F @@@@@@@@@@D\n"
    "<end>\n"
    "@NUMB files, @SIZE bytes of @@@@@@@@FNUMB\n";

TEST(GenerateNewFiles, SectionsPerAreaAndMultiLineDescriptions) {
  TestContext t;
  t.Write("files.tpl", kFilesTemplate);
  AnnounceRun run;
  // The run totals are set apart from the entries: @FNUMB and @FSIZE must print these, while @NUMB
  // and @SIZE are added up per area.
  run.run_file_count = 3;
  run.run_file_bytes = 1234567;
  // AREA1 and area1 share one section. The size " 234x" counts as 234, so the tail shows 1000 +
  // 234 = 1,234 bytes, and two.zip is among the 2 files although it gets no body line.
  run.new_files = {Entry("one.zip", "AREA1", "1000", {"first line", "second", "third"}),
                   Entry("two.zip", "area1", " 234x"), Entry("three.zip", "AREA2", "5", {"only"})};
  LineList out(kFilesLinesRoom);
  EXPECT_TRUE(GenerateNewFiles(t.ctx, run, t.Path("files.tpl"), "ALL", "ALL", out));
  EXPECT_EQ(out.lines(), (std::vector<std::string>{
                             "Area AREA1 (Desc of AREA1) run 3/1,234,567\r",
                             "one.zip       first line \r",
                             "              second     \r",
                             "              third      \r",
                             // two.zip has no description: no line for it
                             "2 files, 1,234 bytes of 3            \r",
                             "Area AREA2 (Desc of AREA2) run 3/1,234,567\r",
                             "three.zip     only       \r",
                             "1 files, 5 bytes of 3            \r",
                         }));
}

TEST(GenerateNewFiles, PlainDescriptionAndFilters) {
  TestContext t;
  // A plain @D takes only the first description line and, unlike the padded field above, still
  // gives a line for a file without a description.
  t.Write("files.tpl", "<begin>\n@F: @D (@S) @O @L\n<end>\n");
  AnnounceRun run;
  run.new_files = {Entry("a.zip", "AREA1", "10", {"first", "second"}),
                   Entry("b.zip", "AREA2", "20")};
  run.new_files[1].group = "OTHER";
  struct Case {
    std::string group, area;
    std::vector<std::string> lines;
  } cases[] = {
      {"ALL", "ALL", {"a.zip: first (10) 2:5020/1 2:5020/7\r", "b.zip:  (20) 2:5020/1 2:5020/7\r"}},
      {"all", "area2", {"b.zip:  (20) 2:5020/1 2:5020/7\r"}},
      {"grp", "ALL", {"a.zip: first (10) 2:5020/1 2:5020/7\r"}},
      {"GRP", "AREA2", {}},
  };
  for (const Case& c : cases) {
    LineList out(kFilesLinesRoom);
    // Group and area must both match, in any letter case. With no matching entry, as for group GRP
    // with area AREA2, the call returns false and leaves the list empty.
    EXPECT_EQ(GenerateNewFiles(t.ctx, run, t.Path("files.tpl"), c.group, c.area, out),
              !c.lines.empty());
    EXPECT_EQ(out.lines(), c.lines) << c.group << " " << c.area;
  }
}

TEST(GenerateNewFiles, HtmlTemplateEscapesWhatWasSubstituted) {
  // The template's own markup stays; file names, descriptions and area texts from a TIC or a
  // file_id.diz are written escaped, in fields and plain (a blanked plain @F keeps its two
  // columns). A template of another name writes
  // them as they are.
  const char kPage[] =
      "<h2>@AREA</h2><p>@DESC</p>\n"
      "<begin>\n"
      "<tr><td>@F</td><td>@@@@@@@@@@@@@@@@@@@@D</td></tr>\n"
      "<end>\n"
      "</table>\n";
  NewFileEntry e = Entry("x\"><script>.zip", "A&B", "1", {"<b>bold</b> & 'q'", "2nd <i>"});
  e.area_desc = "<img src=x onerror=alert(1)>";
  AnnounceRun run;
  run.new_files = {e};
  TestContext t;
  for (const char* name : {"page.html", "PAGE.HTM", "page.tpl"}) {
    t.Write(name, kPage);
    LineList out(kFilesLinesRoom);
    ASSERT_TRUE(GenerateNewFiles(t.ctx, run, t.Path(name), "ALL", "ALL", out));
    // Padding is counted before escaping: the first description line has 17 characters and gets 4
    // blanks to fill 21, in the HTML pages as in page.tpl, though its escaped form is longer.
    std::vector<std::string> expected =
        std::string(name) == "page.tpl"
            ? std::vector<std::string>{"<h2>A&B</h2><p><img src=x onerror=alert(1)></p>\r",
                                       "<tr><td>x\"><script>.zip</td><td><b>bold</b> & 'q'    "
                                       "</td></tr>\r",
                                       "<tr><td>  </td><td>2nd <i>              "
                                       "</td></tr>\r",
                                       "</table>\r"}
            : std::vector<std::string>{
                  "<h2>A&amp;B</h2><p>&lt;img src=x onerror=alert(1)&gt;</p>\r",
                  "<tr><td>x&quot;&gt;&lt;script&gt;.zip</td><td>&lt;b&gt;bold&lt;/b&gt; &amp; "
                  "&#39;q&#39;    </td></tr>\r",
                  "<tr><td>  </td><td>2nd &lt;i&gt;              </td></tr>\r", "</table>\r"};
    EXPECT_EQ(out.lines(), expected) << name;
  }
}

}  // namespace
}  // namespace quvix
