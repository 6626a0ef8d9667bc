/*
 * Carries a CRC-32 on over a block of memory, through ISA-L when the build has it and zlib
 * otherwise; feeding each result into the next call covers data that comes in pieces.
 */
#include "quvix/foundation/crc32.h"

#include <zlib.h>

#include <algorithm>

#if QUVIX_HAVE_ISAL
#include <isa-l/crc.h>
#endif

namespace quvix {

uint32_t Crc32UpdateZlib(uint32_t crc, const void* data, size_t size) {
  const Bytef* p = static_cast<const Bytef*>(data);
  uLong c = crc;
  // zlib takes at most a uInt of bytes at once.
  while (size > 0) {
    const size_t n = std::min<size_t>(size, 1u << 30);
    c = crc32(c, p, static_cast<uInt>(n));
    p += n;
    size -= n;
  }
  // uLong may be 64 bits wide; the CRC fills its low 32.
  return static_cast<uint32_t>(c);
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
#if QUVIX_HAVE_ISAL
  return crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), size);
#else
  return Crc32UpdateZlib(crc, data, size);
#endif
}

bool Crc32UsesIsal() { return QUVIX_HAVE_ISAL != 0; }

}  // namespace quvix
