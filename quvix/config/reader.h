// The text reader shared by the main configuration, link, area and event files.
//
// One setting per line: a keyword (compared ignoring case over its length) followed by its
// value. Lines are cut at kConfigLineChars characters (the rest comes as the next line and is
// counted as one), leading spaces and tabs are removed, and a line that is then empty or
// begins with ";" or "//" is a comment. Named blocks are written as a keyword line, a later
// line beginning with "{", body lines and a line beginning with "}".
//
// Errors are fatal (they throw FatalError) and are reported under the name of the file being
// read as its caller gave it.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/limits.h"
#include "quvix/platform/disk.h"
#include "quvix/platform/line_reader.h"

namespace quvix {

// --- Value forms. Each returns true when the line begins with the keyword and the value has
// the required form, and only then sets the destination. ---

// Empty, or beginning with ";" or "//". The line is expected with leading blanks removed.
bool IsCommentLine(std::string_view line);

// The rest of the line after the keyword, spaces after the keyword and trailing spaces
// removed (tabs stay). No separator is needed, so "UTC" accepts "UTCX 3" with value "X 3".
// The value may be empty.
bool GetWordValue(std::string_view line, std::string_view keyword, std::string* value);

// Keyword, a space, more spaces, then everything between the first and the last double quote
// (the line must end with a quote after trailing spaces are removed). `KEY ""` gives "".
bool GetQuotedValue(std::string_view line, std::string_view keyword, std::string* value);

// Keyword, a space, then Yes/1/On/Enable/True (1) or No/0/Off/Disable/False (0), ignoring
// case. Anything else, an empty value included, is not accepted.
bool GetYesNoValue(std::string_view line, std::string_view keyword, int* flag);
bool GetYesNoValue(std::string_view line, std::string_view keyword, bool* flag);

// A word value read as a decimal integer like atoi (no digits give 0).
bool GetNumberValue(std::string_view line, std::string_view keyword, int* value);

// Index of the word in the list, ignoring case, or -1.
int ChoiceIndex(std::string_view word, std::initializer_list<std::string_view> choices);

// Reads one configuration file, and the files it includes, line by line.
class ConfigReader {
 public:
  // name: how messages call the file ("QUVIX.CTL", "links.ctl", the EVENTSFILE setting).
  // path: where it is opened. A missing file (file class 0) or one that cannot be opened is
  // fatal: "OPEN", no line, "configuration file (%s) not found" with the name upper-cased.
  // The reader itself logs nothing; the log is taken for the callers' uniform form.
  ConfigReader(Disk& disk, Log& log, std::string name, const std::string& path);
  ConfigReader(Disk& disk, Log& log, const std::string& name)
      : ConfigReader(disk, log, name, name) {}
  ~ConfigReader();
  ConfigReader(const ConfigReader&) = delete;
  ConfigReader& operator=(const ConfigReader&) = delete;

  // The next line, with leading spaces and tabs removed, comments included. When an included
  // file ends, reading goes on in the file that included it. False at the end of the
  // outermost file.
  bool Next(std::string* line);
  // Like Next, but skips comment lines.
  bool NextSetting(std::string* line);

  // Reads the file named by the path, at this point, before the rest of the current file.
  // Messages about its lines name it as written here. More than kMaxIncludeDepth nested
  // files is fatal under the including file's name, with the line number.
  void Include(const std::string& path);
  // When the line is `#INCLUDE "path"`, includes the path and returns true.
  bool TryInclude(const std::string& line);

  // After a block keyword line: seeks the line beginning with "{" (lines cut at
  // kBraceLineChars, counted, whatever they contain). The 22nd other line, or the end of the
  // file, is fatal without line number: "structure (%s) initialized, but not described. ({)
  // not found" with the keyword.
  void OpenBlock(std::string_view keyword);
  // The next body line of the block (comments skipped, leading blanks removed); false once a
  // line beginning with "}" closed it. The end of the current file inside a block is fatal
  // without line number: "structure (%s) not closed. (}) not found". A block never continues
  // across the end of an included file.
  bool NextBlockLine(std::string_view keyword, std::string* line);
  // The body of a block after its keyword line: OpenBlock, then every body line to `setting`,
  // which returns false for a line that is none of the block's keywords (fatal:
  // UnknownKeyword).
  void ReadBlockBody(std::string_view keyword,
                     const std::function<bool(const std::string&)>& setting);

  // A word value that must be one of the choices; any other word is fatal at this line with
  // the caller's message (printed as given). Returns false when the keyword does not match.
  bool GetChoiceValue(const std::string& line, std::string_view keyword,
                      std::initializer_list<std::string_view> choices, int* index,
                      const char* message);

  // Refuses a value longer than room: fatal at this line,
  // "value of (%s) too long, at most %zu characters" with the keyword upper-cased.
  void CheckRoom(const std::string& value, std::string_view keyword, size_t room);
  // The failure of CheckRoom, for a value already known to be too long.
  [[noreturn]] void ValueTooLong(std::string_view keyword, size_t room);

  // "unknown keyword (%s)" with the line upper-cased, at this line.
  [[noreturn]] void UnknownKeyword(const std::string& line);
  // A fatal error under the current file's name, with or without its current line number.
  [[noreturn]] void FailAtLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  [[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The name of the file being read (the innermost include) and its current line number.
  const std::string& name() const;
  int line_number() const;
  int depth() const { return static_cast<int>(files_.size()); }

 private:
  struct OpenFile {
    std::string name;
    std::unique_ptr<LineReader> reader;
    int line = 0;
  };
  void Push(std::string name, const std::string& path);
  // Reads one line of the innermost file only, cut at room, counted, leading blanks removed.
  bool ReadRaw(std::string* line, size_t room);

  Disk& disk_;
  std::vector<OpenFile> files_;
};

}  // namespace quvix
