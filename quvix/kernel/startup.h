// The program from its command line to its exit code: preparation, the command, shutdown.
#pragma once

#include <string>
#include <vector>

#include "quvix/platform/platform.h"

namespace quvix {

// Runs quvix with its command line (argv[0] first). Returns the process exit code
// (kernel/exit_code.h): kExitOk when the command ran, kExitFatal after a fatal error,
// kExitUsage for a command line it refuses, kExitBusy when another copy holds the busy flag.
int RunQuvix(Platform& platform, const std::vector<std::string>& argv);

// The banner printed at every start.
std::string BannerText();

// What --version prints: the program's name and version.
std::string VersionText();

}  // namespace quvix
