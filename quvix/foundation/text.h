// Small text operations shared by every part of the program: trimming and cutting, ASCII
// case, case-blind list membership, searches that answer with a 0-based position or kNotFound,
// and the wildcard matching of area tags and link masks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quvix {

// Returned by FindText and FindChar when there is no match.
inline constexpr int kNotFound = 65535;

// Removes leading spaces and tabs.
void TrimLeft(std::string& s);
// Ends the text at its first space; unchanged when it has none.
void CutAtBlank(std::string& s);
// Ends the text at its first CR or LF.
void CutAtLineEnd(std::string& s);
// Appends "/" when the last character is not one; "" becomes "/".
void AddBackslash(std::string& path);
// dir ending in "/", put after base (a directory ending in "/") when it is relative.
std::string AbsoluteDir(const std::string& base, std::string dir);
// path as it is when absolute, otherwise put after base (a directory ending in "/").
std::string AbsolutePath(const std::string& base, const std::string& path);
// text with each path in dir that it quotes after a "(" written by its name in dir alone: how
// the log names the files of the directory a command works in (the toss's inbound), also in
// the messages of the disk. "" leaves the text as it is.
std::string NamesIn(const std::string& dir, std::string text);
// Cuts the text to at most room characters.
void CutToRoom(std::string& s, size_t room);

// ASCII a-z to A-Z; other bytes stay.
void UpperAscii(std::string& s);
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
// Some entry of the list equals word ignoring ASCII case.
bool ListedNoCase(const std::vector<std::string>& list, std::string_view word);
// The text equals "NULL" ignoring case: a text setting that is not set.
bool IsNull(std::string_view setting);

// 0-based position of the first occurrence of pattern (exact), or kNotFound. An empty pattern
// is found at 0.
int FindText(std::string_view text, std::string_view pattern);
// Like FindText ignoring ASCII case; npos when absent.
size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from = 0);
// 0-based position of the first c, or kNotFound (also for an empty text).
int FindChar(std::string_view text, char c);

// Shell-style matching of the whole text, case-sensitive: '*' any run, '?' one character,
// "[...]" a class ("[^...]" negated; the first member is literal; x-y ranges compared as
// signed bytes), a backslash quotes the next character.
bool WildMatch(std::string_view text, std::string_view pattern);
// True when the mask is exactly "*" (also for an empty text), otherwise WildMatch.
bool MatchMask(std::string_view text, std::string_view mask);
// True when the mask holds no character that WildMatch treats specially: it matches exactly
// the text equal to it, which a caller matching one mask against many texts can compare.
bool IsPlainMask(std::string_view mask);

// A decimal integer read like atoi: leading white space, an optional sign, digits up to the
// first other character; no digits give 0. Values beyond int's range are clamped.
int ParseDecimal(std::string_view text);

// printf-style formatting into a string of whatever length the result needs.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quvix
