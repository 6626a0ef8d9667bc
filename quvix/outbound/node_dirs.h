// The directories of the BinkleyTerm-style outbound that hold the nodes' flow files: made for
// a node on its first use, and walked.
#pragma once

#include <string>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/foundation/address.h"
#include "quvix/platform/disk.h"

namespace quvix {

// The outbound path of a node or point without extension (BsoBasePath), creating the zone and
// point directories on the way (MyMkDir). bink_outbound_dir ends in "/".
std::string BsoBaseName(Disk& disk, Log& log, const std::string& bink_outbound_dir,
                        int32_t main_zone, const FidoAddress& address);

// The outbound directory bink_outbound_dir (ending in "/") when it is one, then the zone
// directories beside it (its name + "." + hexadecimal digits, in listing order), each followed
// by its point directories (*.pnt); every entry ends in "/". The outbound comes first: it sorts
// before every zone directory named after it.
std::vector<std::string> OutboundNodeDirs(Disk& disk, const std::string& bink_outbound_dir);

}  // namespace quvix
