// A received TIC's Replaces line: the mask of older files of the area that the new file
// replaces. An area acts on it only with Replace Yes, and never when it is a passthrough area.
#pragma once

#include <string>

#include "quvix/config/area_record.h"
#include "quvix/run/context.h"
#include "quvix/tic/tic_record.h"

namespace quvix {

// Removes the files of the area's directory (area_dir, absolute, ending in "/"; shown_dir is
// how the log names it) that the TIC's Replaces mask matches, ignoring case, after the TIC's
// file has been filed there. Only regular files go: never the filed file itself (by name or
// as another name of it), the description file, an AUTOHATCH hatch list or completion marker
// of the area, a hidden file, a directory or a symbolic link.
// Each removal is an 'F' line; the entries of the removed files leave the description file.
// A mask with a path or ".." removes nothing ('!'), and neither does one that matches more
// files than REPLACELIMIT ('!').
void RemoveReplacedFiles(Context& ctx, const AreaRecord& area, const std::string& area_dir,
                         const std::string& shown_dir, const TicRecord& tic);

}  // namespace quvix
