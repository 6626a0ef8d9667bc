// What the unit tests of the foundation, the reader and the events share: a temporary
// directory on the real disk, a console that keeps what was written, a settable clock, and a
// log that echoes every mark to that console.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "quvix/base/log.h"
#include "quvix/platform/platform.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace quvix::testing {

// A log that writes every mark, echoed to console.out, no file.
struct TestLog {
  explicit TestLog(Disk& disk) : platform{disk, clock, console}, log(platform) {
    log.Configure("all", true);
  }
  CapturingConsole console;
  FakeClock clock;
  Platform platform;
  Log log;
};

}  // namespace quvix::testing
