/*
 * Pins down the text helpers: trimming and cutting, ASCII case handling, searching, wildcard
 * masks, number parsing and the shortening of paths in messages. The trimming, cutting and
 * uppercasing helpers change the string they are given, so those checks work on a local copy; the
 * others are judged by their return value. Larger sets of inputs sit in tables of text and wanted
 * result, and a failure prints the input that caused it.
 */
#include "quvix/foundation/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace quvix {
namespace {

TEST(TextTest, TrimAndCut) {
  // TrimLeft drops leading spaces and tabs alike but keeps the trailing space; CutAtBlank then
  // removes everything from the first space on.
  std::string s = " \t \tKEY value ";
  TrimLeft(s);
  EXPECT_EQ(s, "KEY value ");
  CutAtBlank(s);
  EXPECT_EQ(s, "KEY");

  std::string tabbed = "a\tb";
  CutAtBlank(tabbed);  // only a space cuts
  EXPECT_EQ(tabbed, "a\tb");

  // Whichever of CR and LF comes first ends the line, so neither a CRLF pair nor a stray CR after
  // the LF leaves anything behind.
  std::string crlf = "line\r\nmore";
  CutAtLineEnd(crlf);
  EXPECT_EQ(crlf, "line");
  std::string lf = "x\ny\r";
  CutAtLineEnd(lf);
  EXPECT_EQ(lf, "x");
}

TEST(TextTest, AddBackslash) {
  // Only a forward slash counts as already ending the path: a trailing backslash still gets one,
  // and an empty path becomes the root.
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"}, {"/ftn/in", "/ftn/in/"}, {"/ftn/in/", "/ftn/in/"}, {"dir\\", "dir\\/"}};
  for (const auto& [in, want] : cases) {
    std::string s = in;
    AddBackslash(s);
    EXPECT_EQ(s, want) << in;
  }
}

TEST(TextTest, CaseHelpersTouchOnlyAscii) {
  // In Latin-1, 0xe0 is a letter with an uppercase form, so a locale-aware conversion could change
  // it. The hyphen also ends the hex escape; a letter from a to f there would be read as part of
  // it.
  std::string s = "abc\xe0\xff-z";
  UpperAscii(s);
  EXPECT_EQ(s, "ABC\xe0\xff-Z");
  EXPECT_EQ(ToLowerAscii("AbC\xc0"), "abc\xc0");
  EXPECT_TRUE(EqualsNoCase("NodeList.ZIP", "nodelist.zip"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
  EXPECT_TRUE(StartsWithNoCase("inbounddir \"x\"", "INBOUNDDIR"));
  EXPECT_FALSE(StartsWithNoCase("INB", "INBOUNDDIR"));
  EXPECT_TRUE(IsNull("null"));
  EXPECT_TRUE(IsNull("NuLl"));
  EXPECT_FALSE(IsNull("NULL "));
  const std::vector<std::string> list = {"2:5020/1", "Soft.Zip"};
  EXPECT_TRUE(ListedNoCase(list, "SOFT.ZIP"));
  EXPECT_FALSE(ListedNoCase(list, "2:5020/10"));  // whole entries only
  EXPECT_FALSE(ListedNoCase({}, ""));
}

TEST(TextTest, Searches) {
  EXPECT_EQ(FindText("ABCABC", "CA"), 2);
  EXPECT_EQ(FindText("ABC", "X"), kNotFound);
  EXPECT_EQ(FindText("", "X"), kNotFound);
  EXPECT_EQ(FindText("abc", "c"), 2);
  EXPECT_EQ(FindText("abc", "C"), kNotFound);  // exact case
  EXPECT_EQ(FindChar("a/b/c", '/'), 1);
  EXPECT_EQ(FindChar("", 'a'), kNotFound);
  EXPECT_EQ(FindChar("abc", 'x'), kNotFound);
  // This search reports a miss as npos, while FindText and FindChar use kNotFound; callers must
  // compare with the right one.
  EXPECT_EQ(FindNoCase("x @area y", "@AREA"), 2u);
  EXPECT_EQ(FindNoCase("@a", "@AREA"), std::string_view::npos);
}

TEST(TextTest, MatchMask) {
  struct Case {
    const char* text;
    const char* mask;
    bool match;
  } cases[] = {
      {"FOO", "*", true},
      {"NEWS", "NEWS", true},
      {"NEWS", "NEW", false},
      {"NEW", "NEWS", false},
      {"news", "NEWS", false},
      {"", "", true},
      {"", "*", true},
      {"", "**", true},
      {"", "?", false},
      {"foo", "F*", false},  // case-sensitive
      {"FOO", "F*", true},
      {"FILE1", "FILE[0-9]", true},
      {"FILEA", "FILE[0-9]", false},
      {"FILEA", "FILE[^0-9]", true},
      {"FILE1", "FILE[^0-9]", false},
      {"A*B", "A\\*B", true},
      {"AxB", "A\\*B", false},
      {"AB", "A*?B", false},
      {"AxB", "A*?B", true},
      {"ABC", "A*", true},
      {"ABC", "*C", true},
      {"ABC", "*B", false},
      {"]", "[]]", true},
      {"-", "[-a]", true},
      {"-", "[a-]", true},
      {"b", "[a-c]", true},
      {"d", "[a-c]", false},
      {"x", "[abc", false},  // class runs to the end of the mask
      {"a", "[abc", true},
      {"a\\", "a\\", true},  // a trailing backslash is itself
      {"2:5020/*", "2:5020/\\*", true},
      {"2:5020/1", "2:5020/*", true},
      {"2:5030/1", "2:5020/*", false},
  };
  // The whole text must match, so *B fails on ABC. A star may stand for nothing but ? needs one
  // character, so A*?B accepts AxB and not AB. In a class, a ] placed first and a - at either end
  // are literal.
  for (const auto& c : cases) {
    EXPECT_EQ(MatchMask(c.text, c.mask), c.match) << c.text << " ~ " << c.mask;
    // A plain mask is matched by its equal alone.
    if (IsPlainMask(c.mask)) {
      EXPECT_EQ(c.match, std::string(c.text) == c.mask) << c.mask;
    }
  }
  // A backslash also makes a mask not plain, because it escapes: A\*B matches A*B, which differs
  // from the mask's own text.
  for (const char* wild : {"*", "A?", "[AB]", "A\\B", "**"}) EXPECT_FALSE(IsPlainMask(wild));
}

TEST(TextTest, ParseDecimalReadsLikeAtoi) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {{"42", 42},
               {"  -7x", -7},
               {"+3", 3},
               {"", 0},
               {"abc", 0},
               {"\t12 3", 12},
               {"- 1", 0},
               {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN}};
  // Parsing skips leading blanks, takes one sign and stops at the first character that is no
  // digit; the blank in "- 1" therefore leaves 0. Values out of range clamp to the int limits,
  // where atoi's result is undefined.
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.want) << c.text;
}

// Paths of the directory are named alone wherever a "(" quotes them, and only there.
TEST(TextTest, NamesInShowsTheDirectorysFilesByName) {
  struct Case {
    const char* dir;
    const char* text;
    const char* want;
  } cases[] = {
      {"/st/in/", "rename (/st/in/a.zip): Not a directory", "rename (a.zip): Not a directory"},
      {"/st/in/", "copy (/st/in/a.zip) to (/st/in/b/c): x", "copy (a.zip) to (b/c): x"},
      {"/st/in/", "open (/st/inbound/a.zip): x", "open (/st/inbound/a.zip): x"},
      {"/st/in/", "/st/in/a.zip (/other/st/in/a.zip)", "/st/in/a.zip (/other/st/in/a.zip)"},
      {"", "open (/st/in/a.zip): x", "open (/st/in/a.zip): x"},
  };
  // The directory's closing slash keeps /st/inbound/ from matching /st/in/, and a match must
  // follow the "(" directly, so /other/st/in/a.zip stays whole. An empty directory changes
  // nothing.
  for (const Case& c : cases) EXPECT_EQ(NamesIn(c.dir, c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quvix
