// The state of one run: the platform services, the log, the loaded configuration and the
// program's own directory. One value, created by start-up and passed to every command.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/foundation/file_reader.h"
#include "quvix/foundation/serial.h"
#include "quvix/platform/platform.h"
#include "quvix/run/busy_flag.h"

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
  // Reads files for their CRC: its threads and blocks serve every file of the run.
  FileReader file_reader;
  // The program's busy flag, once start-up has anchored WORKFLAG.
  std::optional<BusyFlag> busy_flag;
  // Whether the toss writes its BSO TICs on a thread of their own. Set where the program is put
  // together on the real disk, which two threads may use at once; a test's disk may not.
  bool tic_writer_thread = false;
  // Whether the toss and the hatch read the next large files ahead on the reader's threads
  // while they work on the current one. Set where the program is put together on the real
  // disk, which several threads may use at once.
  bool read_ahead = false;
  // The node busy files (<base>.bsy) this run has already waited for in vain: later appends
  // to that node go on at once.
  std::set<std::string> busy_files_waited;
  // The message directories whose drafts of dead runs this run has removed: a draft is left
  // only by a run that died, so one sweep a directory is enough.
  std::set<std::string> draft_dirs_swept;
};

}  // namespace quvix
