// The state of one run: the platform services, the log, the loaded configuration and the
// program's own directory. One value, created by start-up and passed to every command.
#pragma once

#include <string>
#include <vector>

#include "quvix/config/config.h"
#include "quvix/foundation/serial.h"
#include "quvix/kernel/log.h"
#include "quvix/platform/platform.h"

namespace quvix {

struct Context {
  Context(Platform& p, Log& l, Config& c)
      : platform(p), disk(p.disk), clock(p.clock), console(p.console), log(l), config(c) {}
  Platform& platform;
  Disk& disk;
  Clock& clock;
  Console& console;
  Log& log;
  Config& config;
  std::string program_dir;   // ends in "/"
  std::string program_file;  // name of the program file, for the HOMEDIR check
  SerialGenerator serial;    // NextSerial's memory for this run
};

}  // namespace quvix
