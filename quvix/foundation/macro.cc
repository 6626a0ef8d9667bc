/*
 * Fills @-macros in text lines and formats the numbers printed there. ExpandMacro looks at the
 * first occurrence and either hands the line to ReplaceAll, which may change its length, or
 * overwrites a field in place.
 */
#include "quvix/foundation/macro.h"

#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"

namespace quvix {

namespace {

// Enough for every occurrence formed across the edges of replaced text to be caught.
constexpr int kMaxReplacePasses = 8;

}  // namespace

void ReplaceAll(std::string& line, std::string_view macro, std::string_view value) {
  if (macro.empty()) return;
  // A value holding its own macro would grow the line on every pass, so it gets one.
  bool self_containing = FindNoCase(value, macro) != std::string_view::npos;
  for (int pass = 0; pass < kMaxReplacePasses; ++pass) {
    bool changed = false;
    size_t from = 0;
    for (;;) {
      size_t p = FindNoCase(line, macro, from);
      if (p == std::string::npos) break;
      line.replace(p, macro.size(), value);
      from = p + value.size();
      changed = true;
    }
    if (!changed || self_containing) break;
  }
}

void ExpandMacro(std::string& line, std::string_view macro, const std::string* value) {
  if (macro.empty()) return;
  size_t p = FindNoCase(line, macro);
  if (p == std::string::npos) return;
  // In "@@@@@@@@AREA" the macro "@AREA" is found at 7 and start walks back to 0, so width is 7 + 5
  // - 0 = 12.
  size_t start = p;
  while (start > 0 && line[start - 1] == '@') --start;
  if (start == p && value != nullptr) {
    ReplaceAll(line, macro, *value);
    return;
  }
  size_t width = p + macro.size() - start;
  line.replace(start, width, width, ' ');
  if (value == nullptr) return;
  size_t n = value->size() < width ? value->size() : width;
  size_t at = start;
  // "42" in "@@@@S" (width 5) goes to offset 3.
  if (EqualsNoCase(macro, "@S")) at = start + width - n;
  line.replace(at, n, *value, 0, n);
}

std::string NumberText(uint64_t n) { return std::to_string(n); }

std::string NumberWithCommas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // For 1234567 commas precede indexes 1 and 4, where 6 and 3 digits remain.
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

void ApplyIdentityMacros(std::string& line, std::string_view station) {
  const std::string values[] = {kProgramName, kProgramShortName, kVersionLong, kVersionShort,
                                std::string(station)};
  // Same order as values; the station comes last, so macro names inside it stay unexpanded.
  const char* macros[] = {"@HPROGRAM", "@LPROGRAM", "@HVERSION", "@LVERSION", "@STATION"};
  for (size_t i = 0; i < 5; ++i) ExpandMacro(line, macros[i], &values[i]);
}

}  // namespace quvix
