/*
 * Checks the configuration parser by direct calls, without starting the program. The tests climb
 * from the pieces to the whole: the value after a keyword, then numbers, then the limit options of
 * an area, and finally ReadConfigLine, which adds one line at a time to a Config and puts its
 * complaints into a list of warnings. Because that Config collects state over many lines, order,
 * repeated keywords and full tables are tested as well. The last test feeds pseudo-random bytes
 * and checks only that the stored entries are well-formed.
 */
#include "kelpa/config.h"

#include <gtest/gtest.h>

#include <random>

#include "kelpa/text.h"

namespace kelpa {
namespace {

// A quote counts only at the start of the value, so a"b is taken as it stands. Without an end
// quote the value runs to the end of the line and swallows the options. A missing value and an
// empty quoted one both give "".
TEST(KeywordValueTest, SecondWordOrQuotedText) {
  const struct {
    const char* line;
    const char* value;
  } cases[] = {
      {"LOG kelpa.log", "kelpa.log"},
      {"  LOG   kelpa.log  extra", "kelpa.log"},
      {"FILEAREA \"C:\\My Files\" /AGE:7", "C:\\My Files"},
      {"FILEAREA \"/no end quote /AGE:7", "/no end quote /AGE:7"},
      {"FILEAREA a\"b \"c d\"", "a\"b"},
      {"FILEAREA \"\" /AGE:7", ""},
      {"LOG", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KeywordValue(c.line), c.value) << c.line;
}

// Malformed or out-of-range text gives 0 and is not clamped: 2147483647 is accepted, 2147483648
// becomes 0. Hex digits are a magnitude, not a bit pattern, so $80000000 is out of range too. The
// sign stands before the $, as in -$10 for -16.
TEST(ParseNumberTest, SignedDecimalOrHexWithin32Bits) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"30", 30},        {"  +7", 7},
      {"-5", -5},        {"$1F", 31},
      {"-$10", -16},     {"2147483647", 2147483647},
      {"2147483648", 0}, {"-2147483648", INT32_MIN},
      {"$80000000", 0},  {"", 0},
      {"-", 0},          {"$", 0},
      {"12X", 0},        {"1 2", 0},
      {"$G", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;
}

// Parses the options into a fresh area, so fields without an option keep their defaults. The
// directory is not filled in here.
PurgeArea Limits(const char* line) {
  PurgeArea area;
  ParseLimits(SplitWords(line), &area);
  return area;
}

// K and M multiply by 1000 and 1000000, in either case, and only one of them may follow the
// number. /SIZE:3000M would be 3000000000, beyond 32 bits, and gives 0. A repeated option replaces
// the earlier one, so /AGE:7:99 /AGE:9 leaves 9. A negative number is stored as it is.
TEST(ParseLimitsTest, OptionWords) {
  const struct {
    const char* line;
    int32_t age, min, size, files;
  } cases[] = {
      {"FILEAREA D:\\FILES\\NEW /AGE:30 /SIZE:200M /FILES:500", 30, 0, 200000000, 500},
      {"FILEAREA /x /size:10k /min:1", 0, 1, 10000, 0},
      {"FILEAREA /x /SIZE:1M", 0, 0, 1000000, 0},
      {"FILEAREA /x /AGE:x /MIN:2KM /FILES:1MK", 0, 0, 0, 0},
      {"FILEAREA /x /AGE:7:99 /AGE:9", 9, 0, 0, 0},
      {"FILEAREA /x /AGE:$A /FILES:-3 /SIZE:3000M", 10, 0, 0, -3},
      {"FILEAREA /x /AGEING:5 AGE:5 /AGE", 0, 0, 0, 0},
      {"FILEAREA /x", 0, 0, 0, 0},
      // The directory word is never an option, also when it looks like one.
      {"FILEAREA /AGE:4", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const PurgeArea a = Limits(c.line);
    EXPECT_EQ(a.age, c.age) << c.line;
    EXPECT_EQ(a.min, c.min) << c.line;
    EXPECT_EQ(a.size, c.size) << c.line;
    EXPECT_EQ(a.files, c.files) << c.line;
  }
}

// ParseLimits keeps negative values, so HasLimits has to look for values above zero rather than
// for non-zero ones.
TEST(HasLimitsTest, OnlyAPositiveLimitCounts) {
  EXPECT_FALSE(Limits("FILEAREA /x").HasLimits());
  EXPECT_FALSE(Limits("FILEAREA /x /AGE:-1").HasLimits());
  // A negative limit does not cancel a positive one.
  EXPECT_TRUE(Limits("FILEAREA /x /AGE:5 /MIN:-5").HasLimits());
}

// Feeds the lines in order into one Config, so later lines see what earlier ones left. Warnings
// are appended to the caller's list.
Config Read(std::initializer_list<std::string> lines, std::vector<std::string>* warnings) {
  Config config;
  for (const std::string& line : lines) ReadConfigLine(line, &config, warnings);
  return config;
}

TEST(ReadConfigLineTest, Keywords) {
  std::vector<std::string> warnings;
  const Config c = Read(
      {
          "; FILEAREA /commented",
          "LOG first.log",
          "fileArea /in",
          "FILEAREA /in/ /AGE:3",
          "FILEAREA \"/my files\" /AGE:7",
          "kill-file *.bak !/in !/keep/ other !",
          "EXCLUDE-FILE files.bbs",
          "NO-IN-LOG /quiet",
          "LOG \"second log.txt\"",
          "UNKNOWN x",
          "FILEAREA",
          "FILEAREA \"\" /AGE:1",
          "KILL-FILE",
          "",
      },
      &warnings);
  // Unknown keywords, comments and keywords without a value are dropped silently.
  EXPECT_TRUE(warnings.empty());
  // The last LOG line wins, while the other keywords collect entries.
  EXPECT_EQ(c.log_name, "second log.txt");
  // The same directory may appear twice with different limits; the entries are not merged.
  // Directories are stored with exactly one slash at the end, whether or not it was written.
  ASSERT_EQ(c.areas.size(), 3u);
  EXPECT_EQ(c.areas[0].dir, "/in/");
  EXPECT_FALSE(c.areas[0].HasLimits());
  EXPECT_EQ(c.areas[1].dir, "/in/");
  EXPECT_EQ(c.areas[1].age, 3);
  EXPECT_EQ(c.areas[2].dir, "/my files/");
  EXPECT_EQ(c.areas[2].age, 7);
  ASSERT_EQ(c.kill_rules.size(), 1u);
  EXPECT_EQ(c.kill_rules[0].mask, "*.bak");
  // Only words that start with "!" are exceptions, so "other" is dropped. A lone "!" has an empty
  // name and becomes "/" once the slash is added.
  EXPECT_EQ(c.kill_rules[0].exceptions, (std::vector<std::string>{"/in/", "/keep/", "/"}));
  EXPECT_EQ(c.exclude_names, std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(c.quiet_dirs, std::vector<std::string>{"/quiet/"});
}

TEST(ReadConfigLineTest, EntriesBeyondTheTablesAreIgnoredWithAWarning) {
  Config config;
  std::vector<std::string> warnings;
  // Runs once more than there is room, so each of the two tables rejects exactly one entry: a0 to
  // a999 are kept and a1000 is refused.
  for (size_t i = 0; i <= kTableRoom; ++i) {
    ReadConfigLine("FILEAREA /a" + std::to_string(i), &config, &warnings);
    ReadConfigLine("EXCLUDE-FILE f" + std::to_string(i), &config, &warnings);
  }
  EXPECT_EQ(config.areas.size(), kTableRoom);
  EXPECT_EQ(config.areas.back().dir, "/a999/");
  EXPECT_EQ(config.exclude_names.size(), kTableRoom);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "warning! more than 1000 FILEAREA entries, \"/a1000\" ignored");

  std::string line = "KILL-FILE *.tmp";
  // One exception too many again: e0 to e99 stay and e100 is dropped with a warning, but the rule
  // itself is kept.
  for (size_t i = 0; i <= kExceptionRoom; ++i) line += " !/e" + std::to_string(i);
  warnings.clear();
  ReadConfigLine(line, &config, &warnings);
  ASSERT_EQ(config.kill_rules.size(), 1u);
  EXPECT_EQ(config.kill_rules[0].exceptions.size(), kExceptionRoom);
  EXPECT_EQ(config.kill_rules[0].exceptions.back(), "/e99/");
  EXPECT_EQ(warnings.size(), 1u);
}

// Lines of any bytes never fail; whatever they add stays well-formed.
TEST(ReadConfigLineTest, ArbitraryBytes) {
  // The fixed seed makes each run use the same lines, so a failure can be repeated.
  std::mt19937 rng(6);
  // The alphabet favours the letters of the keywords and the characters with a meaning in the
  // syntax. The second part needs its length of 5 because it starts with a NUL byte.
  const std::string alphabet = std::string("FILEAREAKILL-FEXCUDNOG/:$\"! \t;kmKM0123456789") +
                               std::string("\0\r\x1a\xa0\xff", 5);
  Config config;
  std::vector<std::string> warnings;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    const size_t len = rng() % 80;
    for (size_t j = 0; j < len; ++j) line += alphabet[rng() % alphabet.size()];
    // Two of every three lines get a real keyword, since random letters would seldom form one and
    // the code behind the keywords would hardly be reached.
    if (i % 3 == 0) line = "FILEAREA " + line;
    if (i % 3 == 1) line = "KILL-FILE " + line;
    ReadConfigLine(line, &config, &warnings);
  }
  for (const PurgeArea& area : config.areas) {
    // Fatal, because back() on an empty string is undefined.
    ASSERT_FALSE(area.dir.empty());
    EXPECT_EQ(area.dir.back(), '/');
  }
  for (const KillRule& rule : config.kill_rules) EXPECT_FALSE(rule.mask.empty());
}

}  // namespace
}  // namespace kelpa
