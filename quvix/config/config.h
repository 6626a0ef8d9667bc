// The whole loaded configuration: the main settings and every table, filled once at start-up
// (LoadConfiguration, quvix/config/load.h). Records are referred to by their index in their
// table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

  // The index of the first area (link) in table order whose tag (address) equals the given
  // text ignoring case; none when there is no such record. hint, an index that an earlier
  // lookup answered, is tried first, so a run meeting the same area again and again skips the
  // walk; tables only grow at their end, so the first match of a tag stays where it was found.
  std::optional<size_t> FindArea(std::string_view tag, size_t hint = kNoHint) const;
  std::optional<size_t> FindLink(std::string_view address, size_t hint = kNoHint) const;

  static constexpr size_t kNoHint = static_cast<size_t>(-1);
};

class Log;

// A configured directory that did not exist when a reading that creates none met it.
struct MissingDirectory {
  std::string path;
  std::string file;  // the configuration file that names it
  int line = 0;      // its line there; 0 when not known
};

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
  // When set, reading the configuration creates no directory: each configured directory that
  // does not exist is added here instead (the configuration check, the usage text).
  std::vector<MissingDirectory>* missing_dirs = nullptr;
};

}  // namespace quvix
