// A local file sent to links with a fresh TIC of this system for each: a hatched file, or a
// file of an area sent once more to one link. The file stays where it lies; with BinkStyle Old
// the flow file names it there, by its absolute path.
#pragma once

#include <cstdint>
#include <string>

#include "quvix/config/area_record.h"
#include "quvix/outbound/outbound.h"
#include "quvix/run/context.h"

namespace quvix {

struct LocalFile {
  std::string name;         // the TIC's File: the file's name without its directory
  std::string path;         // absolute: where it lies
  std::string area_tag;     // the TIC's Area, as the caller was given it
  std::string description;  // the TIC's one Desc line (HatchDescription)
  std::string replaces;     // the TIC's Replaces mask; empty: no Replaces line
  uint64_t size = 0;        // its size in bytes and its CRC-32, from one reading
  uint32_t crc = 0;
};

// The file as the writers hand it on: each destination gets FormatHatchTic with the area's
// Aka and Description, written in scratch_dir (absolute, ending in "/") first when it goes
// into a box. ctx must outlive the value.
ForwardedFile ForwardedLocalFile(Context& ctx, const AreaRecord& area, const LocalFile& file,
                                 std::string scratch_dir);

// Sends a local file of area to one link with a fresh TIC. The data file is placed before the
// TIC, and the TIC taken back when the file could not be placed. False (logged with '!') when
// the link did not get it.
bool SendLocalFile(Context& ctx, TicNamer& namer, const AreaRecord& area, const LocalFile& file,
                   const Destination& dest, const std::string& scratch_dir);

}  // namespace quvix
