// The run log: one line per event, each with a mark character, the local date and time, the
// program tag and a message. LOGCHARS chooses which marks are written; WRITEMODE echoes every
// written line to the console. Lines end with LF: the log is this station's own diagnostic
// file, read with the usual tools, and exchanged with no peer.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <optional>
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
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // While a Batch lives, the lines for the log file are held and written with one call when
  // it ends (or when kHeldRoom bytes are held): a toss holds the lines of one TIC, so it makes
  // one write per TIC and a killed run loses at most the lines of the TIC it was in. The
  // order of the lines stays; the WRITEMODE echo is not held.
  class Batch {
   public:
    explicit Batch(Log& log) : log_(log) { ++log_.batches_; }
    ~Batch() {
      if (--log_.batches_ == 0) log_.Flush();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Log& log_;
  };

  // Writes the held lines now.
  void Flush();

  // LOGCHARS as configured (upper-cased by the caller) and WRITEMODE.
  void Configure(const std::string& log_chars, bool write_mode);

  // Opens path for appending; without a path the log has no file. A path that cannot be
  // opened leaves the log without a file and returns the reason.
  [[nodiscard]] Status Open(const std::optional<std::string>& path);

  // Writes one line when the mark passes the LOGCHARS filter.
  void Line(char mark, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void LineV(char mark, const char* format, va_list args);

  // Writes the empty separator line and closes the file, if one is open.
  void Close();

  bool Passes(char mark) const;

  // True when the configured log file could not be opened, or a line could not be written to
  // it: the run's log is incomplete. The first failed write is reported on standard error.
  bool failed() const { return open_failed_ || write_failed_; }

 private:
  void Written(const Status& status);
  // The date, time and program tag of a line written now; made anew when the second changes.
  const std::string& Stamp();

  Platform& platform_;
  std::string log_chars_ = "*!";
  bool all_marks_ = false;  // LOGCHARS is "all"
  bool write_mode_ = false;
  std::unique_ptr<OutputFile> file_;
  int batches_ = 0;
  bool open_failed_ = false;
  bool write_failed_ = false;
  std::string held_;
  std::string stamp_;
  int64_t stamp_time_ = 0;
  static constexpr size_t kHeldRoom = 64 * 1024;
};

}  // namespace quvix
