#include "quvix/announce/templates.h"

#include <gtest/gtest.h>

#include "quvix/announce/template_text.h"
#include "quvix/config/area_record.h"
#include "quvix/config/link_record.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

TEST(SubstituteLine, FieldsPlainMacrosAndOddInput) {
  struct Case {
    const char* name;
    std::string line;
    MacroSet set;
    std::string expected;
  };
  // Extra @ signs before a macro name make a field as wide as the signs and letters together: 15 +
  // 5 = 20 in the first case. Where the first use of a macro in a line is plain, a later run keeps
  // its extra @ signs, as in "a@Db|@@@@@a@Db". A value put in is not expanded by later macros.
  // Macros are tried in set order, so a longer name such as @AREA has to come before @A.
  const Case cases[] = {
      {"20-wide field",
       "@@@@@@@@@@@@@@@FSIZE|",
       {{"@FSIZE", true, "1,234,567"}},
       "1,234,567           |"},
      {"plain takes the value as it is",
       "[@FSIZE]",
       {{"@FSIZE", true, "1,234,567"}},
       "[1,234,567]"},
      {"@S right-aligned in 7", "[@@@@@@S]", {{"@S", true, "123"}}, "[    123]"},
      {"@S exactly 3", "[@@S]", {{"@S", true, "123"}}, "[123]"},
      {"@S cut keeps its first characters", "[@@S]", {{"@S", true, "123456"}}, "[123]"},
      {"field cut to its width", "[@@@A]", {{"@A", true, "ABCDEFG"}}, "[ABCD]"},
      {"lower case found", "<@area>", {{"@AREA", true, "FILES"}}, "<FILES>"},
      {"two fields of one macro", "@@@@@A|@@@@@A|", {{"@A", true, "XY"}}, "XY    |XY    |"},
      {"plain everywhere at once", "@A and @a", {{"@A", true, "T"}}, "T and T"},
      {"no value blanks a plain macro", "<@LINK>", {{"@LINK", false, ""}}, "<     >"},
      {"no value blanks a field", "<@@LINK>", {{"@LINK", false, ""}}, "<      >"},
      {"lone @ and e-mail stay",
       "mail sysop@host.org @ now @A",
       {{"@A", true, "x"}},
       "mail sysop@host.org @ now x"},
      {"value holding its own macro", "@D|@@@@@@D", {{"@D", true, "a@Db"}}, "a@Db|@@@@@a@Db"},
      {"field first, then plain", "@@@@@@D|@D", {{"@D", true, "a@Db"}}, "a@Db   |a@Db"},
      {"value with a field of another macro",
       "@A @@@F",
       {{"@A", true, "@@@F"}, {"@F", true, "1"}},
       "@@@F 1   "},
      {"plain right before a field", "@A@@@A", {{"@A", true, "v"}}, "v@@v"},
      {"set order decides prefixes", "@AREA", {{"@A", true, "t"}, {"@AREA", true, "x"}}, "tREA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubstituteLine(c.line, c.set), c.expected) << c.name;
  }
}

// A line prepared once prints what SubstituteOnce prints for the same set, escaped or not:
// over a table of the odd cases and over random lines of macro fragments.
TEST(CompiledLine, FillsAsSubstituteOnceDoes) {
  const MacroSet area = {{"@A", true, "t<&>"},
                         {"@AREA", true, "x\"y'"},
                         {"@S", true, "12"},
                         {"@D", true, "a@Db"},
                         {"@F", false, ""}};
  const std::string lines[] = {"@@@@@@A|@A and @a|@@@@S|@S",
                               "@AREA @@@@@@AREA @@@F @F",
                               "@@@D|@D @D|@@@@@@@@@@D",
                               "@A@@@A @@@@@@@@@@@@@@@@S <@F>",
                               "mail sysop@host.org @ now",
                               "",
                               "@@@@"};
  for (const std::string& line : lines) {
    std::vector<std::string> values;
    for (const MacroValue& m : area) values.push_back(m.value);
    for (bool html : {false, true}) {
      std::string out;
      CompiledLine(line, area).Fill(values, html, &out);
      EXPECT_EQ(out, SubstituteOnce(line, area, html)) << line << " html " << html;
    }
  }
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* fragments[] = {"@", "@A", "@AREA", "@S", "@D", "@F", "REA", " ", "<", "&", "x"};
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    for (uint32_t k = next(12); k > 0; --k) line += fragments[next(11)];
    MacroSet set = area;
    std::vector<std::string> values;
    for (MacroValue& m : set) {
      m.has_value = next(4) != 0;
      m.value = std::string(next(8), "ab@&<"[next(5)]);
      values.push_back(m.value);
    }
    std::string out;
    CompiledLine(line, set).Fill(values, i % 2 == 1, &out);
    ASSERT_EQ(out, SubstituteOnce(line, set, i % 2 == 1)) << "line [" << line << "]";
  }
}

TEST(SubstituteLine, GrowthIsCutAt299) {
  std::string line;
  for (int i = 0; i < 100; ++i) line += "@D ";
  // The line has 300 characters and would grow to 100 * (99 + 1) = 10,000; it is cut at
  // kTemplateLineChars, which is 299.
  std::string out = SubstituteLine(line, {{"@D", true, std::string(99, 'x')}});
  EXPECT_EQ(out.size(), kTemplateLineChars);
  EXPECT_EQ(out.substr(0, 99), std::string(99, 'x'));
}

// The markers are found in any letter case, and text behind <BEGIN> is dropped. The last line ends
// in CR LF, and its CR must not be doubled in the output.
const char kTemplate[] =
    "; a comment\n"
    "Head @LINK\n"
    "// another comment\n"
    "<BEGIN> rest ignored\n"
    "Body @A\n"
    ";\n"
    "<End>\n"
    "Tail @LINK\r\n";

std::vector<std::string> Lines(const LineList& l) { return l.lines(); }

TEST(Printers, SectionsSkipCommentsAndEndLinesWithCr) {
  TestContext t;
  t.Write("t.tpl", kTemplate);
  LinkRecord link;
  link.Link = "2:5020/9";
  AreaRecord area;
  area.Tag = "FILES";
  // The subject only points to the area and the link, so both must outlive the calls below.
  PrintSubject s{&area, &link, nullptr, ""};
  LineList out(kReplyLinesRoom);
  PrintBegin(t.ctx, t.Path("t.tpl"), out, s);
  Gener(t.ctx, t.Path("t.tpl"), out, s, kGenerAreaMode);
  PrintEnd(t.ctx, t.Path("t.tpl"), out, s);
  EXPECT_EQ(Lines(out),
            (std::vector<std::string>{"Head 2:5020/9\r", "Body FILES\r", "Tail 2:5020/9\r"}));
  std::string log = t.LogText();
  EXPECT_NE(log.find(" (PrintBegin)"), std::string::npos);
  EXPECT_NE(log.find(" (Gener)"), std::string::npos);
  EXPECT_NE(log.find(" (PrintEnd)"), std::string::npos);
}

TEST(Printers, TemplatesWithoutMarkersOrFile) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> head, body, tail;
  };
  const Case cases[] = {
      {"no <begin>: all head", "a\nb\n", {"a\r", "b\r"}, {}, {}},
      {"no <end>: body to the end, no tail", "h\n<begin>\nb1\nb2\n", {"h\r"}, {"b1\r", "b2\r"}, {}},
      {"empty template", "", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext t;
    t.Write("t.tpl", c.text);
    LineList head(9000), body(9000), tail(9000);
    // An empty subject is enough here, since none of these templates holds a macro.
    PrintBegin(t.ctx, t.Path("t.tpl"), head, {});
    Gener(t.ctx, t.Path("t.tpl"), body, {}, kGenerTicMode);
    PrintEnd(t.ctx, t.Path("t.tpl"), tail, {});
    EXPECT_EQ(Lines(head), c.head);
    EXPECT_EQ(Lines(body), c.body);
    EXPECT_EQ(Lines(tail), c.tail);
  }
  TestContext t;
  LineList out(9000);
  PrintBegin(t.ctx, t.Path("missing.tpl"), out, {});
  Gener(t.ctx, t.Path("missing.tpl"), out, {}, 0);
  EXPECT_EQ(out.size(), 0u);
}

TEST(Printers, MacroSetsOfEachPrinterAndMode) {
  TestContext t;
  t.ctx.config.main.STATION = "Tovo";
  t.Write("t.tpl",
          "@LINK @GROUP @PASSWORD @STATUS [@D] @LPROGRAM @STATION\n"
          "<begin>\n"
          "@A|@D|@@@@S|@@@@@@@@@F|@@@@@@@@F\n"
          "<end>\n"
          "@LINK [@D] @STATUS\n");
  LinkRecord link;
  link.Link = "2:5020/9";
  link.Password = "secret";
  link.Status = LinkStatus::kPassive;
  AreaRecord area;
  area.Tag = "AREA1";
  area.Group = "GRP";
  area.Description = "Area one";
  // The area and the TIC hold different names and descriptions, so the output tells which of them
  // a printer took its values from.
  TicValues tic{"NEWAREA", "New area", "2:5020/7", "file.zip", "first desc"};

  LineList out(9000);
  PrintBegin(t.ctx, t.Path("t.tpl"), out, {&area, &link, &tic, ""});
  // Area mode leaves @F alone and fills @S from the subject's last member, right-aligned in 5. The
  // two TIC modes leave @S alone: with kGenerTicMode both F fields get the address 2:5020/7, with
  // kGenerOldFileMode the 9-wide one gets the file name.
  Gener(t.ctx, t.Path("t.tpl"), out, {&area, &link, &tic, "+"}, kGenerAreaMode);
  Gener(t.ctx, t.Path("t.tpl"), out, {&area, &link, &tic, ""}, kGenerTicMode);
  Gener(t.ctx, t.Path("t.tpl"), out, {&area, &link, &tic, ""}, kGenerOldFileMode);
  PrintEnd(t.ctx, t.Path("t.tpl"), out, {&area, &link, &tic, ""});
  link.Status = LinkStatus::kActive;
  PrintEnd(t.ctx, t.Path("t.tpl"), out, {&area, &link, &tic, ""});
  EXPECT_EQ(Lines(out), (std::vector<std::string>{
                            "2:5020/9 GRP secret Passive [first desc] Quvix Tovo\r",
                            "AREA1|Area one|    +|@@@@@@@@@F|@@@@@@@@F\r",
                            "NEWAREA|New area|@@@@S|2:5020/7  |2:5020/7 \r",
                            "NEWAREA|New area|@@@@S|2:5020/7  |file.zip \r",
                            // PrintEnd has no @D
                            "2:5020/9 [@D] Passive\r",
                            "2:5020/9 [@D] Active\r",
                        }));
}

TEST(Printers, FullListDropsLinesAndLogsOnce) {
  TestContext t;
  t.Write("t.tpl", "1\n2\n3\n4\n");
  LineList out(2);
  PrintBegin(t.ctx, t.Path("t.tpl"), out, {});
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"1\r", "2\r"}));
  EXPECT_TRUE(out.overflowed());
  std::string log = t.LogText();
  size_t first = log.find("more than 2 lines");
  ASSERT_NE(first, std::string::npos);
  // Two lines are dropped but only one message may be logged, so the second search starts just
  // past the first hit.
  EXPECT_EQ(log.find("more than 2 lines", first + 1), std::string::npos);
}

TEST(Printers, LongTemplateLinesAreCut) {
  TestContext t;
  t.Write("t.tpl", std::string(400, 'x') + "\n");
  LineList out(9000);
  PrintBegin(t.ctx, t.Path("t.tpl"), out, {});
  ASSERT_GE(out.size(), 1u);
  // The CR comes on top of the limit: 299 of the 400 characters are kept and the line is 300 long.
  EXPECT_EQ(out.lines()[0], std::string(299, 'x') + "\r");
}

}  // namespace
}  // namespace quvix
