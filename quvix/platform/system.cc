// Clock and console of the real system, the program's own and the working directory, and the
// environment.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quvix/platform/platform.h"

namespace quvix {
namespace {

class SystemClockImpl : public Clock {
 public:
  int64_t Now() override { return static_cast<int64_t>(::time(nullptr)); }
  int64_t NowMillis() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Widened to 64 bits before multiplying; the nanoseconds are cut, not rounded: 12 s and
    // 345678901 ns give 12345.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  // Counts from an arbitrary start that setting the wall clock does not move, so only the
  // difference of two readings has a meaning.
  int64_t MonotonicMillis() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  // The _r form fills a caller's buffer instead of the C library's shared one, so threads
  // converting at once do not overwrite each other's result.
  std::tm Local(int64_t t) override {
    time_t tt = static_cast<time_t>(t);
    std::tm out{};
    ::localtime_r(&tt, &out);
    return out;
  }
  std::tm Utc(int64_t t) override {
    time_t tt = static_cast<time_t>(t);
    std::tm out{};
    ::gmtime_r(&tt, &out);
    return out;
  }
};

class StdoutConsoleImpl : public Console {
 public:
  void Write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Without the flush, text with no line end, or sent to a pipe or file, would sit in the
    // buffer.
    std::fflush(stdout);
  }
  void WriteError(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  void SetTitle(std::string_view title) override {
    // Redirected output must not get the escape sequence mixed into its text.
    if (!::isatty(STDOUT_FILENO)) return;
    std::string seq = "\033]0;";
    seq.append(title);
    seq += '\a';
    Write(seq);
  }
};

}  // namespace

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

Console& StdoutConsole() {
  static StdoutConsoleImpl console;
  return console;
}

std::string ProgramDirectory(const std::string& argv0) {
  size_t slash = argv0.find_last_of('/');
  // "/opt/q/quvix" gives "/opt/q/". A relative argv0 gives a relative directory, which holds only
  // while the working directory is unchanged.
  if (slash != std::string::npos) return argv0.substr(0, slash + 1);
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  // readlink writes no terminating zero, so the length comes from n.
  std::string exe(buf.data(), static_cast<size_t>(n));
  slash = exe.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::string WorkingDirectory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means that the buffer is too short, and it is doubled; another error gives "".
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  std::string dir = buf.data();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

Status ChangeWorkingDirectory(const std::string& dir) {
  if (::chdir(dir.c_str()) != 0) return PosixError("chdir", dir, errno);
  return Status::Ok();
}

std::string EnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable and an empty one look the same to the caller.
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace quvix
