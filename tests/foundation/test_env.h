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

namespace quvix::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/quvix-h2-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    dir_ = std::string(made) + "/";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(std::string_view rel) const { return dir_ + std::string(rel); }
  void Write(std::string_view rel, std::string_view content) const {
    std::filesystem::path p(Path(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string Read(std::string_view rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(std::string_view rel) const { return std::filesystem::exists(Path(rel)); }

 private:
  std::string dir_;
};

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
