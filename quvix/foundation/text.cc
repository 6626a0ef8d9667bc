#include "quvix/foundation/text.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

namespace quvix {

namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void TrimLeft(std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  s.erase(0, i);
}

void CutAtBlank(std::string& s) {
  size_t p = s.find(' ');
  if (p != std::string::npos) s.resize(p);
}

void CutAtLineEnd(std::string& s) {
  size_t p = s.find_first_of("\r\n");
  if (p != std::string::npos) s.resize(p);
}

void AddBackslash(std::string& path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
}

std::string AbsoluteDir(const std::string& base, std::string dir) {
  // Must come before front(), which needs a non-empty string. An empty dir becomes "/" here and so
  // counts as absolute, leaving base out.
  AddBackslash(dir);
  return dir.front() == '/' ? dir : base + dir;
}

std::string AbsolutePath(const std::string& base, const std::string& path) {
  return !path.empty() && path.front() == '/' ? path : base + path;
}

std::string NamesIn(const std::string& dir, std::string text) {
  if (dir.empty()) return text;
  const std::string quoted = "(" + dir;
  for (size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1)) {
    text.erase(at + 1, dir.size());
  }
  return text;
}

void CutToRoom(std::string& s, size_t room) {
  if (s.size() > room) s.resize(room);
}

void UpperAscii(std::string& s) {
  for (char& c : s) c = UpperChar(c);
}

std::string ToUpperAscii(std::string_view s) {
  std::string r(s);
  UpperAscii(r);
  return r;
}

std::string ToLowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerChar(c);
  return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

bool ListedNoCase(const std::vector<std::string>& list, std::string_view word) {
  for (const std::string& entry : list) {
    if (EqualsNoCase(entry, word)) return true;
  }
  return false;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsNull(std::string_view setting) { return EqualsNoCase(setting, "NULL"); }

int FindText(std::string_view text, std::string_view pattern) {
  size_t p = text.find(pattern);
  return p == std::string_view::npos ? kNotFound : static_cast<int>(p);
}

size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from) {
  if (pattern.size() > text.size()) return std::string_view::npos;
  // A from past the end gives npos; an empty pattern matches at from itself.
  for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, pattern.size()), pattern)) return i;
  }
  return std::string_view::npos;
}

int FindChar(std::string_view text, char c) {
  size_t p = text.find(c);
  return p == std::string_view::npos ? kNotFound : static_cast<int>(p);
}

namespace {

// One character class starting after "["; *p is left after the class.
bool MatchClass(char c, std::string_view pattern, size_t* p) {
  size_t i = *p;
  bool negate = false;
  if (i < pattern.size() && pattern[i] == '^') {
    negate = true;
    ++i;
  }
  bool member = false;
  // Until one member has been read, "]" and "-" are plain characters, so "[]a]" holds "]" and "a".
  bool first = true;
  signed char prev = 0;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    char m = pattern[i];
    // A "-" right before the closing "]" is a plain member too. In "[a-f]" the "a" was already
    // taken as a member and left in prev, so only the upper end is read here.
    if (!first && m == '-' && i + 1 < pattern.size() && pattern[i + 1] != ']') {
      signed char hi = static_cast<signed char>(pattern[i + 1]);
      signed char sc = static_cast<signed char>(c);
      if (sc >= prev && sc <= hi) member = true;
      prev = hi;
      i += 2;
      continue;
    }
    if (m == c) member = true;
    prev = static_cast<signed char>(m);
    first = false;
    ++i;
  }
  // An unclosed class runs to the end of the pattern and still counts.
  if (i < pattern.size()) ++i;  // the closing "]"
  *p = i;
  return member != negate;
}

// Walks text and pattern in step and recurses only after a star, trying each later start for the
// rest: "*.C" on "AB.C" fails at 0 and 1 and matches from 2.
bool WildFrom(std::string_view text, size_t t, std::string_view pattern, size_t p) {
  while (p < pattern.size()) {
    char m = pattern[p];
    if (m == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      if (p == pattern.size()) return true;
      // What follows the stars begins with an item that takes one character, so it can't match at
      // the end of the text.
      if (t == text.size()) return false;
      for (; t < text.size(); ++t) {
        if (WildFrom(text, t, pattern, p)) return true;
      }
      return false;
    }
    if (t == text.size()) return false;
    if (m == '?') {
      ++p;
    } else if (m == '[') {
      ++p;
      if (!MatchClass(text[t], pattern, &p)) return false;
    } else if (m == '\\' && p + 1 < pattern.size()) {
      if (pattern[p + 1] != text[t]) return false;
      p += 2;
    } else {
      if (m != text[t]) return false;
      ++p;
    }
    ++t;
  }
  return t == text.size();
}

}  // namespace

bool WildMatch(std::string_view text, std::string_view pattern) {
  return WildFrom(text, 0, pattern, 0);
}

bool IsPlainMask(std::string_view mask) {
  for (char c : mask) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') return false;
  }
  return true;
}

bool MatchMask(std::string_view text, std::string_view mask) {
  if (mask == "*") return true;
  return WildMatch(text, mask);
}

int ParseDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once v is past INT_MAX + 1 further digits are skipped without being added, so v can't
    // overflow however long the number is, and the clamps below still see it out of range.
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first call only measures. It uses up its argument list, hence the copy, which leaves args
  // fresh for the second call.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // One extra byte takes the terminating NUL that vsnprintf writes; the later resize drops it. A
    // formatting error (negative n) gives an empty string.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

}  // namespace quvix
