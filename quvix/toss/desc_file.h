// The description file of a file area (DESCFILE in each area directory): one entry per filed
// file, its name, an optional download counter and its description lines, appended as CR LF
// text. Layout by DLC, DLCCHARS, DLCDIGITS, LONGDESCPOS, LONGDESCSTRING, SHORTNAMECASE and
// LONGNAMECASE.
#pragma once

#include <string>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/main_settings.h"
#include "quvix/platform/disk.h"

namespace quvix {

// A DOS short name: at most 8.3 characters of letters, digits and "!@#$%^&()~`'-_{}.", at
// most one dot, and not a mix of upper- and lower-case letters. The empty name is short.
bool IsShortFileName(const std::string& name);

// Appends the entry for file to the description file at path (created when missing): the
// name in a field of 12, the counter, " " + line 0, then each further line at LONGDESCPOS
// after LONGDESCSTRING. With no lines the entry is the name (and counter) and a line end.
// An error when the file cannot be opened or written.
Status WriteDescFile(Disk& disk, Log& log, const MainSettings& settings, const std::string& path,
                     const std::string& file, const std::vector<std::string>& lines);

// Takes the entries of files (names compared ignoring case) out of the description file at
// path: a line that begins with one of the names followed by a blank or the line's end, and
// the continuation lines after it (they begin with a blank or a tab, or, with LONGDESCPOS 1 or
// less, with a LONGDESCSTRING that is not empty). Every other byte stays as it was. The file
// is streamed into a hidden copy beside it that takes its permission bits and is renamed over
// it, so a reader sees the old file or the new one; a file that holds none of the entries is
// left untouched. A missing file is success; *removed (when given) counts the entries taken.
Status RemoveDescEntries(Disk& disk, const MainSettings& settings, const std::string& path,
                         const std::vector<std::string>& files, int* removed = nullptr);

}  // namespace quvix
