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
#include "quvix/config/file_names.h"

namespace quvix {

// How a security of 0, which has no effect, is written in an area block: the rewrite of the
// whole file leaves it out, the block of an auto-created area states it.
enum class ZeroSecurity { kLeaveOut, kWrite };

// One FileArea block of the area file, with the empty line that ends it.
std::string FormatAreaBlock(const AreaRecord& area, ZeroSecurity zero_security);

// The file contents, without touching the disk.
std::string FormatAreas(const Config& config);
std::string FormatLinks(const Config& config);

// Whether the file being replaced is kept under its backup name.
enum class OldFile { kDrop, kKeepAsBackup };

// Replace `dir`/`names.file` by `content` through `dir`/`names.temp`, keeping the old file as
// `dir`/`names.backup` when asked. Returns false (after a '!' log line) when the old file was
// left in place.
bool ReplaceConfigFile(ConfigIo& ctx, const std::string& dir, const TableFileNames& names,
                       OldFile old_file, const std::string& content);

// The area file in dir (ending in "/") replaced by the area table, the old one kept as
// backup with BACKUPAREAS.
bool ReplaceAreaFile(ConfigIo& ctx, const std::string& dir);

// The area and link files in home (HOMEDIR as an absolute directory ending in "/") replaced by
// the tables. False when the old file stayed (logged by ReplaceConfigFile).
bool WriteAreas(ConfigIo& ctx, const std::string& home);
bool WriteLinks(ConfigIo& ctx, const std::string& home);

}  // namespace quvix
