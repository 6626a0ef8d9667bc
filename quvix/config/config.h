// The whole loaded configuration: the main settings and every table, filled once at start-up
// (LoadConfiguration, quvix/config/load.h). Records are referred to by their index in their
// table.
#pragma once

#include <string>
#include <vector>

#include "quvix/config/archiver_record.h"
#include "quvix/config/area_record.h"
#include "quvix/config/blocks.h"
#include "quvix/config/limits.h"
#include "quvix/config/link_record.h"
#include "quvix/config/main_settings.h"
#include "quvix/platform/platform.h"

namespace quvix {

struct Config {
  MainSettings main;
  std::vector<LinkRecord> links;
  std::vector<AreaRecord> areas;
  std::vector<ArchiverRecord> archivers;
  std::vector<AnnounceRecord> announces;
  std::vector<RepackRecord> repacks;
  std::vector<AutohatchRecord> autohatches;
};

class Log;

// What the configuration readers, checks and writers work with: the disk, the clock, the log
// and the tables they fill or write back. The run's Context is one; tests make their own.
struct ConfigIo {
  ConfigIo(Disk& d, Clock& c, Log& l, Config& cfg) : disk(d), clock(c), log(l), config(cfg) {}
  Disk& disk;
  Clock& clock;
  Log& log;
  Config& config;
  // The file that HOMEDIR must hold: the program file, or the station's QUVIX.CTL when
  // QUVIX_HOME named the station.
  std::string program_file;
};

}  // namespace quvix
