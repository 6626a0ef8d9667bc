// The CRC-32 of a file (zlib's crc32, the standard polynomial), read in blocks. The toss
// checks received files with it and the hatch writes it into the TICs of local files.
#pragma once

#include <cstdint>
#include <string>

#include "quvix/platform/disk.h"
#include "quvix/platform/status.h"

namespace quvix {

// The CRC-32 of a whole file; 0 when the file cannot be opened. A read error ends the file
// there.
uint32_t FileCrc32(Disk& disk, const std::string& path);

// The size in bytes and the CRC-32 of a file, from one reading of it: both describe the same
// bytes. An error when the file cannot be opened or a read fails (then nothing is set).
Status FileSizeAndCrc32(Disk& disk, const std::string& path, uint64_t* size, uint32_t* crc);

}  // namespace quvix
