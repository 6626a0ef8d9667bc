// The services of the operating system, bundled so that they travel as one value.
#pragma once

#include <string>

#include "quvix/platform/clock.h"
#include "quvix/platform/console.h"
#include "quvix/platform/disk.h"

namespace quvix {

struct Platform {
  Disk& disk;
  Clock& clock;
  Console& console;
};

// The real implementations, backed by POSIX. PosixDisk is a real disk without quick lookups
// (posix_disk.h); it may be called from two threads at once (and an OutputFile written on
// another thread than the one that opened it).
Disk& PosixDisk();
Clock& SystemClock();
Console& StdoutConsole();

// The program's own directory (ending in "/"): the directory part of argv0 when it has one
// (links not resolved), otherwise the directory of /proc/self/exe.
std::string ProgramDirectory(const std::string& argv0);

// The process's working directory, ending in "/"; "" when the system cannot tell it.
std::string WorkingDirectory();
// Makes dir the process's working directory. For start-up only: once a command runs, nothing
// changes directory (every path it uses is absolute).
Status ChangeWorkingDirectory(const std::string& dir);

// The value of an environment variable; empty when it is not set.
std::string EnvironmentValue(const std::string& name);

// The name of the program file that the HOMEDIR check looks for.
inline constexpr char kProgramFile[] = "quvix";

}  // namespace quvix
