// Reading the main configuration file "QUVIX.CTL": its single-line settings into
// ctx.config.main, its AUTOHATCH, REPACK and ANNOUNCE blocks into their tables, and its
// Limitation lines applied to the links already loaded. #INCLUDE reads further files at that
// point with the same rules.
#pragma once

#include <string>

#include "quvix/base/log.h"
#include "quvix/config/config.h"

namespace quvix {

// Errors are fatal under `name` (or an included file's name as written in its #INCLUDE line).
void ReadMainConfig(ConfigIo& ctx, const std::string& name);

}  // namespace quvix
