// The program from its command line to its exit code: preparation, the command, shutdown.
#pragma once

#include <string>
#include <vector>

#include "quvix/platform/platform.h"

namespace quvix {

// Runs quvix with its command line (argv[0] first). Returns the process exit code: 0 for
// every ordinary end, fatal errors included.
int RunQuvix(Platform& platform, const std::vector<std::string>& argv);

// The banner printed at every start.
std::string BannerText();

}  // namespace quvix
