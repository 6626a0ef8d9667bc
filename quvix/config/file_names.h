// The names of the configuration files in the program's directory, in one place. The area and
// link files are also written back: a new text goes under the temporary name first, and the
// old file is kept under the backup name when BACKUPAREAS / BACKUPLINKS ask for it.
#pragma once

#include <string>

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

// The files an AUTOHATCH block keeps in its area's directory (area_path ends in "/"): the hatch
// list and the marker of a collection hatched completely.
inline std::string HatchListName(const std::string& area_path, const std::string& tag) {
  return area_path + tag + ".qvx";
}
inline std::string CompletionMarkerName(const std::string& area_path, const std::string& tag) {
  return area_path + tag + "_complete.qvx";
}

}  // namespace quvix
