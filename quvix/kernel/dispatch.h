// Running one command word: its title line, the command, and the shutdown after it.
#pragma once

#include <string>
#include <vector>

#include "quvix/kernel/commands.h"
#include "quvix/run/context.h"

namespace quvix {

// Runs command with args (args[0] is its word as typed), including its title line and the
// shutdown that follows every command. Returns the exit code: kExitOk, or kExitUsage when the
// command refused its arguments. REQUIRES: the log is open; args hold the command's
// arguments.
int DispatchCommand(Context& ctx, const Command& command, const std::vector<std::string>& args);

// Shutdown after a command: the "--- ( Shutdown ) ---" line (when with_title), deletion of the
// busy flag when this run made it, "tovo offline." and closing the log.
void Shutdown(Context& ctx, bool with_title);

}  // namespace quvix
