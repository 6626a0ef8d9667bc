// Reading the link file "links.ctl" into ctx.config.links.
#pragma once

#include <string>

#include "quvix/base/log.h"
#include "quvix/config/config.h"

namespace quvix {

// Appends the LINK blocks of the file to the link table. OldCheckTemplate holds the name as
// written until ApplyMainToTables (quvix/config/load.h) puts TEMPLATEDIR before it. Errors
// are fatal under `name`.
void ReadLinkFile(ConfigIo& ctx, const std::string& name);

}  // namespace quvix
