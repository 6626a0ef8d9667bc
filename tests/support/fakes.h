// Stand-ins for the clock and the console that a test sets and reads.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "quvix/platform/clock.h"
#include "quvix/platform/console.h"

namespace quvix::testing {

// Time stands where the test puts it; local time is UTC shifted by offset_minutes. The steady
// clock reads millis too, so a test that moves millis on lets waits run out.
class FakeClock : public Clock {
 public:
  explicit FakeClock(int64_t seconds = 0) : millis(seconds * 1000) {}
  int64_t Now() override { return millis / 1000; }
  int64_t NowMillis() override { return millis; }
  int64_t MonotonicMillis() override { return millis; }
  std::tm Local(int64_t t) override { return Utc(t + offset_minutes * 60); }
  std::tm Utc(int64_t t) override {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm out{};
    gmtime_r(&tt, &out);
    return out;
  }
  int64_t millis = 0;
  int offset_minutes = 0;
};

// Keeps everything written to standard output in out, to standard error in err.
class CapturingConsole : public Console {
 public:
  void Write(std::string_view text) override { out.append(text); }
  void WriteError(std::string_view text) override { err.append(text); }
  void SetTitle(std::string_view) override {}
  std::string out;
  std::string err;
};

}  // namespace quvix::testing
