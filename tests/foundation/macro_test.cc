/*
 * Checks how macros in a template line are replaced by values, and how numbers are written for
 * them. A macro with one '@' is plain and takes the value at its own length; extra '@' signs in
 * front make it a field of fixed width, padded or cut to fit. ExpandMacro and ReplaceAll change
 * the line in place, so later calls work on the result of earlier ones.
 */
#include "quvix/foundation/macro.h"

#include <gtest/gtest.h>

namespace quvix {
namespace {

// A null value is passed on as a null pointer, which is not the same as an empty string: it leaves
// blanks in place of the macro.
std::string Expand(std::string line, const char* macro, const char* value) {
  std::string v = value ? value : "";
  ExpandMacro(line, macro, value ? &v : nullptr);
  return line;
}

// A field is as wide as its '@' run plus the name: eight signs and "AREA" make 12, so "NODES" gets
// 7 blanks and a longer tag is cut to 12 characters.
TEST(MacroTest, PlainAndFieldForms) {
  struct Case {
    const char* line;
    const char* macro;
    const char* value;  // nullptr: no value
    const char* want;
  } cases[] = {
      {"area @area here", "@AREA", "FILES", "area FILES here"},
      {"@AREA and @AREA", "@AREA", "X", "X and X"},  // plain: every occurrence
      {"[@@@@@@@@AREA]", "@AREA", "NODES", "[NODES       ]"},
      {"[@@@@@@@@AREA]", "@AREA", "A-VERY-LONG-AREA-TAG", "[A-VERY-LONG-]"},
      {"[@@@@@@S]", "@S", "123", "[    123]"},  // @S right-aligned
      {"[@@S]", "@S", "123", "[123]"},
      {"[@@S]", "@S", "123456", "[123]"},
      {"<@SIZE>", "@SIZE", "1,234,567", "<1,234,567>"},
      {"a @DESC b", "@DESC", nullptr, "a       b"},  // no value: blanks as wide as the macro
      {"no macro here", "@AREA", "X", "no macro here"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Expand(c.line, c.macro, c.value), c.want) << c.line;
  }
}

// The width includes the macro's own '@' and must be at least macro.size(), or the unsigned
// subtraction wraps.
std::string Field(size_t width, const std::string& macro) {
  return std::string(width - macro.size(), '@') + macro;
}

TEST(MacroTest, FieldWidthCountsTheWholeRun) {
  // 20 wide: the value and then 11 blanks.
  EXPECT_EQ(Expand("<" + Field(20, "@SIZE") + ">", "@SIZE", "1,234,567"),
            "<1,234,567" + std::string(11, ' ') + ">");
  // Right alignment belongs to @S alone; @SIZE, which begins the same way, fills from the left.
  EXPECT_EQ(Expand("<" + Field(7, "@S") + ">", "@S", "123"), "<    123>");
}

TEST(MacroTest, OneCallFillsOnlyTheFirstField) {
  std::string line = "@@@@AREA|@@@@AREA";
  std::string v = "AB";
  ExpandMacro(line, "@AREA", &v);
  EXPECT_EQ(line, "AB      |@@@@AREA");
  // Each field needs a call of its own, unlike the plain form, where one call replaces every
  // occurrence.
  ExpandMacro(line, "@AREA", &v);
  EXPECT_EQ(line, "AB      |AB      ");
}

TEST(MacroTest, ReplaceAllEndsWhenTheValueHoldsTheMacro) {
  std::string line = "x @AREA y @area";
  // The inserted text must not be searched again, or this call would never end.
  ReplaceAll(line, "@AREA", "[@AREA]");
  EXPECT_EQ(line, "x [@AREA] y [@AREA]");

  // Occurrences that a replacement joins together are replaced too, as a rescan would.
  std::string joined = "@@XXX";
  // Removing "@X" from "@@XXX" leaves "@XX", whose newly joined "@X" goes as well.
  ReplaceAll(joined, "@X", "");
  EXPECT_EQ(joined, "X");
}

TEST(MacroTest, NumberForms) {
  struct Case {
    uint64_t n;
    const char* plain;
    const char* commas;
  } cases[] = {{0, "0", "0"},
               {999, "999", "999"},
               {1000, "1000", "1,000"},
               {12345, "12345", "12,345"},
               {1234567, "1234567", "1,234,567"},
               {18446744073709551615ull, "18446744073709551615", "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText(c.n), c.plain);
    EXPECT_EQ(NumberWithCommas(c.n), c.commas);
  }
}

TEST(MacroTest, IdentityMacros) {
  std::string line = "@HPROGRAM/@LPROGRAM @HVERSION [@LVERSION] at @station";
  ApplyIdentityMacros(line, "Node Station");
  // The program name and version are spelled out here, so a version change must update this line.
  EXPECT_EQ(line, "Quvix Tic/Quvix 1.04.1052.a (kernel-w32/tovo) [1.04.1052.a] at Node Station");
  // A field form of an identity macro keeps its width.
  std::string field = "<" + Field(24, "@STATION") + ">";
  ApplyIdentityMacros(field, "St");
  EXPECT_EQ(field, "<St" + std::string(22, ' ') + ">");
}

}  // namespace
}  // namespace quvix
