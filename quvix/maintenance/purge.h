// PURGE: deletes the data files that the outbound shares between links once no waiting TIC
// names them any more: the passthrough outbound (PASSTHROUGHOUTBOUNDDIR, TICs and files
// together) and the file directory of BinkStyle New (BINKFILEOUTBOUNDDIR, whose TICs wait in
// BINKTICOUTBOUNDDIR).
//
// A file is kept while a TIC of its directory names it (ignoring case), while a flow file of
// the BSO outbound still queues it, while a delivery the toss has still to make (its delivery
// queue in HOMEDIR) takes its copy from it, when it is hidden (the staging copy of a move or copy
// in progress), or when it is no plain file. A directory that is not configured or cannot be
// entered skips its purge with a '!' line; nothing is ever listed or deleted elsewhere.
#pragma once

#include <string>
#include <vector>

#include "quvix/run/context.h"

namespace quvix {

// The room of one name of the chain of TIC file names.
inline constexpr size_t kChainNameChars = 255;

// The command: PurgePassthrough, then PurgeSent. Start-up holds the busy flag meanwhile, so no
// toss moves a file into these directories and writes its TIC under the purge.
void Purge(Context& ctx);

void PurgePassthrough(Context& ctx);
void PurgeSent(Context& ctx);

}  // namespace quvix
