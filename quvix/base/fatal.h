// Fatal errors: a configuration or file error that makes further work pointless. Fatal()
// throws; main() catches the error once, prints it, appends it to "error.log" and ends the
// process with exit code 0. Nothing else is done on the way out: the log is not closed and the
// busy flag stays.
#pragma once

#include <exception>
#include <string>

#include "quvix/platform/platform.h"

namespace quvix {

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

// Prints the console lines of a fatal error and, unless to_error_log is false (no station
// directory was found to hold it), appends "ERROR: message" to "error.log" in the current
// directory.
void ReportFatal(const FatalError& error, Platform& platform, bool to_error_log = true);

// Appends "ERROR: message" to "error.log" in the current directory.
void AppendErrorLog(Platform& platform, const std::string& message);

}  // namespace quvix
