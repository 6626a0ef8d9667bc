// The address parsers over any text: the syntax test and the strict parse agree on what is an
// address; the text form of any parsed address is itself valid and parses back to the same
// address (strictly, to its low 16 bits).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quvix/base/log.h"
#include "quvix/foundation/address.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"
#include "tests/support/fakes.h"

namespace {

int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quvix::fuzzing::MemoryDisk disk;
  static quvix::testing::FakeClock clock;
  static quvix::testing::CapturingConsole console;
  static quvix::Platform platform{disk, clock, console};
  static quvix::Log log(platform);
  std::string_view text(reinterpret_cast<const char*>(data), size);

  int16_t zone = 0, net = 0, node = 0, point = 0;
  bool strict = quvix::StrToAddr(log, text, &zone, &net, &node, &point);
  FUZZ_CHECK(strict == quvix::IsValidAddress(text));

  quvix::FidoAddress a = quvix::ParseAddress(text);
  std::string form = quvix::AddressToText(a);
  FUZZ_CHECK(quvix::IsValidAddress(form));
  FUZZ_CHECK(quvix::ParseAddress(form) == a || a.zone < 0 || a.net < 0 || a.node < 0 ||
             a.point < 0);
  FUZZ_CHECK(quvix::StrToAddr(log, form, &zone, &net, &node, &point));
  FUZZ_CHECK(zone == Low16(a.zone) && net == Low16(a.net) && node == Low16(a.node) &&
             point == Low16(a.point));
  return 0;
}
