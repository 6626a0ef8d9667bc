// ParseTemplate reads a template's text in memory exactly as LoadTemplate reads the file.
#include <gtest/gtest.h>

#include <string>

#include "quvix/announce/template_text.h"
#include "quvix/announce/templates.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

// Shows the marker positions and puts each line in brackets, so that a mismatch can be read,
// blanks at line ends included.
std::string Dump(const TemplateText& t) {
  std::string out = std::to_string(t.begin) + " " + std::to_string(t.end_after_begin) + " " +
                    std::to_string(t.first_end) + (t.opened ? " opened\n" : "\n");
  for (const std::string& line : t.lines) out += "[" + line + "]\n";
  return out;
}

TEST(ParseTemplateTest, AgreesWithLoadTemplate) {
  // These cover an empty text, mixed line ends with a 0x1A before a second <end>, an <end> ahead
  // of <begin>, and lines over the length limit.
  const std::string cases[] = {
      "",
      "; comment\nhead @STATION\r\n<BEGIN>\nbody @A\n<end>\ntail\x1a<end>\n",
      "<end>\n<begin>\n<begin> again\nbody\n// comment\n<End>\n",
      std::string(kTemplateLineChars + 10, '@') + "\r\n<begin>" + std::string(300, 'x'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    testing::TestContext t;
    t.Write("t.tpl", text);
    TemplateText parsed = ParseTemplate(text), read = LoadTemplate(t.ctx.disk, t.Path("t.tpl"));
    EXPECT_TRUE(parsed == read) << Dump(parsed) << "read from the file:\n" << Dump(read);
  }
  TemplateText t = ParseTemplate(cases[1]);
  EXPECT_EQ(BodyLines(t), std::vector<std::string>{"body @A"});
  // The 0x1A ends the text, so the <end> behind it is not read and the tail is just "tail".
  EXPECT_EQ(TailLines(t), std::vector<std::string>{"tail"});
}

}  // namespace
}  // namespace quvix
