// The whole loaded configuration: the main settings and every table, filled once at start-up
// (LoadConfiguration, quvix/config/load.h). Records are referred to by their index in their
// table.
#pragma once

#include <vector>

#include "quvix/config/archiver_record.h"
#include "quvix/config/area_record.h"
#include "quvix/config/blocks.h"
#include "quvix/config/limits.h"
#include "quvix/config/link_record.h"
#include "quvix/config/main_settings.h"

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

}  // namespace quvix
