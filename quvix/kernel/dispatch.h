// Running one command word: its title line, the command, and the shutdown after it.
#pragma once

#include <string>
#include <vector>

#include "quvix/run/context.h"

namespace quvix {

// Runs the command named by args[0] with the arguments after it, including its title line
// and the shutdown that follows every command. REQUIRES: the log is open.
void DispatchCommand(Context& ctx, const std::vector<std::string>& args);

// Shutdown after a command: the "--- ( Shutdown ) ---" line (when with_title), deletion of the
// busy flag when this run made it, "tovo offline." and closing the log.
void Shutdown(Context& ctx, bool with_title);

}  // namespace quvix
