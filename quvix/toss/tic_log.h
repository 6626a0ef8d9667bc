// The block of log lines (mark 'T') that shows one TIC as it is taken up: sender, recipient,
// origin, file, size and area, between two empty lines.
#pragma once

#include <string>

#include "quvix/base/log.h"
#include "quvix/tic/tic_record.h"

namespace quvix {

// tic_name as listed; it is shown in upper case.
void LogTicBlock(Log& log, const std::string& tic_name, const TicRecord& tic);

}  // namespace quvix
