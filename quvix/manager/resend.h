// Files of an area sent once more to the requesting link: "%RESEND <file> <area>" sends one file,
// "%RESCAN <area> [<count>]" the newest <count> files (by modification time, ties by name;
// kDefaultRescanCount when no count is given). Only a link that receives the area and reaches
// its read security may ask, only regular files that lie in the area's own directory under a
// plain name are ever sent, and one request has at most RESCANLIMIT files sent.
//
// Each line is answered with a netmail of its own: the files queued, or why none were. The
// files are only noted in the run (ManagerRun::resends); SendResends sends them, each with a
// fresh TIC through the link's own outbound and through the delivery queue, once the run has
// saved its tables.
#pragma once

#include <string>

#include "quvix/manager/manager_run.h"

namespace quvix {

struct Context;

inline constexpr int kDefaultRescanCount = 10;

// True when a name may be a file of an area: not empty, no "/", no control character, not
// hidden (a leading "."), not longer than a TIC's File, and not the description file
// (desc_file, ignoring case; "" for none).
bool IsAreaFileName(const std::string& name, const std::string& desc_file);

// %RESEND: the file named by file_word (found ignoring case) of the area area_word.
void ResendAnswer(Context& ctx, ManagerRun& run, const std::string& file_word,
                  const std::string& area_word);

// %RESCAN: the newest count_word files (a positive decimal number) of the area area_word.
void RescanAnswer(Context& ctx, ManagerRun& run, const std::string& area_word,
                  const std::string& count_word);

// Sends the files the run noted, in order, and forgets them; called once the tables are saved.
// Each is queued (hatched, so that a link that pauses meanwhile still gets it) before it is
// handed to the link, and one that could not be handed stays queued for the next run. Logs 'A'
// for every file sent.
void SendResends(Context& ctx, ManagerRun& run);

}  // namespace quvix
