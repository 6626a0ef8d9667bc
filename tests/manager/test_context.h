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

#include "quvix/kernel/context.h"

namespace quvix::testing {

class FixedClock : public Clock {
 public:
  int64_t now = 946729800;  // 1 Jan 2000 12:30:00 UTC
  int64_t Now() override { return now; }
  int64_t NowMillis() override { return now * 1000; }
  std::tm Local(int64_t t) override { return Utc(t); }
  std::tm Utc(int64_t t) override {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm out{};
    gmtime_r(&tt, &out);
    return out;
  }
};

class RecordingConsole : public Console {
 public:
  std::string text;
  void Write(std::string_view t) override { text += t; }
  void SetTitle(std::string_view) override {}
};

class TestContext {
 public:
  TestContext() : TestContext(PosixDisk()) {}
  explicit TestContext(Disk& disk)
      : platform_{disk, clock, console}, log(platform_), ctx(platform_, log, config) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quvix-unit-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    dir += "/";
    log.Configure("all", false);
    log.Open(dir + "test.log");
  }
  ~TestContext() {
    log.Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  std::string Path(const std::string& rel) const { return dir + rel; }
  void Write(const std::string& rel, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
    std::ofstream(Path(rel), std::ios::binary) << content;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string LogText() const { return Read("test.log"); }

  FixedClock clock;
  RecordingConsole console;

 private:
  Platform platform_;

 public:
  Log log;
  Config config;
  Context ctx;
  std::string dir;  // ends in "/"
};

}  // namespace quvix::testing
