// Reading the area file "areas.ctl" into ctx.config.areas.
#pragma once

#include <string>

#include "quvix/base/log.h"
#include "quvix/config/config.h"

namespace quvix {

// Appends the FILEAREA blocks of the file to the area table. An area without AKA keeps
// "NULL" and its Path stays as written (with "/" appended, not yet created) until
// ApplyMainToTables (quvix/config/load.h) gives it ADDRESS and the DIRCASE conversion.
// Errors are fatal under `name`.
void ReadAreaFile(ConfigIo& ctx, const std::string& name);

}  // namespace quvix
