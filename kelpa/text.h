// Text helpers of the cleaner: its upper-casing (code page 866), word splitting, the number
// and date texts of its console and report, and DOS file masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelpa {

// Every text the cleaner takes in (a configuration line) keeps at most this many characters.
inline constexpr size_t kTextRoom = 255;

// Upper-cases a to z and the Cyrillic small letters of code page 866 (0xA0-0xAF to 0x80-0x8F,
// 0xE0-0xEF to 0x90-0x9F); every other byte stays as it is.
char UpCaseChar(char c);
std::string UpCase(std::string_view text);
// Equality after UpCase of both sides.
bool SameText(std::string_view a, std::string_view b);

// Blanks separate the words of a configuration line: the space and the tab.
bool IsBlank(char c);
// The blank-separated words of a line, in order; runs of blanks count as one.
std::vector<std::string_view> SplitWords(std::string_view line);

// The path with a directory separator appended when it does not end in one.
std::string AddSlash(std::string_view path);
// The path without its final separator; "/" stays "/".
std::string StripSlash(std::string_view path);

// n as the reports print it: below 1000 in decimal, below 1,000,000 as thousands with "k",
// else as millions with "m", each rounded half away from zero (1499 -> "1k", 1500 -> "2k").
std::string SizeText(int64_t n);

// Days from 1 January 1970 to the given date (month 1-12, day 1-31). Wide enough for any
// date a file system can store.
int64_t DayNumber(int year, int month, int day);

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// "dd/mm/yyyy, hh:mm:ss", each field but the year with at least two digits.
std::string DateTimeText(const LocalTime& t);

// DOS wildcard match ignoring ASCII case: '*' any run, '?' one character, "*.*" every name.
bool MaskMatch(std::string_view name, std::string_view mask);

}  // namespace kelpa
