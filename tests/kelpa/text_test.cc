/*
 * Checks the text helpers against fixed inputs and expected results, with no state shared between
 * tests. The tables stream the failing input, so one bad row is named and the rest still run; the
 * calendar walk stops at the first wrong day instead.
 */
#include "kelpa/text.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kelpa {
namespace {

// The unit is picked before rounding: 999999 is below a million, so it gives 1000k and not 1m.
// 2500000 giving 3m rules out rounding halves to even.
TEST(SizeTextTest, RoundsHalfAwayFromZeroAtEachUnit) {
  const struct {
    int64_t n;
    const char* text;
  } cases[] = {
      {0, "0"},        {999, "999"},     {1000, "1k"},          {1499, "1k"},
      {1500, "2k"},    {999499, "999k"}, {999999, "1000k"},     {1000000, "1m"},
      {2499999, "2m"}, {2500000, "3m"},  {5000000000, "5000m"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.n), c.text) << c.n;
}

// The day count agrees with the calendar (days since the epoch) over the whole range that
// file dates take, through every leap day and year end.
TEST(DayNumberTest, MatchesCalendarDays) {
  for (int64_t day = 0; day < 47482; ++day) {  // 1970-01-01 .. 2099-12-31
    const std::time_t t = static_cast<std::time_t>(day * 86400);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // gmtime_r counts years from 1900 and months from 0, and works in UTC, so the local time zone
    // cannot shift the day.
    ASSERT_EQ(DayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), day)
        << tm.tm_year + 1900 << "-" << tm.tm_mon + 1 << "-" << tm.tm_mday;
  }
  EXPECT_EQ(DayNumber(2027, 1, 1) - DayNumber(2026, 12, 31), 1);
}

TEST(DateTimeTextTest, PadsAllButTheYear) {
  EXPECT_EQ(DateTimeText({2001, 3, 5, 9, 7, 2}), "05/03/2001, 09:07:02");
  EXPECT_EQ(DateTimeText({2026, 12, 31, 23, 59, 58}), "31/12/2026, 23:59:58");
}

TEST(UpCaseTest, LatinAndCyrillicOfCodePage866) {
  // The brace is the byte right after z, so it catches a range that runs one too far.
  EXPECT_EQ(UpCase("abz{AZ09-"), "ABZ{AZ09-");
  // Small letters a..p (0xA0-0xAF) and r..ya (0xE0-0xEF) map to their capitals; the box
  // drawing bytes between them and the capitals themselves stay.
  EXPECT_EQ(UpCase("\xA0\xAF\xE0\xEF"), "\x80\x8F\x90\x9F");
  EXPECT_EQ(UpCase("\x80\x9F\xB0\xDF\xF0\xFF"), "\x80\x9F\xB0\xDF\xF0\xFF");
  EXPECT_TRUE(SameText("d:\\files\\\xa0", "D:\\FILES\\\x80"));
  EXPECT_FALSE(SameText("abc", "abcd"));
}

TEST(SplitWordsTest, BlanksAndTabsSeparate) {
  const std::vector<std::string_view> words = SplitWords("  FILEAREA\t/x  /AGE:3 ");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "FILEAREA");
  EXPECT_EQ(words[1], "/x");
  EXPECT_EQ(words[2], "/AGE:3");
  EXPECT_TRUE(SplitWords(" \t ").empty());
}

TEST(MaskMatchTest, DosWildcardsIgnoringCase) {
  // As in DOS, *.* also takes README, which has no dot, while ?.? needs one. Matching abcabd
  // against *abd needs a retry after the first ab fails at c.
  const struct {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"FILE.ZIP", "*.zip", true},
      {"file.zip", "*.ZIP", true},
      {"file.zip.bak", "*.zip", false},
      {"README", "*.*", true},
      {".", "*.*", true},
      {"..", "*", true},
      {"a.b", "?.?", true},
      {"ab.b", "?.?", false},
      {"files.bbs", "files.*", true},
      {"x", "", false},
      {"abcabd", "*abd", true},
      {"abc", "a*b*c*", true},
      {"name", "sub/*", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaskMatch(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(SlashTest, AddAndStrip) {
  EXPECT_EQ(AddSlash("/in"), "/in/");
  EXPECT_EQ(AddSlash("/in/"), "/in/");
  EXPECT_EQ(AddSlash(""), "/");
  EXPECT_EQ(StripSlash("/in/"), "/in");
  // The root keeps its slash, as stripping it would leave an empty path.
  EXPECT_EQ(StripSlash("/"), "/");
}

}  // namespace
}  // namespace kelpa
