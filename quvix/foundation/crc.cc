#include "quvix/foundation/crc.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#if QUVIX_HAVE_ISAL
#include <isa-l/crc.h>
#endif

namespace quvix {
namespace {

// Blocks of 512 KiB: a big file costs a few calls per megabyte, and the block just read is
// still in the core's cache when the CRC runs over it (faster than 1 MiB or 128 KiB here).
constexpr size_t kCrcBlock = 512 << 10;

// Not cleared first: a small file would pay for clearing the whole block.
std::unique_ptr<char[]> CrcBlock() { return std::make_unique_for_overwrite<char[]>(kCrcBlock); }

}  // namespace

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

uint32_t FileCrc32(Disk& disk, const std::string& path) {
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  if (!in) return 0;
  uint32_t crc = 0;
  std::unique_ptr<char[]> buf = CrcBlock();
  for (;;) {
    long got = in->Read(buf.get(), kCrcBlock);
    if (got <= 0) break;
    crc = Crc32Update(crc, buf.get(), static_cast<size_t>(got));
  }
  return crc;
}

namespace {

// Reads the open file to its end into crc and size, keeping its first and last bytes where
// head and tail are given. False when a read failed.
bool ReadThrough(InputFile& in, uint32_t* crc, uint64_t* size, std::string* head,
                 std::string* tail) {
  uint32_t sum = 0;
  uint64_t bytes = 0;
  std::unique_ptr<char[]> buf = CrcBlock();
  for (;;) {
    long got = in.Read(buf.get(), kCrcBlock);
    if (got == 0) break;
    if (got < 0) return false;
    const size_t n = static_cast<size_t>(got);
    sum = Crc32Update(sum, buf.get(), n);
    bytes += n;
    if (head != nullptr && head->size() < kDigestHead) {
      head->append(buf.get(), std::min(n, kDigestHead - head->size()));
    }
    if (tail != nullptr) {
      if (n >= kDigestTail) {
        tail->assign(buf.get() + n - kDigestTail, kDigestTail);
      } else {
        tail->append(buf.get(), n);
        if (tail->size() > kDigestTail) tail->erase(0, tail->size() - kDigestTail);
      }
    }
  }
  *crc = sum;
  *size = bytes;
  return true;
}

}  // namespace

Status ReadFileDigest(Disk& disk, const std::string& path, FileDigest* digest) {
  Status why;
  std::unique_ptr<InputFile> in = disk.OpenRegular(path, &why);
  if (!in) return why;
  FileDigest d;
  if (!in->Info(&d.info)) d.info.is_regular = true;  // OpenRegular opens nothing else
  if (!ReadThrough(*in, &d.crc, &d.info.size, &d.head, &d.tail)) {
    return Status::Error("read (" + path + "): input/output error", EIO);
  }
  *digest = std::move(d);
  return Status::Ok();
}

Status FileSizeAndCrc32(Disk& disk, const std::string& path, uint64_t* size, uint32_t* crc) {
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  if (!in) {
    Status why = disk.ReadError(path);
    return why.ok() ? Status::Error("open (" + path + "): can't be read", EIO) : why;
  }
  if (!ReadThrough(*in, crc, size, nullptr, nullptr)) {
    return Status::Error("read (" + path + "): input/output error", EIO);
  }
  return Status::Ok();
}

}  // namespace quvix
