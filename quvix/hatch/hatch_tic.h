// The TIC of a hatched file: written fresh for each destination link, with this system's area
// address as sender and origin, exactly one Desc line and no copied Path or SeenBy lines.
#pragma once

#include <cstdint>
#include <string>

namespace quvix {

class Log;

// What a hatch TIC says; one value per file, completed per destination.
struct HatchTic {
  std::string aka;               // the area's Aka: From, Origin, Path and the first Seenby
  std::string to;                // the destination as written in the area's Link list
  std::string area;              // the area tag as given to the hatch
  std::string file;              // FreeFile of the hatched name
  std::string password;          // the destination link's Password
  uint64_t size = 0;             // the file's size in bytes
  uint32_t crc = 0;              // its CRC-32
  std::string area_description;  // the area's Description
  std::string desc;              // the description given to the hatch (one line)
  int utc = 0;                   // the UTC setting, in whole hours
};

// The hatch TIC's text, every line ending with CR LF: Created by, From, Origin, To, Area,
// File, Pw, Size (decimal), Crc (lower-case hex, no leading zeros), AreaDesc, Desc, our Path
// line (now, written as date) and "Seenby" for the area's Aka and the destination. Pure.
std::string FormatHatchTic(const HatchTic& tic, int64_t now, const std::string& date);

// The name without its directory: everything up to the last "/" removed. Logs 'K'
// " (FreeFile)".
std::string FreeFile(Log& log, const std::string& name);

// A description as one TIC line can carry it: ended at its first CR, LF or Ctrl-Z (a reader
// of the TIC would take the rest for further lines, or for the end of the file) and cut at
// the room of the TIC's Desc field.
std::string HatchDescription(const std::string& text);

}  // namespace quvix
