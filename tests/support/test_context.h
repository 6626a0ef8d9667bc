// A Context for unit tests of the announcement and message code: the real disk inside a fresh
// temporary directory, a clock that stands still at a chosen moment (local time = UTC), a
// console that records what it is given, and the log written to "test.log" in the directory.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quvix/run/context.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace quvix::testing {

class TestContext {
 private:
  TempDir tmp_{"quvix-unit-"};

 public:
  TestContext() : TestContext(PosixDisk()) {}
  explicit TestContext(Disk& disk)
      : platform_{disk, clock, console},
        log(platform_),
        ctx(platform_, log, config),
        dir(tmp_.dir()) {
    log.Configure("all", false);
    (void)log.Open(dir + "test.log");
  }
  ~TestContext() { log.Close(); }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  std::string Path(const std::string& rel) const { return tmp_.Path(rel); }
  void Write(const std::string& rel, const std::string& content) const { tmp_.Write(rel, content); }
  std::string Read(const std::string& rel) const { return tmp_.Read(rel); }
  std::string LogText() const { return Read("test.log"); }

  FakeClock clock{946729800};  // 1 Jan 2000 12:30:00 UTC
  CapturingConsole console;

 private:
  Platform platform_;

 public:
  Log log;
  Config config;
  Context ctx;
  std::string dir;  // ends in "/"
};

}  // namespace quvix::testing
