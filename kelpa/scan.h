// The report and kill scan: every configured area is walked once per kill rule and once for
// its limits; each file that breaks a rule is reported in the report log and, in kill mode,
// deleted.
#pragma once

#include "kelpa/config.h"
#include "kelpa/platform.h"

namespace kelpa {

// Runs the scan over all areas and prints "Done." or "Nothing to do." at the end. Returns the
// exit code (always 0; a report log that cannot be created ends the run at once).
int Scan(const Config& config, bool kill_mode, System& system);

}  // namespace kelpa
