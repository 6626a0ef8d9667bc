// The run log: one line per event, each with a mark character, the local date and time, the
// program tag and a message. LOGCHARS chooses which marks are written; WRITEMODE echoes every
// written line to the console. Lines end with LF: the log is this station's own diagnostic
// file, read with the usual tools, and exchanged with no peer.
#pragma once

#include <cstdarg>
#include <memory>
#include <string>

#include "quvix/platform/platform.h"

namespace quvix {

// The room of one log or fatal message.
inline constexpr size_t kMessageRoom = 299;

// Formats printf-style into a string cut at kMessageRoom characters, dropping one trailing
// newline of the format.
std::string FormatMessage(const char* format, va_list args);

class Log {
 public:
  explicit Log(Platform& platform);

  // LOGCHARS as configured (upper-cased by the caller) and WRITEMODE.
  void Configure(const std::string& log_chars, bool write_mode);

  // Opens path for appending; "NULL" in any case means no log file. A path that cannot be
  // opened leaves the log without a file and returns the reason.
  [[nodiscard]] Status Open(const std::string& path);

  // Writes one line when the mark passes the LOGCHARS filter.
  void Line(char mark, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void LineV(char mark, const char* format, va_list args);

  // Writes the empty separator line and closes the file, if one is open.
  void Close();

  bool Passes(char mark) const;

 private:
  Platform& platform_;
  std::string log_chars_ = "*!";
  bool write_mode_ = false;
  std::unique_ptr<OutputFile> file_;
};

}  // namespace quvix
