// The cleaner's start-up: banner, command line, configuration file, then find mode or the
// report/kill scan.
#pragma once

#include <string>
#include <vector>

#include "kelpa/platform.h"

namespace kelpa {

// args are the command-line arguments after the program name; program_dir is where the
// default configuration "Kelpa.Cfg" lives. Returns the exit code (kelpa/exit_code.h). Help
// and version are printed before anything else is looked at, so they read and write no file.
int Run(const std::vector<std::string>& args, const std::string& program_dir, System& system);

}  // namespace kelpa
