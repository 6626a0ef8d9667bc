// Files made under names that nobody holds. A name in a directory that others may write can be
// taken before the program gets to it (a planted symbolic link, a file left by a run that was
// killed); such a name is never opened. Each file is created exclusively, and a taken name
// moves on to the next candidate.
//
// Working names: a file that is put in place by a hard link (the busy flag, a node busy file)
// is first written as "<path>.<pid>", or "<path>.<pid>.<n>" when that is taken. A run killed
// between the two leaves the working name, which the next run removes once the process it
// names is gone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/disk.h"

namespace quvix {

// How many names a fresh create tries before it gives up.
inline constexpr int kFreshNameAttempts = 100;

// Creates a file at the first of candidate(0), candidate(1), ... that no entry holds in any
// letter case. *made: the path created. nullptr with the reason in *error when a create fails
// for another reason than a taken name, or every candidate is taken (EEXIST). mode:
// kExclusive or kExclusivePrivate.
std::unique_ptr<OutputFile> CreateFresh(Disk& disk,
                                        const std::function<std::string(int)>& candidate,
                                        std::string* made, Status* error,
                                        WriteMode mode = WriteMode::kExclusive);

// A temporary file that is renamed over another when complete: what a killed run left at temp
// is removed (unlinking a link leaves its target alone), then temp is created exclusively, or
// temp.1, temp.2, ... when something takes the name again meanwhile.
std::unique_ptr<OutputFile> CreateTemporary(Disk& disk, const std::string& temp, std::string* made,
                                            Status* error, WriteMode mode = WriteMode::kExclusive);

// The working name number attempt of process pid for path.
std::string WorkingName(const std::string& path, int pid, int attempt);

// The process id that name (an entry of path's directory) is a working name of: path's own
// name, '.', the id, and '.' with a number after it or nothing; also "<name>.stale.<pid>" (a
// flag moved aside). 0 when name is none.
int WorkingNameOwner(std::string_view path_name, std::string_view name);

// Removes the working names of path whose process does not run (running(pid) false), except
// those of process self. Returns the paths removed.
std::vector<std::string> RemoveOrphanedWorkingNames(Disk& disk, const std::string& path, int self,
                                                    const std::function<bool(int)>& running);

}  // namespace quvix
