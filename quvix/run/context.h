// The state of one run: the platform services, the log, the loaded configuration and the
// program's own directory. One value, created by start-up and passed to every command.
#pragma once

#include <string>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/foundation/serial.h"
#include "quvix/platform/platform.h"

namespace quvix {

struct Context : ConfigIo {
  Context(Platform& p, Log& l, Config& c)
      : ConfigIo(p.disk, p.clock, l, c), platform(p), console(p.console) {}
  Platform& platform;
  Console& console;
  std::string program_dir;  // ends in "/"
  std::string start_dir;    // where the program was started, before it changed to its own
                            // directory; ends in "/" (file arguments are taken from here)
  SerialGenerator serial;   // NextSerial's memory for this run
};

}  // namespace quvix
