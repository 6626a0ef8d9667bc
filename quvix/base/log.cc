#include "quvix/base/log.h"

#include <cstdio>
#include <string_view>

namespace quvix {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  // Both must end together, so "NULLX" does not equal "NULL".
  return i == a.size() && b[i] == 0;
}

// What follows a log line's mark: " %d %.3s %.2d:%.2d:%.2d QUVX " without the first blank.
std::string StampText(int day, const char* month, int hour, int minute, int second) {
  auto two = [](int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
  };
  return std::to_string(day) + " " + std::string(month).substr(0, 3) + " " + two(hour) + ":" +
         two(minute) + ":" + two(second) + " QUVX ";
}

}  // namespace

std::string FormatMessage(const char* format, va_list args) {
  std::string_view fmt = format;
  if (!fmt.empty() && fmt.back() == '\n') fmt.remove_suffix(1);
  // A message without a conversion is its format: most trace lines are such constants.
  if (fmt.find('%') == std::string_view::npos) {
    return std::string(fmt.substr(0, kMessageRoom));
  }
  // The message is cut at its room anyway, so one formatting into that room is enough.
  const bool cut = fmt.size() != std::string_view(format).size();
  const std::string copy = cut ? std::string(fmt) : std::string();
  std::string out(kMessageRoom + 1, '\0');
  const int n = std::vsnprintf(out.data(), out.size(), cut ? copy.c_str() : format, args);
  if (n <= 0) return std::string();
  out.resize(static_cast<size_t>(n) < kMessageRoom ? static_cast<size_t>(n) : kMessageRoom);
  return out;
}

Log::Log(Platform& platform) : platform_(platform) {}

Log::~Log() { Flush(); }

void Log::Flush() {
  if (held_.empty()) return;
  if (file_) Written(file_->Write(held_));
  held_.clear();
}

// A failed log write does not stop the run, but the run must not look like one that did its
// work silently: the first failure is told on standard error, and failed() is set for the
// exit code.
void Log::Written(const Status& status) {
  if (status.ok() || write_failed_) return;
  write_failed_ = true;
  platform_.console.WriteError("[(tovo)->(error)] couldn't write log file: " + status.message() +
                               "\n");
}

void Log::Configure(const std::string& log_chars, bool write_mode) {
  log_chars_ = log_chars;
  all_marks_ = EqualsNoCase(log_chars_, "all");
  write_mode_ = write_mode;
}

Status Log::Open(const std::optional<std::string>& path) {
  Flush();
  file_.reset();
  if (!path) return Status::Ok();
  Status error;
  file_ = platform_.disk.OpenWrite(*path, WriteMode::kAppend, &error);
  if (!file_) open_failed_ = true;
  return file_ ? Status::Ok() : error;
}

bool Log::Passes(char mark) const {
  return all_marks_ || log_chars_.find(mark) != std::string::npos;
}

void Log::Line(char mark, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LineV(mark, format, args);
  va_end(args);
}

const std::string& Log::Stamp() {
  const int64_t now = platform_.clock.Now();
  if (stamp_.empty() || now != stamp_time_) {
    const std::tm t = platform_.clock.Local(now);
    stamp_ =
        StampText(t.tm_mday, kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_hour, t.tm_min, t.tm_sec);
    stamp_time_ = now;
  }
  return stamp_;
}

void Log::LineV(char mark, const char* format, va_list args) {
  if (!Passes(mark)) return;
  const std::string message = FormatMessage(format, args);
  const std::string& stamp = Stamp();
  auto append = [&](std::string& to) {
    to += mark;
    to += ' ';
    to += stamp;
    to += message;
    to += '\n';
  };
  // A held line goes straight to the held text.
  if (file_ && batches_ > 0 && !write_mode_) {
    append(held_);
    if (held_.size() >= kHeldRoom) Flush();
    return;
  }
  std::string line;
  append(line);
  if (file_ && batches_ > 0) {
    held_ += line;
    if (held_.size() >= kHeldRoom) Flush();
  } else if (file_) {
    Written(file_->Write(line));
  }
  if (write_mode_) platform_.console.Write(line);
}

void Log::Close() {
  Flush();
  if (!file_) return;
  Written(file_->Write("\n"));
  Written(file_->Close());
  file_.reset();
}

}  // namespace quvix
