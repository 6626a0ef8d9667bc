#include "quvix/foundation/crc.h"

#include <zlib.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace quvix {
namespace {

constexpr size_t kCrcBlock = 32767;

}  // namespace

uint32_t FileCrc32(Disk& disk, const std::string& path) {
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  if (!in) return 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<char> buf(kCrcBlock);
  for (;;) {
    long got = in->Read(buf.data(), buf.size());
    if (got <= 0) break;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(got));
  }
  return static_cast<uint32_t>(crc);
}

Status FileSizeAndCrc32(Disk& disk, const std::string& path, uint64_t* size, uint32_t* crc) {
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  if (!in) return Status::Error("can't open " + path, ENOENT);
  uLong sum = crc32(0L, Z_NULL, 0);
  uint64_t bytes = 0;
  std::vector<char> buf(kCrcBlock);
  for (;;) {
    long got = in->Read(buf.data(), buf.size());
    if (got == 0) break;
    if (got < 0) return Status::Error("can't read " + path, EIO);
    sum = crc32(sum, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(got));
    bytes += static_cast<uint64_t>(got);
  }
  *size = bytes;
  *crc = static_cast<uint32_t>(sum);
  return Status::Ok();
}

}  // namespace quvix
