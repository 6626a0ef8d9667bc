/*
 * Turns configuration lines into the tables of a Config. ReadConfigLine splits a line into words,
 * takes its value with KeywordValue and picks the table by the upper-cased first word. KILL-FILE
 * lines go on to AddKillRule and FILEAREA lines to ParseLimits, which gets each number through
 * LimitValue and ParseNumber. Table entries add up in the order of the lines, while a later LOG
 * line replaces the name set by an earlier one.
 */
#include "kelpa/config.h"

#include <limits>

#include "kelpa/text.h"

namespace kelpa {

std::string KeywordValue(std::string_view line) {
  const std::vector<std::string_view> words = SplitWords(line);
  if (words.size() < 2) return std::string();
  if (words[1].front() != '"') return std::string(words[1]);
  // The value is cut from the whole line, not from the word, so it keeps its blanks: FileArea "/a
  // b" /AGE:5 gives /a b.
  const size_t open = line.find('"');
  const size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return std::string(line.substr(open + 1));
  return std::string(line.substr(open + 1, close - open - 1));
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int32_t ParseNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  // The negative side reaches one further: -2147483648 is accepted, while 2147483648 gives 0.
  // Hexadecimal digits are a magnitude, not a bit pattern, so $FFFFFFFF is out of range and gives
  // 0 too.
  const int64_t bound = negative ? int64_t{1} << 31 : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    // HexDigit also knows A to F, so in base 10 the comparison with base is what turns "1A" away.
    if (digit < 0 || digit >= base) return 0;
    value = value * base + digit;
    // Checking after each digit keeps value at 2^31 or less, so the next multiplication by 16
    // cannot overflow 64 bits however long the text is.
    if (value > bound) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

namespace {

struct LimitOption {
  std::string_view prefix;
  int32_t PurgeArea::*field;
};

constexpr LimitOption kLimitOptions[] = {
    {"/AGE:", &PurgeArea::age},
    {"/MIN:", &PurgeArea::min},
    {"/SIZE:", &PurgeArea::size},
    {"/FILES:", &PurgeArea::files},
};

// Expects an upper-cased word that matched an option prefix, so the first colon exists. The number
// ends at a second colon or at the end of the word: "/SIZE:10M" gives "10M", then "10000000". The
// zeros are added as text before the base is known, so "$1K" becomes "$1000", which is 4096.
// "3000M" exceeds 32 bits and gives 0, which means no limit.
int32_t LimitValue(const std::string& word) {
  const size_t colon = word.find(':');
  const size_t end = word.find(':', colon + 1);
  std::string number =
      word.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
  if (!number.empty() && number.back() == 'K') number.replace(number.size() - 1, 1, "000");
  if (!number.empty() && number.back() == 'M') number.replace(number.size() - 1, 1, "000000");
  return ParseNumber(number);
}

}  // namespace

void ParseLimits(const std::vector<std::string_view>& words, PurgeArea* area) {
  area->min = area->age = area->size = area->files = 0;
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string word = UpCase(words[i]);
    for (const LimitOption& option : kLimitOptions) {
      if (word.compare(0, option.prefix.size(), option.prefix) == 0) {
        area->*option.field = LimitValue(word);
        break;
      }
    }
  }
}

namespace {

// Room check shared by the tables: true when one more entry fits, else a warning is noted.
bool Fits(size_t used, std::string_view keyword, std::string_view value,
          std::vector<std::string>* warnings) {
  if (used < kTableRoom) return true;
  warnings->push_back("warning! more than " + std::to_string(kTableRoom) + " " +
                      std::string(keyword) + " entries, \"" + std::string(value) + "\" ignored");
  return false;
}

void AddKillRule(std::string_view line, const std::string& mask,
                 const std::vector<std::string_view>& words, Config* config,
                 std::vector<std::string>* warnings) {
  if (!Fits(config->kill_rules.size(), "KILL-FILE", mask, warnings)) return;
  KillRule rule;
  rule.mask = mask;
  bool cut = false;
  for (size_t i = 2; i < words.size(); ++i) {
    if (words[i].front() != '!') continue;
    // Tested before adding, so exactly kExceptionRoom exceptions pass without a warning and only a
    // further one sets cut.
    if (rule.exceptions.size() == kExceptionRoom) {
      cut = true;
      break;
    }
    rule.exceptions.push_back(AddSlash(words[i].substr(1)));
  }
  if (cut) {
    warnings->push_back("warning! more than " + std::to_string(kExceptionRoom) +
                        " exception directories in line \"" + std::string(line) +
                        "\", the rest ignored");
  }
  config->kill_rules.push_back(std::move(rule));
}

}  // namespace

void ReadConfigLine(std::string_view line, Config* config, std::vector<std::string>* warnings) {
  if (line.empty() || line.front() == ';') return;
  const std::vector<std::string_view> words = SplitWords(line);
  if (words.empty()) return;
  const std::string keyword = UpCase(words[0]);
  const std::string value = KeywordValue(line);
  // Handled ahead of the check for an empty value, because an empty log name has a meaning: it
  // selects standard output.
  if (keyword == "LOG") {
    config->log_name = value;
    return;
  }
  // An entry without a value names nothing; a directory made of it would be "/".
  if (value.empty()) return;
  if (keyword == "EXCLUDE-FILE") {
    if (Fits(config->exclude_names.size(), keyword, value, warnings)) {
      config->exclude_names.push_back(value);
    }
  } else if (keyword == "KILL-FILE") {
    AddKillRule(line, value, words, config, warnings);
  } else if (keyword == "NO-IN-LOG") {
    if (Fits(config->quiet_dirs.size(), keyword, value, warnings)) {
      config->quiet_dirs.push_back(AddSlash(value));
    }
  } else if (keyword == "FILEAREA") {
    if (Fits(config->areas.size(), keyword, value, warnings)) {
      PurgeArea area;
      area.dir = AddSlash(value);
      ParseLimits(words, &area);
      config->areas.push_back(std::move(area));
    }
  }
}

}  // namespace kelpa
