// What the maintenance commands that change the outbound share: their directory settings as
// absolute paths. (Both take the program's busy flag at start-up, as every command that changes
// files does, so no toss moves files into the outbound under them.)
#pragma once

#include <string>

#include "quvix/run/context.h"

namespace quvix {

// The directory that relative settings are resolved from: the program's own directory (the
// working directory at start-up).
std::string BaseDir(Context& ctx);

// dir with a trailing "/", put after base when it is relative.
std::string AbsoluteDir(const std::string& base, std::string dir);

}  // namespace quvix
