// The processes of this host, as the busy flags see them: who we are, which boot of the host
// this is, and whether a process still runs.
#pragma once

#include <string>

namespace quvix {

// This process's id.
int CurrentProcessId();

// The id of the host's current boot (/proc/sys/kernel/random/boot_id), "" where the system
// does not tell it.
std::string BootId();

// True when a process with this id runs on this host (also one we may not signal).
bool ProcessRunning(int pid);

}  // namespace quvix
