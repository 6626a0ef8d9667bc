// AutoHatch: hatches the files that the AUTOHATCH blocks name, block by block, in portions of
// at most FILESLIMIT files or SIZELIMIT bytes (the file that crosses a limit is still hatched)
// a day. Each block's hatch list, in its area's directory, remembers what was hatched and
// whether the day's portion is used up; once a run finds nothing new, the block's completion
// marker is written and the block is skipped from then on.
#pragma once

namespace quvix {

struct Context;

// The AUTOHATCH command. Ends in HOMEDIR.
void AutoHatch(Context& ctx);

}  // namespace quvix
