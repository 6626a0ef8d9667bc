// The CRC-32 (zlib's crc32, the standard polynomial) of bytes in memory and of files, read in
// large blocks by a FileReader. The toss checks received files with it and the hatch writes it
// into the TICs of local files. Built
// with Intel's ISA-L (libisal-dev) when it is installed, whose crc32_gzip_refl gives the same value
// several times as fast; zlib's crc32 otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "quvix/foundation/file_reader.h"
#include "quvix/platform/disk.h"
#include "quvix/platform/status.h"

namespace quvix {

// The CRC of data following the CRC of the bytes before it (0 for none).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

// The same through zlib, whichever Crc32Update uses.
uint32_t Crc32UpdateZlib(uint32_t crc, const void* data, size_t size);

// Whether Crc32Update uses ISA-L.
bool Crc32UsesIsal();

// The functions that read a file take the run's reader, whose threads and blocks serve every
// file; without one they read through a reader of their own.

// The CRC-32 of a whole file; 0 when the file cannot be opened. A read error ends the file
// there.
uint32_t FileCrc32(Disk& disk, const std::string& path, FileReader* reader = nullptr);

// The size in bytes and the CRC-32 of a file, from one reading of it: both describe the same
// bytes. An error when the file cannot be opened or a read fails (then nothing is set).
Status FileSizeAndCrc32(Disk& disk, const std::string& path, uint64_t* size, uint32_t* crc,
                        FileReader* reader = nullptr);

// What one reading of a file gives: its CRC-32 and the bytes at its two ends (up to
// kDigestHead and kDigestTail of them), which a later look for a signature takes instead of
// reading the file again, and the file as it was opened. info.size is the count of bytes read,
// so the size and the CRC always describe the same bytes.
struct FileDigest {
  FileInfo info;
  uint32_t crc = 0;
  std::string head;
  std::string tail;
};
inline constexpr size_t kDigestHead = ReadSum::kHeadKept;
inline constexpr size_t kDigestTail = ReadSum::kTailKept;

// The digest of what reading the file info describes (as it was opened) gave.
FileDigest DigestOf(const FileInfo& info, ReadSum read);

// Reads a regular file once for its digest, never through a symbolic link (Disk::OpenRegular).
// An error, with the path and the reason, when it cannot be opened or a read fails.
Status ReadFileDigest(Disk& disk, const std::string& path, FileDigest* digest,
                      FileReader* reader = nullptr);

}  // namespace quvix
