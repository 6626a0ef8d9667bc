// The cleaner's start-up: banner, command line, configuration file, then find mode or the
// report/kill scan.
#pragma once

#include <string>
#include <vector>

#include "kelpa/platform.h"

namespace kelpa {

// args are the command-line arguments after the program name; program_dir is where the
// default configuration "Kelpa.Cfg" lives. Returns the exit code: 255 when the configuration
// file cannot be opened, 0 otherwise.
int Run(const std::vector<std::string>& args, const std::string& program_dir, System& system);

}  // namespace kelpa
