// The forwarded TICs that a killed run left in the BinkleyTerm-style outbound without a flow
// line: a run killed between placing a TIC and appending its flow line leaves one that no
// mailer ever sends or deletes.
#pragma once

#include "quvix/run/context.h"

namespace quvix {

// Removes, with a '!' line each, the TICs of this program (named QX??????.TIC) in the
// outbound's TIC directories - the node directories of BINKOUTBOUNDDIR with its zone and point
// directories, BINKTICOUTBOUNDDIR and PASSTHROUGHOUTBOUNDDIR - that no flow file of the
// outbound names. A flow line names a file by its path (the same file, by device and inode,
// whatever path leads to it) or, when relative, by its name. When a flow file cannot be read
// nothing is removed. Run only while this program holds the busy flag (no other run of it
// places TICs meanwhile).
void RemoveStrandedTics(Context& ctx);

}  // namespace quvix
