// One file area (file echo) of the area file "areas.ctl". An area is referred to by its index
// in Config::areas.
#pragma once

#include <string>
#include <vector>

#include "quvix/config/setting.h"

namespace quvix {

inline constexpr const char* kDefaultAreaDescription = "no description for this area";

struct AreaRecord {
  std::string Tag;       // as written
  std::string Aka;       // after start-up: the area's AKA or the main ADDRESS
  OptionalSetting Path;  // directory ending in "/"; not set for a passthrough area
  std::string Group;
  std::vector<std::string> ReadOnly;  // links whose files for the area are refused
  std::string Description = kDefaultAreaDescription;
  std::vector<std::string> Link;  // subscribers (at most kMaxAreaLinks)
  int ReadSecurity = 0;
  int WriteSecurity = 0;
  bool Passthrough = false;  // no Path: files only pass through
  // A received TIC's Replaces line removes the files of the area's directory that its mask
  // matches (never in a passthrough area).
  bool Replace = false;
  // Where the area's FILEAREA block begins, for messages; empty and 0 for an area a link
  // created during this run.
  std::string BlockFile;
  int BlockLine = 0;
};

}  // namespace quvix
