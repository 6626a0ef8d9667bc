// Creating a file area on the spot when a TIC names an area that is not configured and the
// sending link may create areas: a description from the FECHOLIST files, a FileArea block
// appended to "areas.ctl", a new record in the area table, its directory and its entry in the
// new-echo report. The files and directories it names relatively are taken from home (HOMEDIR,
// absolute, ending in "/").
#pragma once

#include <optional>
#include <string>

namespace quvix {

struct AnnounceRun;
struct Context;
struct LinkRecord;
struct TicRecord;

// The description of tag from the FECHOLIST files: the rest of the first line (not empty, not
// beginning with ";") that contains tag (case-sensitive), after the tag's first occurrence,
// leading blanks removed and "_" turned into blanks. nullopt when no file has such a line.
std::optional<std::string> LookUpAreaDescription(Context& ctx, const std::string& home,
                                                 const std::string& tag);

// Why an area for tag cannot be created from a TIC of link, or "" when it can: a tag that is
// not a plain name (it forms a directory), values that would not fit the area file's rooms (so
// the next start would refuse it), or a full area table.
std::string AutoCreateRefusal(const Context& ctx, const std::string& tag, const LinkRecord& link);

// Creates the area tic->area for link (AutoCreateRefusal must have given ""). tic->area_desc
// becomes the looked-up description. Besides the sender, the links whose forwarded requests
// wait for the tag (quvix/run/waiting_requests.h) are subscribed, in the block and the table.
// Returns the index of the new area, which is the last of the table.
size_t AutoCreateArea(Context& ctx, const std::string& home, AnnounceRun& run, TicRecord* tic,
                      const LinkRecord& link);

}  // namespace quvix
