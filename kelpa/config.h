// The cleaner's configuration: its tables and the reading of configuration lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelpa {

// Entries of one keyword beyond this many are ignored with a console warning.
inline constexpr size_t kTableRoom = 1000;
// Exception directories of one KILL-FILE line beyond this many are ignored likewise.
inline constexpr size_t kExceptionRoom = 100;

// A directory to keep within limits. A limit of 0 or less means no limit.
struct PurgeArea {
  std::string dir;    // ends with "/"
  int32_t min = 0;    // bytes: smaller files break the rule
  int32_t age = 0;    // days: files this old or older break the rule
  int32_t size = 0;   // bytes kept at most
  int32_t files = 0;  // files kept at most

  bool HasLimits() const { return min > 0 || age > 0 || size > 0 || files > 0; }
};

// Files matching the mask are deleted from every area but the exception directories.
struct KillRule {
  std::string mask;
  std::vector<std::string> exceptions;  // each ends with "/"
};

struct Config {
  std::vector<PurgeArea> areas;
  std::vector<KillRule> kill_rules;
  std::vector<std::string> exclude_names;  // never reported, counted or deleted
  std::vector<std::string> quiet_dirs;     // deleted from without a report line; end with "/"
  std::string log_name;                    // empty: the report goes to standard output
};

// The value of a line: its second word, or, when that word begins with a double quote, the
// text between the first and the second double quote of the line (to the line's end when
// there is no second one).
std::string KeywordValue(std::string_view line);

// A number as the option words write it: optional leading blanks and sign, decimal digits or
// "$" and hexadecimal digits, within signed 32 bits. Anything else gives 0.
int32_t ParseNumber(std::string_view text);

// Sets the limits of an area from the option words of its line (third word onwards):
// /AGE:, /MIN:, /SIZE:, /FILES:, any case, a final K meaning "000" and then a final M meaning
// "000000". Unknown words are ignored; a later option replaces an earlier one.
void ParseLimits(const std::vector<std::string_view>& words, PurgeArea* area);

// Applies one configuration line (already cut to the text room). Never fails: what cannot be
// understood is ignored. A warning line is added for an entry beyond a table's room.
void ReadConfigLine(std::string_view line, Config* config, std::vector<std::string>* warnings);

}  // namespace kelpa
