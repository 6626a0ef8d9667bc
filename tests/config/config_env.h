// A station for unit tests of the configuration readers and writers: a fresh temporary
// directory on the real disk that is the current directory while the test runs (the readers
// open "QUVIX.CTL", "links.ctl", ... by relative name), holding a file named like the program
// for the HOMEDIR check, with a Context around it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quvix/base/fatal.h"
#include "quvix/run/context.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_dir.h"

namespace quvix::testing {

class ConfigEnv {
 private:
  TempDir tmp_{"quvix-h3-"};

 public:
  ConfigEnv() : ConfigEnv(PosixDisk()) {}
  explicit ConfigEnv(Disk& disk)
      : platform_{disk, clock_, console_},
        log(platform_),
        ctx(platform_, log, config),
        dir(tmp_.dir()) {
    // The process's own: relative names are taken from it, as start-up leaves it.
    cwd_ = std::make_unique<ScopedWorkingDir>(dir);
    ctx.program_dir = dir;
    ctx.program_file = "quvix";
    Write("quvix", "");
  }
  ConfigEnv(const ConfigEnv&) = delete;
  ConfigEnv& operator=(const ConfigEnv&) = delete;

  std::string Path(const std::string& rel) const { return tmp_.Path(rel); }
  void Write(const std::string& rel, const std::string& content) const { tmp_.Write(rel, content); }
  std::string Read(const std::string& rel) const { return tmp_.Read(rel); }
  bool Exists(const std::string& rel) const { return tmp_.Exists(rel); }

  // The main settings every valid configuration needs, as lines of QUVIX.CTL.
  std::string BasicMain() const {
    return "HOMEDIR \"" + dir + "\"\nADDRESS 2:5020/1\nINBOUNDDIR \"in\"\n";
  }

 private:
  FakeClock clock_{946729800};
  CapturingConsole console_;
  Platform platform_;
  std::unique_ptr<ScopedWorkingDir> cwd_;

 public:
  Log log;
  Config config;
  Context ctx;
  std::string dir;  // ends in "/"
};

// What a fatal error said: "name|line|message" with line -1 when it was not shown, or
// "no error" when fn returned normally.
inline std::string FatalOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const FatalError& e) {
    return e.name() + "|" + std::to_string(e.show_line() ? e.line() : -1) + "|" + e.message();
  }
  return "no error";
}

// A text value and the room its keyword gives it.
struct TextRoomCase {
  std::string keyword;
  size_t room;
  std::string prefix;  // of the value, filled up with '7'
  bool quoted;
};

// Every value fits its room exactly and is refused one character beyond it, on line 5 of file.
// read(line) reads a file whose block holds that line and answers with FatalOf's text. A PATH
// value gets its final "/" added by the reader, which counts.
inline void ExpectTextRooms(const std::string& file, const std::vector<TextRoomCase>& cases,
                            const std::function<std::string(const std::string&)>& read) {
  for (const TextRoomCase& c : cases) {
    for (size_t size : {c.room, c.room + 1}) {
      std::string value = c.prefix;
      value.resize(c.keyword == "PATH" ? size - 1 : size, '7');
      if (c.quoted) value = "\"" + value + "\"";
      EXPECT_EQ(read("  " + c.keyword + " " + value + "\n"),
                size == c.room ? "no error"
                               : file + "|5|value of (" + c.keyword + ") too long, at most " +
                                     std::to_string(c.room) + " characters")
          << c.keyword << " " << size;
    }
  }
}

}  // namespace quvix::testing
