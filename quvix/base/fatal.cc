/*
 * Builds fatal errors from printf-style arguments and reports them to the console and to
 * "error.log". Fatal only throws; output happens when the catcher calls ReportFatal.
 */
#include "quvix/base/fatal.h"

#include <cstdarg>

#include "quvix/base/log.h"

namespace quvix {

void Fatal(const std::string& name, int line, bool show_line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted before the throw, since the argument list ends with this function.
  std::string message = FormatMessage(format, args);
  va_end(args);
  throw FatalError(name, line, show_line, std::move(message));
}

void ReportFatal(const FatalError& error, Platform& platform, bool to_error_log) {
  std::string out = "[(" + error.name() + ")->(tovo)->(error)]\n";
  if (error.show_line()) out += "line: " + std::to_string(error.line()) + "\n";
  out += " --- " + error.message() + "\n";
  platform.console.Write(out);
  // The file gets the message alone; name and line go only to the console.
  if (to_error_log) AppendErrorLog(platform, error.message());
}

void AppendErrorLog(Platform& platform, const std::string& message) {
  if (auto file = platform.disk.OpenWrite("error.log", WriteMode::kAppend)) {
    (void)file->Write("ERROR: " + message + "\n");
    (void)file->Close();
  }
}

}  // namespace quvix
