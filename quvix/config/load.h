// Loading the configuration at start-up: defaults, then "COMPRESS.CFG", "areas.ctl",
// "links.ctl" and "QUVIX.CTL" from the current directory (the program's own), then the values
// that the area and link files take from the main file, then the whole-configuration checks.
// Every error is fatal (FatalError is thrown).
#pragma once

#include <string>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/config/main_settings.h"

namespace quvix {

// Fills ctx.config.main with the defaults (UTC from LocalUtcOffset, ORIGIN from VersionLong).
void SetDefaults(ConfigIo& ctx);

// The whole configuration, from the current directory: SetDefaults, then the archiver, area,
// link and main files in that order, then ApplyMainToTables and ValidateConfig under the main
// file's name.
void LoadConfiguration(ConfigIo& ctx);

// What identifies the contents of the configuration files as read: size, time and inode.
struct ConfigFileStamp {
  std::string name;
  bool exists = false;
  FileInfo info;
};
using ConfigStamps = std::vector<ConfigFileStamp>;

// The stamps of the four configuration files in the current directory (the program's own).
ConfigStamps StampConfigFiles(ConfigIo& ctx);

// True when a file of stamps was created, removed or changed since.
bool ConfigFilesChanged(ConfigIo& ctx, const ConfigStamps& stamps);

// The values the area and link files take from QUVIX.CTL once it has been read: an area
// without AKA gets ADDRESS, area paths get the DIRCASE conversion (and their directory), a
// link's OldCheckTemplate gets the TEMPLATEDIR prefix.
void ApplyMainToTables(ConfigIo& ctx);

// DIRCASE applied to an area directory: only its own name, the last component, changes case.
// The directories above it are the sysop's and exist as written; on a file system that keeps
// letter case, "/srv/files/new" upper-cased whole would name another directory.
std::string ApplyDirCase(const std::string& path, NameCase mode);

// The checks of settings that no single line can check, in order; the first failure is fatal
// under `name` without line number.
void ValidateConfig(ConfigIo& ctx, const std::string& name);

}  // namespace quvix
