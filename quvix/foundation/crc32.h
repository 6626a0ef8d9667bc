// The standard CRC-32 (the one of zlib, gzip and the TIC format's Crc line) over bytes in
// memory. Built with Intel's ISA-L (libisal-dev) when it is installed, whose crc32_gzip_refl
// gives the same value several times as fast; zlib's crc32 otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quvix {

// The CRC of data following the CRC of the bytes before it (0 for none).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

// The same through zlib, whichever Crc32Update uses.
uint32_t Crc32UpdateZlib(uint32_t crc, const void* data, size_t size);

// Whether Crc32Update uses ISA-L.
bool Crc32UsesIsal();

}  // namespace quvix
