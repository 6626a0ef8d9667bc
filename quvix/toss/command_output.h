// What an archiver or an event's command wrote to its standard output and error, put into the
// log so that it never reaches the terminal of cron or a mailer that started the run.
#pragma once

#include <cstddef>
#include <string>

#include "quvix/base/log.h"

namespace quvix {

// The most of one output line that is logged, and the most lines logged for one command.
inline constexpr size_t kCommandOutputLineChars = 200;
inline constexpr size_t kCommandOutputLines = 20;

// Logs each non-empty line of output as '!' " (program) says: text", program being the
// command's first word without its directory; a line is cut to kCommandOutputLineChars and a
// control character shows as '?'. After kCommandOutputLines lines one more says how many were
// left out. Nothing is logged for an empty output.
void LogCommandOutput(Log& log, const std::string& command, const std::string& output);

}  // namespace quvix
