// The stored-message reader over any bytes: ParseMessage never fails, its lines are never
// empty, hold no line end or zero byte and fit the line room, and a file read in small pieces
// gives the same message as the bytes in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quvix/mail/message.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"

namespace {

using quvix::NetmailMessage;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NetmailMessage msg = quvix::ParseMessage(bytes);
  FUZZ_CHECK(msg.from.size() <= quvix::kMsgNameChars && msg.to.size() <= quvix::kMsgNameChars);
  FUZZ_CHECK(msg.subject.size() <= quvix::kMsgSubjectChars);
  if (size < quvix::kMsgHeaderBytes) FUZZ_CHECK(msg.lines.empty());
  for (const std::string& line : msg.lines) {
    FUZZ_CHECK(!line.empty() && line.size() <= quvix::kMsgReadLineChars);
    FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
  }

  quvix::fuzzing::MemoryDisk disk;
  disk.AddFile("1.msg", std::string(bytes));
  disk.read_limit = quvix::fuzzing::ReadPieceFor(size);
  FUZZ_CHECK(quvix::ReadMessage(disk, "1.msg") == msg);
  return 0;
}
