// Writing the link and area tables back to "links.ctl" and "areas.ctl" in the fixed layout
// (CR LF lines). The new file is written completely and synced under a temporary name, the old
// one kept as ".bak" when BACKUPLINKS/BACKUPAREAS is on, and the temporary file renamed over
// the final name, so there is never a moment without the file. The new file keeps the
// permission bits of the one it replaces. A failure leaves the old file untouched and is
// logged with mark '!'.
#pragma once

#include <string>

#include "quvix/base/log.h"
#include "quvix/config/config.h"

namespace quvix {

// The file contents, without touching the disk.
std::string FormatAreas(const Config& config);
std::string FormatLinks(const Config& config);

// Replace `dir`/`name` ("areas.ctl") by `content` through `dir`/`temp` ("areas.$$$"), keeping
// `dir`/`backup` ("areas.bak") when `keep_backup`. Returns false (after a '!' log line) when
// the old file was left in place.
bool ReplaceConfigFile(ConfigIo& ctx, const std::string& dir, const std::string& name,
                       const std::string& temp, const std::string& backup, bool keep_backup,
                       const std::string& content);

// Both change to HOMEDIR, write, and leave the working directory at NETMAILIN. False when
// the old file stayed (logged by ReplaceConfigFile).
bool WriteAreas(ConfigIo& ctx);
bool WriteLinks(ConfigIo& ctx);

}  // namespace quvix
