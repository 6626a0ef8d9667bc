// Reading "COMPRESS.CFG" and finding an archiver for a file or by name.
#pragma once

#include <string>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/archiver_record.h"
#include "quvix/config/config.h"
#include "quvix/foundation/crc.h"

namespace quvix {

// Appends the complete definitions of the file to ctx.config.archivers. Fatal: "OPEN" when the
// file is missing, "COMPRESS" for "no packer(s) specified", and the file's name with the line
// of the END that would exceed kMaxArchivers for "too many archivers, at most 39".
void ReadArchiverFile(ConfigIo& ctx, const std::string& name);

// Index of the first archiver with a signature that the file holds at the archiver's offset;
// -1 when none matches or the file cannot be read.
int FindArchiverForFile(Disk& disk, const std::vector<ArchiverRecord>& archivers,
                        const std::string& path);

// The same from a digest of the file (its size and the bytes at its ends); the file is read
// only when a signature lies beyond the bytes the digest kept.
int FindArchiverForFile(Disk& disk, const std::vector<ArchiverRecord>& archivers,
                        const std::string& path, const FileDigest& digest);

// Index of the first archiver whose Name equals `name` ignoring case; -1 when none.
int FindArchiverByName(const std::vector<ArchiverRecord>& archivers, const std::string& name);

}  // namespace quvix
