// Fatal errors: a configuration or file error that makes further work pointless. Fatal()
// throws; start-up catches the error once, removes the busy flag the run holds, reports the
// error (ReportFatal) and ends the process with exit code 1.
#pragma once

#include <exception>
#include <string>

#include "quvix/platform/platform.h"

namespace quvix {

class Log;

class FatalError : public std::exception {
 public:
  FatalError(std::string name, int line, bool show_line, std::string message)
      : name_(std::move(name)), line_(line), show_line_(show_line), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& name() const { return name_; }
  int line() const { return line_; }
  bool show_line() const { return show_line_; }
  const std::string& message() const { return message_; }

 private:
  std::string name_;
  int line_;
  bool show_line_;
  std::string message_;
};

// Never returns. name: the configuration file being read or the failing step ("OPEN",
// "MKDIR", "PKT_OPEN", ...); line is shown only when show_line is true.
[[noreturn]] void Fatal(const std::string& name, int line, bool show_line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Reports a fatal error where a sysop looks: its console lines go to standard error, the
// message to the log as a '!' line (written only when the log is open), and, when
// error_log_dir is not empty (the station directory; empty before one was found), the dated
// message to error_log_dir + "error.log". An error.log that cannot be written is left out:
// standard error still has the message.
void ReportFatal(const FatalError& error, Platform& platform, Log& log,
                 const std::string& error_log_dir);

// Appends "YYYY-MM-DD HH:MM:SS ERROR: message" (local time) to dir + "error.log".
void AppendErrorLog(Platform& platform, const std::string& dir, const std::string& message);

}  // namespace quvix
