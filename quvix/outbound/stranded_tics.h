// The forwarded TICs that a killed run left in the BinkleyTerm-style outbound without a flow
// line: a run killed between placing a TIC and appending its flow line leaves one that no
// mailer ever sends or deletes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quvix/run/context.h"

namespace quvix {

// What the flow files of the outbound named when RemoveStrandedTics read them.
struct FlowNames {
  bool complete = false;                          // every flow file of the outbound was read
  std::set<std::pair<uint64_t, uint64_t>> files;  // the files named by path: device, inode
  std::vector<std::string> names;                 // the names of relative lines

  // Whether a flow line named the file at path. False when not every flow file was read.
  bool Names(Disk& disk, const std::string& path) const;
};

// Removes, with a '!' line each, the TICs of this program (named QX??????.TIC) in the
// outbound's TIC directories - the node directories of BINKOUTBOUNDDIR with its zone and point
// directories, BINKTICOUTBOUNDDIR and PASSTHROUGHOUTBOUNDDIR - that no flow file of the
// outbound names. A flow line names a file by its path (the same file, by device and inode,
// whatever path leads to it) or, when relative, by its name. When a flow file cannot be read
// nothing is removed. Run only while this program holds the busy flag (no other run of it
// places TICs meanwhile). Returns what the flow files name (not complete when there is no
// outbound or a flow file cannot be read).
FlowNames RemoveStrandedTics(Context& ctx);

}  // namespace quvix
