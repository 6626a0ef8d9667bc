// The AUTOHATCH, REPACK and ANNOUNCE blocks of the main configuration file. Each reader is
// called with the block's keyword line; it returns false when the line is not its keyword,
// otherwise it reads the whole block, runs the block's checks and appends the record.
#pragma once

#include <string>

#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/config/reader.h"

namespace quvix {

bool ReadAutohatchBlock(ConfigIo& ctx, ConfigReader& r, const std::string& line);
bool ReadRepackBlock(ConfigIo& ctx, ConfigReader& r, const std::string& line);
bool ReadAnnounceBlock(ConfigIo& ctx, ConfigReader& r, const std::string& line);

}  // namespace quvix
