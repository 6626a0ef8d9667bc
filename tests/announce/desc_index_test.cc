// Reading description files for a file list: the entries' parts, and an index whose one pass
// and read-back agree with the file over chunk and window boundaries.
#include "quvix/announce/desc_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

DescLayout Layout(const std::string& chars = "[]", size_t indent = 19, std::string mark = "") {
  DescLayout l;
  l.dlc_chars = chars;
  l.indent = indent;
  l.long_string = std::move(mark);
  return l;
}

TEST(DescEntry, PartsOfAnEntry) {
  struct Case {
    const char* name;
    std::string text;
    DescLayout layout;
    uint64_t dlc;
    std::vector<std::string> lines;
  } cases[] = {
      {"counter and lines",
       "FILE.ZIP     [012] one\r\n                   two\r\n",
       Layout(),
       12,
       {"one", "two"}},
      {"a longer indent keeps its rest",
       "F [0] one\n                     two\n",
       Layout(),
       0,
       {"one", "  two"}},
      {"a shorter indent goes whole", "F [0] one\n    two\n", Layout(), 0, {"one", "two"}},
      {"no counter where one may stand", "F text [1]\n", Layout(), 0, {"text [1]"}},
      {"counter off: brackets are text",
       "F [007] x\n",
       [] {
         DescLayout l = Layout();
         l.counter = false;
         return l;
       }(),
       0,
       {"[007] x"}},
      {"marks that do not close", "F [12 x\n", Layout(), 0, {"[12 x"}},
      {"counter glued to text", "F [12]x\n", Layout(), 0, {"[12]x"}},
      {"counter without marks", "F 0042 x\n", Layout(""), 42, {"x"}},
      {"one mark", "F #5 x\n", Layout("#"), 5, {"x"}},
      {"no lines", "LONGNAME.ZIP [000]\r\n", Layout(), 0, {}},
      {"lines below an empty first",
       "F [3]\n   first\n   second\n",
       Layout(),
       3,
       {"first", "second"}},
      {"LONGDESCSTRING taken off",
       "F [0] a\n                   |b\n",
       Layout("[]", 19, "|"),
       0,
       {"a", "b"}},
      {"empty lines inside kept, at the end dropped",
       "F [0] a\n\n   b\n   \n\n",
       Layout(),
       0,
       {"a", "", "b"}},
      {"Ctrl-Z ends the text", "F [0] a\x1a junk\n", Layout(), 0, {"a"}},
      {"a huge counter saturates", "F [99999999999999999999999] a\n", Layout(), UINT64_MAX, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Description d = ParseDescEntry(c.text, c.layout);
    EXPECT_EQ(d.dlc, c.dlc);
    EXPECT_EQ(d.lines, c.lines);
  }
  EXPECT_TRUE(IsContinuationLine(" x", Layout()));
  EXPECT_TRUE(IsContinuationLine("\tx", Layout()));
  EXPECT_TRUE(IsContinuationLine("\r", Layout()));
  EXPECT_FALSE(IsContinuationLine("|x", Layout("[]", 19, "|")));
  EXPECT_TRUE(IsContinuationLine("|x", Layout("[]", 0, "|")));  // written at column 1
  EXPECT_FALSE(IsContinuationLine("x |", Layout("[]", 0, "|")));
}

// Entries of every length around the pass's 64 KiB pieces and the read-back window, some with
// CR LF and some with LF, names repeated (the last counts) and looked up in any case and order.
TEST(DescIndexTest, FindsEveryEntryOfALargeFile) {
  TestContext t;
  std::string text;
  std::vector<std::pair<std::string, Description>> expected;
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "File" + std::to_string(i % 2500) + ".zip";
    const char* eol = i % 3 ? "\r\n" : "\n";
    Description d;
    d.dlc = next(1000);
    text += name + " [" + std::to_string(d.dlc) + "]";
    for (uint32_t k = next(5); k > 0; --k) {
      std::string line = "line " + std::string(next(300), 'a' + static_cast<char>(k));
      text += (d.lines.empty() ? " " : eol + std::string(19, ' ')) + line;
      d.lines.push_back(line);
    }
    text += eol;
    expected.emplace_back(name, d);
  }
  t.Write("files.bbs", text);
  ASSERT_GT(text.size(), 5u * 64 * 1024);
  DescIndex index(t.ctx.disk, t.Path("files.bbs"), Layout());
  EXPECT_EQ(index.size(), 2500u);
  // The last entry of each name, looked up from the end backwards and in upper case.
  std::vector<bool> seen(2500, false);
  for (size_t i = expected.size(); i-- > 0;) {
    const size_t n = static_cast<size_t>(i % 2500);
    if (seen[n]) continue;
    seen[n] = true;
    SCOPED_TRACE(expected[i].first);
    std::string upper = expected[i].first;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    Description d;
    ASSERT_TRUE(index.Find(upper, &d));
    EXPECT_EQ(d.dlc, expected[i].second.dlc);
    EXPECT_EQ(d.lines, expected[i].second.lines);
  }
  Description d;
  EXPECT_FALSE(index.Find("missing.zip", &d));
  // A missing file has no entries.
  EXPECT_EQ(DescIndex(t.ctx.disk, t.Path("none.bbs"), Layout()).size(), 0u);
}

}  // namespace
}  // namespace quvix
