// The exit codes of the cleaner, as cron and systemd read them.
#pragma once

namespace kelpa {

// The run did all it was asked to do (nothing to do included), or printed its help or version.
inline constexpr int kExitOk = 0;
// The configuration file could not be read, or the run printed an error line: a configured
// directory missing or unreadable, a file that could not be deleted, a report log or a
// configuration file that could not be written.
inline constexpr int kExitFailed = 1;
// The command line was wrong: an unknown option, or -f without its directory.
inline constexpr int kExitUsage = 2;

}  // namespace kelpa
