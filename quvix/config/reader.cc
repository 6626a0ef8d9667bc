#include "quvix/config/reader.h"

#include <cstdarg>

#include "quvix/base/fatal.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"

namespace quvix {

namespace {

// The value after a keyword that needs a space: false when the line does not
// begin with the keyword followed by a space. *rest gets the text after the spaces, with
// trailing spaces removed.
bool SpacedValue(std::string_view line, std::string_view keyword, std::string_view* rest) {
  if (!StartsWithNoCase(line, keyword)) return false;
  std::string_view r = line.substr(keyword.size());
  // A tab does not count as the separator, and a bare keyword is no match. With the keyword
  // ORIGIN, the line `ORIGINAL x` leaves `AL x` and is turned down here.
  if (r.empty() || r.front() != ' ') return false;
  while (!r.empty() && r.front() == ' ') r.remove_prefix(1);
  while (!r.empty() && r.back() == ' ') r.remove_suffix(1);
  *rest = r;
  return true;
}

}  // namespace

bool IsCommentLine(std::string_view line) {
  return line.empty() || line.front() == ';' || line.substr(0, 2) == "//";
}

// Only the beginning is compared, so where one keyword begins another the longer one must be tried
// first: DLC would take `DLCDIGITS 3` with the value `DIGITS 3`.
bool GetWordValue(std::string_view line, std::string_view keyword, std::string* value) {
  if (!StartsWithNoCase(line, keyword)) return false;
  std::string_view r = line.substr(keyword.size());
  while (!r.empty() && r.front() == ' ') r.remove_prefix(1);
  while (!r.empty() && r.back() == ' ') r.remove_suffix(1);
  value->assign(r);
  return true;
}

bool GetQuotedValue(std::string_view line, std::string_view keyword, std::string* value) {
  std::string_view r;
  if (!SpacedValue(line, keyword, &r)) return false;
  // A lone quote is both first and last character; without the size test, size() - 2 would wrap
  // around below.
  if (r.size() < 2 || r.front() != '"' || r.back() != '"') return false;
  value->assign(r.substr(1, r.size() - 2));
  return true;
}

bool GetYesNoValue(std::string_view line, std::string_view keyword, int* flag) {
  std::string_view r;
  if (!SpacedValue(line, keyword, &r)) return false;
  int yes = ChoiceIndex(r, {"Yes", "1", "On", "Enable", "True"});
  int no = ChoiceIndex(r, {"No", "0", "Off", "Disable", "False"});
  // The position within a list does not matter here, only whether the word was found; 0 is a hit,
  // so the tests compare with 0 instead of using the index as a truth value.
  if (yes < 0 && no < 0) return false;
  *flag = yes >= 0 ? 1 : 0;
  return true;
}

bool GetYesNoValue(std::string_view line, std::string_view keyword, bool* flag) {
  int v = 0;
  if (!GetYesNoValue(line, keyword, &v)) return false;
  *flag = v != 0;
  return true;
}

// The keyword alone decides the result: `KEEPDAYS abc` returns true and stores 0. No range is
// checked here.
bool GetNumberValue(std::string_view line, std::string_view keyword, int* value) {
  std::string word;
  if (!GetWordValue(line, keyword, &word)) return false;
  *value = ParseDecimal(word);
  return true;
}

// The position is the result, so reordering a caller's list changes what its words mean.
int ChoiceIndex(std::string_view word, std::initializer_list<std::string_view> choices) {
  int i = 0;
  for (std::string_view c : choices) {
    if (EqualsNoCase(word, c)) return i;
    ++i;
  }
  return -1;
}

ConfigReader::ConfigReader(Disk& disk, Log& /*log*/, std::string name, const std::string& path)
    : disk_(disk) {
  Push(std::move(name), path);
}

ConfigReader::~ConfigReader() = default;

void ConfigReader::Push(std::string name, const std::string& path) {
  std::unique_ptr<InputFile> in;
  FileInfo info;
  const bool exists = disk_.Stat(path, &info);
  // A fifo or a device would hang start-up on its first read.
  if (exists && !info.is_regular) {
    Fatal("OPEN", 0, /*show_line=*/false, "configuration file (%s) is not a regular file",
          ToUpperAscii(name).c_str());
  }
  if (exists) in = disk_.OpenRead(path);
  if (!in)
    Fatal("OPEN", 0, /*show_line=*/false, "configuration file (%s) not found",
          ToUpperAscii(name).c_str());
  OpenFile f;
  f.name = std::move(name);
  f.reader = std::make_unique<LineReader>(std::move(in));
  files_.push_back(std::move(f));
}

bool ConfigReader::ReadRaw(std::string* line, size_t room) {
  OpenFile& f = files_.back();
  if (!f.reader->Next(line, room)) return false;
  // Counted only after a successful read, so at the end of the file the number still names the
  // last line.
  ++f.line;
  TrimLeft(*line);
  return true;
}

bool ConfigReader::Next(std::string* line) {
  for (;;) {
    if (ReadRaw(line, kConfigLineChars)) return true;
    // The outermost file is never popped, which keeps files_.back() valid for name() and
    // line_number() even after the end was reported.
    if (files_.size() == 1) return false;
    files_.pop_back();
  }
}

bool ConfigReader::NextSetting(std::string* line) {
  while (Next(line)) {
    if (!IsCommentLine(*line)) return true;
  }
  return false;
}

void ConfigReader::Include(const std::string& path) {
  // The size includes the outermost file. With a limit of 3, sizes 1 to 3 pass and the stack can
  // grow to 4. This also ends a file that includes itself.
  if (files_.size() > static_cast<size_t>(kMaxIncludeDepth)) {
    FailAtLine("#INCLUDE (%s) nested more than %d files deep", path.c_str(), kMaxIncludeDepth);
  }
  Push(path, path);
}

bool ConfigReader::TryInclude(const std::string& line) {
  std::string path;
  // An #INCLUDE without quotes is not matched and goes back to the caller like any other line.
  if (!GetQuotedValue(line, "#INCLUDE", &path)) return false;
  Include(path);
  return true;
}

void ConfigReader::OpenBlock(std::string_view keyword) {
  std::string kw(keyword);
  std::string line;
  int others = 0;
  for (;;) {
    if (!ReadRaw(&line, kBraceLineChars)) break;
    // Text after the brace on the same line is not looked at, so the settings begin on the next
    // line.
    if (!line.empty() && line.front() == '{') return;
    if (++others > kBraceSeekLines) break;
  }
  Fail("structure (%s) initialized, but not described. ({) not found", kw.c_str());
}

bool ConfigReader::NextBlockLine(std::string_view keyword, std::string* line) {
  for (;;) {
    if (!ReadRaw(line, kConfigLineChars)) {
      std::string kw(keyword);
      Fail("structure (%s) not closed. (}) not found", kw.c_str());
    }
    if (IsCommentLine(*line)) continue;
    // front() is valid because an empty line counts as a comment and was skipped above.
    return line->front() != '}';
  }
}

void ConfigReader::ReadBlockBody(std::string_view keyword,
                                 const std::function<bool(const std::string&)>& setting) {
  OpenBlock(keyword);
  std::string body;
  while (NextBlockLine(keyword, &body)) {
    if (!setting(body)) UnknownKeyword(body);
  }
}

bool ConfigReader::GetChoiceValue(const std::string& line, std::string_view keyword,
                                  std::initializer_list<std::string_view> choices, int* index,
                                  const char* message) {
  std::string word;
  if (!GetWordValue(line, keyword, &word)) return false;
  int i = ChoiceIndex(word, choices);
  if (i < 0) FailAtLine("%s", message);
  *index = i;
  return true;
}

void ConfigReader::CheckRoom(const std::string& value, std::string_view keyword, size_t room) {
  if (value.size() <= room) return;
  ValueTooLong(keyword, room);
}

void ConfigReader::ValueTooLong(std::string_view keyword, size_t room) {
  FailAtLine("value of (%s) too long, at most %zu characters", ToUpperAscii(keyword).c_str(), room);
}

void ConfigReader::UnknownKeyword(const std::string& line) {
  FailAtLine("unknown keyword (%s)", ToUpperAscii(line).c_str());
}

void ConfigReader::FailAtLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = FormatMessage(format, args);
  va_end(args);
  Fatal(name(), line_number(), /*show_line=*/true, "%s", message.c_str());
}

void ConfigReader::Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = FormatMessage(format, args);
  va_end(args);
  Fatal(name(), line_number(), /*show_line=*/false, "%s", message.c_str());
}

const std::string& ConfigReader::name() const { return files_.back().name; }
int ConfigReader::line_number() const { return files_.back().line; }

}  // namespace quvix
