// Find mode: appends the directories under a root that the configuration does not know yet
// as new FileArea lines (without limits) to the configuration file.
#pragma once

#include <string>

#include "kelpa/config.h"
#include "kelpa/platform.h"

namespace kelpa {

// Searches root depth first. A directory that is already a configured area is skipped with
// its whole subtree; the root itself is never added. Returns the exit code: kExitFailed when
// the configuration file could not be written or a directory of the walk could not be read.
int FindNewAreas(const std::string& root, const std::string& config_path, const Config& config,
                 System& system);

}  // namespace kelpa
