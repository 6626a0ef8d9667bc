/*
 * Computes CRC-32 values over memory and over whole files. The memory functions continue from a
 * previous CRC, so data can be fed in pieces. The file functions open the file through Disk, pass
 * it to ReadWith and take the CRC and byte count from the one ReadSum that comes back. They differ
 * in how they open the file and in what they report on failure.
 */
#include "quvix/foundation/crc.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#if QUVIX_HAVE_ISAL
#include <isa-l/crc.h>
#endif

namespace quvix {

// With size 0 no call is made and crc comes back unchanged, even for a null data pointer.
uint32_t Crc32UpdateZlib(uint32_t crc, const void* data, size_t size) {
  const Bytef* p = static_cast<const Bytef*>(data);
  uLong c = crc;
  // zlib takes at most a uInt of bytes at once.
  while (size > 0) {
    // 1 GiB fits a 32-bit uInt; 5 GiB takes five calls, each continuing from the last result.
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

// Used here as an ordinary expression, so the macro must be defined, as 0 when ISA-L is absent.
bool Crc32UsesIsal() { return QUVIX_HAVE_ISAL != 0; }

namespace {

ReadSum ReadWith(FileReader* reader, InputFile& in, bool keep_ends) {
  if (reader != nullptr) return reader->Read(in, keep_ends);
  // This reader, with any threads it started, ends with the call.
  FileReader own;
  return own.Read(in, keep_ends);
}

}  // namespace

uint32_t FileCrc32(Disk& disk, const std::string& path, FileReader* reader) {
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  // An empty file also gives 0, so the result alone can't tell the two apart.
  if (!in) return 0;
  return ReadWith(reader, *in, /*keep_ends=*/false).crc;
}

Status ReadFileDigest(Disk& disk, const std::string& path, FileDigest* digest, FileReader* reader) {
  Status why;
  std::unique_ptr<InputFile> in = disk.OpenRegular(path, &why);
  if (!in) return why;
  FileInfo info;
  if (!in->Info(&info)) info.is_regular = true;  // OpenRegular opens nothing else
  ReadSum read = ReadWith(reader, *in, /*keep_ends=*/true);
  // Returning here leaves *digest as it was.
  if (read.failed) return Status::Error("read (" + path + "): input/output error", EIO);
  *digest = DigestOf(info, std::move(read));
  return Status::Ok();
}

FileDigest DigestOf(const FileInfo& info, ReadSum read) {
  FileDigest d;
  d.info = info;
  // A file that was 100 bytes at the open but gave 120 is recorded as 120.
  d.info.size = read.bytes;
  d.crc = read.crc;
  d.head = std::move(read.head);
  d.tail = std::move(read.tail);
  return d;
}

Status FileSizeAndCrc32(Disk& disk, const std::string& path, uint64_t* size, uint32_t* crc,
                        FileReader* reader) {
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  if (!in) {
    Status why = disk.ReadError(path);
    // ReadError looks at the path after the failed open and may find nothing wrong; passing that
    // on would report success with size and crc unset.
    return why.ok() ? Status::Error("open (" + path + "): can't be read", EIO) : why;
  }
  ReadSum read = ReadWith(reader, *in, /*keep_ends=*/false);
  if (read.failed) return Status::Error("read (" + path + "): input/output error", EIO);
  *size = read.bytes;
  *crc = read.crc;
  return Status::Ok();
}

}  // namespace quvix
