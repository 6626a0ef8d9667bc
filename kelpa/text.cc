/*
 * Stateless helpers for the bytes of texts, numbers, dates and file names. There are two case
 * foldings that must not be swapped: UpCase and SameText go through UpCaseChar and its Cyrillic
 * ranges, while MaskMatch folds ASCII letters alone. SplitWords returns views into the caller's
 * line, so that text has to outlive the words.
 */
#include "kelpa/text.h"

#include <cstdio>

namespace kelpa {

char UpCaseChar(char c) {
  // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
  // miss both Cyrillic ranges.
  const unsigned char b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 'a' + 'A');
  if (b >= 0xA0 && b <= 0xAF) return static_cast<char>(b - 0x20);
  // The small letters lie in two separate blocks, hence a second offset: 0xE0 - 0x50 = 0x90.
  if (b >= 0xE0 && b <= 0xEF) return static_cast<char>(b - 0x50);
  return c;
}

std::string UpCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpCaseChar(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpCaseChar(a[i]) != UpCaseChar(b[i])) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Trailing blanks leave start equal to i, so no empty word is added.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string AddSlash(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string StripSlash(std::string_view path) {
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string SizeText(int64_t n) {
  // The unit is chosen before rounding, so 999500 prints as "1000k", not "1m". Negative numbers
  // reach the last return and stay in decimal.
  if (n >= 1000000) return std::to_string((n + 500000) / 1000000) + "m";
  if (n >= 1000) return std::to_string((n + 500) / 1000) + "k";
  return std::to_string(n);
}

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  if (s.size() < 2) s.insert(0, 1, '0');
  return s;
}

}  // namespace

int64_t DayNumber(int year, int month, int day) {
  const int64_t y = year;
  int64_t days = (y - 1970) * 365 + (y - 1969) / 4;
  for (int m = 1; m < month && m <= 12; ++m) {
    days += kMonthDays[m - 1];
    // The leap day counts once February has passed: 1 March 1972 gives 730 + 31 + 28 + 1 = 790.
    if (m == 2 && IsLeapYear(year)) ++days;
  }
  return days + day - 1;
}

std::string DateTimeText(const LocalTime& t) {
  return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + std::to_string(t.year) + ", " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool MaskMatch(std::string_view name, std::string_view mask) {
  // Without this shortcut the mask would demand a dot, and a name such as README would fail.
  if (mask == "*.*") return true;
  // Greedy match with one backtrack point: the last '*' seen.
  size_t n = 0, m = 0;
  size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    // Tested before the literal comparison, so a '*' inside the name cannot use up the wildcard.
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_n = n;
    } else if (m < mask.size() && (mask[m] == '?' || AsciiUpper(mask[m]) == AsciiUpper(name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      // The last '*' takes in one more character and matching resumes after it. For "aab" and
      // "*ab", 'b' fails against the second 'a', then the retry from there succeeds.
      m = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace kelpa
