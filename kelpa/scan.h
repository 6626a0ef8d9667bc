// The report and kill scan: every configured area is walked once per kill rule and once for
// its limits; each file that breaks a rule is reported in the report log and, in kill mode,
// deleted. A file that a kill rule took is not judged again, so a report run lists exactly
// what a kill run deletes.
#pragma once

#include "kelpa/config.h"
#include "kelpa/platform.h"

namespace kelpa {

// Runs the scan over all areas and prints "Done." or "Nothing to do." at the end. Returns the
// exit code: kExitFailed when an error line was printed (a report log that cannot be created
// also ends the run at once), kExitOk otherwise.
int Scan(const Config& config, bool kill_mode, System& system);

}  // namespace kelpa
