// The names of the configuration files in the program's directory, in one place. The area and
// link files are also written back: a new text goes under the temporary name first, and the
// old file is kept under the backup name when BACKUPAREAS / BACKUPLINKS ask for it.
#pragma once

namespace quvix {

inline constexpr char kArchiverFileName[] = "COMPRESS.CFG";
inline constexpr char kMainConfigFileName[] = "QUVIX.CTL";

// A table file that the program writes back, with the names it passes through. One that holds
// passwords is never readable by others, in any of its names.
struct TableFileNames {
  const char* file;
  const char* temp;
  const char* backup;
  bool holds_passwords;
};

inline constexpr TableFileNames kAreaFileNames{"areas.ctl", "areas.$$$", "areas.bak", false};
inline constexpr TableFileNames kLinkFileNames{"links.ctl", "links.$$$", "links.bak", true};

}  // namespace quvix
