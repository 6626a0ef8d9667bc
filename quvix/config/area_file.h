// Reading the area file "areas.ctl" into ctx.config.areas, and the rooms its values must fit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quvix/base/log.h"
#include "quvix/config/config.h"

namespace quvix {

// Appends the FILEAREA blocks of the file to the area table. An area without AKA keeps an
// empty Aka and its Path stays as written (with "/" appended, not yet created) until
// ApplyMainToTables (quvix/config/load.h) gives it ADDRESS and the DIRCASE conversion.
// Errors are fatal under `name`.
void ReadAreaFile(ConfigIo& ctx, const std::string& name);

// The values of an area block, each under its keyword ("FILEAREA" for the tag).
enum class AreaField { kTag, kAka, kDescription, kPath, kGroup, kReadOnly, kLink };
std::string_view AreaFieldKeyword(AreaField field);

// A value longer than the room the area file gives it.
struct AreaValueFault {
  AreaField field;
  size_t room;
};

// The first value of `area` (as the area file reads it: Path with its final "/") that does not
// fit its room, or nullopt when all fit. The reader refuses such a value, so an area that has
// one must never be written to the file.
std::optional<AreaValueFault> FindAreaValueFault(const AreaRecord& area);

}  // namespace quvix
