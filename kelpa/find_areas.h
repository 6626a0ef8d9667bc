// Find mode: appends the directories under a root that the configuration does not know yet
// as new FileArea lines (without limits) to the configuration file.
#pragma once

#include <string>

#include "kelpa/config.h"
#include "kelpa/platform.h"

namespace kelpa {

// The configuration line for a directory (without a final separator), or an empty text when
// the path cannot be read back as the same directory: a line end or other control byte would
// split or change the line, a double quote would end the value early, a word of the path
// would read as a limit, and a line beyond the text room would be cut.
std::string AreaLine(const std::string& path);

// Searches root depth first. A directory that is already a configured area is skipped with
// its whole subtree; the root itself is never added. Returns the exit code: kExitFailed when
// the configuration file could not be written or a directory of the walk could not be read.
int FindNewAreas(const std::string& root, const std::string& config_path, const Config& config,
                 System& system);

}  // namespace kelpa
