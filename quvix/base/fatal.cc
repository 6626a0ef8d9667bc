#include "quvix/base/fatal.h"

#include <cstdarg>

#include "quvix/base/log.h"

namespace quvix {
namespace {

std::string Padded(int value, size_t width) {
  std::string text = std::to_string(value);
  return text.size() < width ? std::string(width - text.size(), '0') + text : text;
}

// "YYYY-MM-DD HH:MM:SS", local time.
std::string DateTime(Clock& clock) {
  const std::tm t = clock.Local(clock.Now());
  return Padded(t.tm_year + 1900, 4) + "-" + Padded(t.tm_mon + 1, 2) + "-" + Padded(t.tm_mday, 2) +
         " " + Padded(t.tm_hour, 2) + ":" + Padded(t.tm_min, 2) + ":" + Padded(t.tm_sec, 2);
}

}  // namespace

void Fatal(const std::string& name, int line, bool show_line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted before the throw, since the argument list ends with this function.
  std::string message = FormatMessage(format, args);
  va_end(args);
  throw FatalError(name, line, show_line, std::move(message));
}

void ReportFatal(const FatalError& error, Platform& platform, Log& log,
                 const std::string& error_log_dir) {
  std::string out = "[(" + error.name() + ")->(tovo)->(error)]\n";
  if (error.show_line()) out += "line: " + std::to_string(error.line()) + "\n";
  out += " --- " + error.message() + "\n";
  platform.console.WriteError(out);
  if (error.show_line()) {
    log.Line('!', "fatal error (%s), line %d: %s", error.name().c_str(), error.line(),
             error.message().c_str());
  } else {
    log.Line('!', "fatal error (%s): %s", error.name().c_str(), error.message().c_str());
  }
  log.Flush();
  if (!error_log_dir.empty()) AppendErrorLog(platform, error_log_dir, error.message());
}

void AppendErrorLog(Platform& platform, const std::string& dir, const std::string& message) {
  if (auto file = platform.disk.OpenWrite(dir + "error.log", WriteMode::kAppend)) {
    (void)file->Write(DateTime(platform.clock) + " ERROR: " + message + "\n");
    (void)file->Close();
  }
}

}  // namespace quvix
