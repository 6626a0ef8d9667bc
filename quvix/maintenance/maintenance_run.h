// What the maintenance commands that change the outbound share: the directory their relative
// settings are taken from (AbsoluteDir in foundation/text.h makes them absolute). (Both take the
// program's busy flag at start-up, as every command that changes files does, so no toss moves files
// into the outbound under them.)
#pragma once

#include <string>

#include "quvix/run/context.h"

namespace quvix {

// The directory that relative settings are resolved from: the program's own directory.
std::string BaseDir(Context& ctx);

}  // namespace quvix
