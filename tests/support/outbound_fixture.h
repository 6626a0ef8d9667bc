// A run context over a real temporary station: the POSIX disk, a clock that a test can make
// jump, a silent console, and a log file with every mark, so the outbound writers, SEND and the
// archiver steps can be called directly and their files and log lines inspected.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/platform/platform.h"
#include "quvix/run/context.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/station.h"

namespace quvix::testing {

// The system clock, plus an offset that grows by jump_millis on every NowMillis() call (for
// waits that must run out quickly).
class JumpingClock : public Clock {
 public:
  int64_t Now() override { return SystemClock().Now(); }
  int64_t NowMillis() override { return SystemClock().NowMillis() + (offset_ += jump_millis); }
  int64_t MonotonicMillis() override {
    return SystemClock().MonotonicMillis() + (offset_ += jump_millis);
  }
  std::tm Local(int64_t t) override { return SystemClock().Local(t); }
  std::tm Utc(int64_t t) override { return SystemClock().Utc(t); }
  std::atomic<int64_t> jump_millis{0};

 private:
  std::atomic<int64_t> offset_{0};
};

class RunFixture : public ::testing::Test {
 protected:
  RunFixture()
      : platform_{PosixDisk(), clock_, console_}, log_(platform_), ctx_(platform_, log_, config_) {
    log_.Configure("all", false);
    (void)log_.Open(station_.Path("test.log"));
    station_.MakeDir("in");
    config_.main.INBOUNDDIR = station_.Path("in/");
    config_.main.HOMEDIR = station_.dir();
    config_.main.ADDRESS = "2:5020/1";
    ctx_.program_dir = station_.dir();
  }
  ~RunFixture() override { log_.Close(); }

  // The log so far, without the date columns: "<mark> <message>" per line.
  std::string LogText() {
    std::string raw = station_.Read("test.log"), out;
    size_t pos = 0;
    while (pos < raw.size()) {
      size_t end = raw.find('\n', pos);
      if (end == std::string::npos) end = raw.size();
      std::string line = raw.substr(pos, end - pos);
      size_t tag = line.find(" QUVX ");
      if (!line.empty() && tag != std::string::npos) {
        out += line.substr(0, 1) + " " + line.substr(tag + 6) + "\n";
      }
      pos = end + 1;
    }
    return out;
  }

  Station station_;
  JumpingClock clock_;
  CapturingConsole console_;
  Platform platform_;
  Log log_;
  Config config_;
  Context ctx_;
};

}  // namespace quvix::testing
