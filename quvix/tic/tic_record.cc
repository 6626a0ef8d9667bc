#include "quvix/tic/tic_record.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "quvix/foundation/text.h"
#include "quvix/platform/line_reader.h"

namespace quvix {
namespace {

constexpr char kDefaultDesc[] = "default file";

// Where a keyword's value goes: a single field or a list, with its room.
struct Keyword {
  std::string_view word;
  std::string TicRecord::*single;             // or nullptr
  std::vector<std::string> TicRecord::*list;  // or nullptr
  size_t room;
  size_t max_entries;  // lists only
};

// In the order they are tried: a line takes the first keyword it begins with, so "AreaDesc"
// comes before "Area".
constexpr Keyword kKeywords[] = {
    {"AreaDesc", &TicRecord::area_desc, nullptr, kTicAreaDescRoom, 0},
    {"Area", &TicRecord::area, nullptr, kTicAreaRoom, 0},
    {"File", &TicRecord::file, nullptr, kTicFileRoom, 0},
    {"LFile", &TicRecord::lfile, nullptr, kTicFileRoom, 0},
    {"Fullname", &TicRecord::lfile, nullptr, kTicFileRoom, 0},
    {"Crc", &TicRecord::crc, nullptr, kTicCrcRoom, 0},
    {"Replaces", &TicRecord::replaces, nullptr, kTicReplacesRoom, 0},
    {"Desc", nullptr, &TicRecord::desc, kTicDescRoom, kTicDescLines},
    {"LDesc", nullptr, &TicRecord::ldesc, kTicDescRoom, kTicDescLines},
    {"Size", &TicRecord::size, nullptr, kTicSizeRoom, 0},
    {"Date", &TicRecord::date, nullptr, kTicSizeRoom, 0},
    {"Origin", &TicRecord::origin, nullptr, kTicAddressRoom, 0},
    {"From", &TicRecord::from, nullptr, kTicAddressRoom, 0},
    {"To", &TicRecord::to, nullptr, kTicAddressRoom, 0},
    {"Via", &TicRecord::via, nullptr, kTicViaRoom, 0},
    {"Path", nullptr, &TicRecord::path, kTicPathRoom, kTicPathLines},
    {"SeenBy", nullptr, &TicRecord::seen_by, kTicPathRoom, kTicPathLines},
    {"Pw", &TicRecord::pw, nullptr, kTicPwRoom, 0},
};

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }
bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// The value cut at its room. Every value travels on into packets, messages, reports and
// forwarded TICs, so a control character (a bare CR, a zero byte, a kludge's ^A) becomes a
// blank there and can never start a forged line. The File name keeps its bytes: a name with
// control characters is refused as unsafe instead.
std::string Cut(std::string_view value, size_t room, bool blank_controls) {
  if (!blank_controls) return std::string(value.substr(0, room));
  std::string out(value);
  for (char& c : out) {
    if (IsControl(c)) c = ' ';
  }
  // A control character at an end ("NEWS" followed by a stray CR) leaves no blank behind that
  // would keep the value from matching.
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const size_t last = out.find_last_not_of(' ');
  return out.substr(first, std::min(last + 1 - first, room));
}

// The value after a keyword: leading and trailing blanks and tabs removed.
std::string_view ValueAfter(std::string_view line, size_t keyword_length) {
  std::string_view v = line.substr(keyword_length);
  while (!v.empty() && IsSeparator(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsSeparator(v.back())) v.remove_suffix(1);
  return v;
}

void TakeLine(TicRecord* tic, std::string_view line) {
  for (const Keyword& k : kKeywords) {
    if (!StartsWithNoCase(line, k.word)) continue;
    std::string_view v = ValueAfter(line, k.word.size());
    if (k.single != nullptr) {
      const bool name = k.single == &TicRecord::file || k.single == &TicRecord::lfile;
      tic->*k.single = Cut(v, k.room, !name);
      if (k.single == &TicRecord::file) tic->file_cut = v.size() > k.room;
      if (k.single == &TicRecord::lfile) tic->lfile_cut = v.size() > k.room;
      if (k.single == &TicRecord::size) tic->size_given = true;
    } else if ((tic->*k.list).size() < k.max_entries) {
      (tic->*k.list).push_back(Cut(v, k.room, /*blank_controls=*/true));
    }
    return;
  }
}

void Validate(TicRecord* tic) {
  const std::pair<const std::string*, const char*> required[] = {
      {&tic->area, kBadAreaNull},     {&tic->file, kBadFileNull}, {&tic->crc, kBadCrcNull},
      {&tic->origin, kBadOriginNull}, {&tic->from, kBadFromNull}, {&tic->pw, kBadPwNull},
  };
  for (const auto& [value, reason] : required) {
    if (IsNull(*value)) {
      tic->valid = false;
      tic->bad_reason = reason;
      return;
    }
  }
  // The long name, when given, is held to the same rules as File: the toss may file under it.
  const bool has_long = !tic->lfile.empty();
  if (tic->file_cut || (has_long && tic->lfile_cut)) {
    tic->valid = false;
    tic->bad_reason = kBadFileCut;
  } else if (!IsPlainFileName(tic->file) || (has_long && !IsPlainFileName(tic->lfile))) {
    tic->valid = false;
    tic->bad_reason = kBadFileUnsafe;
  }
}

}  // namespace

const std::string& TicRecord::DescEntry0() const {
  static const std::string kDefault = kDefaultDesc;
  return desc.empty() ? kDefault : desc.front();
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || IsControl(c)) return false;
  }
  return true;
}

bool IsPlainReplacesMask(std::string_view mask) {
  if (mask.empty() || mask.find("..") != std::string_view::npos) return false;
  for (char c : mask) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool TicSizeIs(const std::string& text, uint64_t size) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return false;  // beyond any file size
    v = v * 10 + d;
  }
  return v == size;
}

uint32_t ParseTicCrc(const std::string& text) {
  // strtoul of a 32-bit unsigned long: the sign is applied to the 32-bit value.
  size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    i += 2;
  }
  uint64_t v = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    char c = text[i];
    int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    v = v * 16 + static_cast<uint64_t>(digit);
    if (v > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  }
  uint32_t r = static_cast<uint32_t>(v);
  return negative ? static_cast<uint32_t>(0u - r) : r;
}

namespace {

// Reads a TIC's lines: comment lines (after leading blanks, ";" or "//") are skipped, every
// other line is taken by the first keyword it begins with. A line longer than its room is cut
// and the rest of it skipped: a tail read as a line of its own could name another area.
TicRecord ReadTicLines(LineReader& reader) {
  TicRecord tic;
  std::string line;
  while (reader.NextCut(&line, kTicLineRoom)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    std::string_view text = std::string_view(line).substr(start);
    if (text.front() == ';' || text.substr(0, 2) == "//") continue;
    TakeLine(&tic, text);
  }
  Validate(&tic);
  return tic;
}

}  // namespace

TicRecord ParseTic(std::string_view text) {
  LineReader reader(text);
  return ReadTicLines(reader);
}

TicRecord ReadTic(Disk& disk, const std::string& path) { return ReadTic(disk.OpenRead(path)); }

TicRecord ReadTic(std::unique_ptr<InputFile> file) {
  LineReader reader(std::move(file));
  return ReadTicLines(reader);
}

}  // namespace quvix
