// The packet writer and the packet reader over any report lines, on a disk held in memory. The
// input's first two bytes give PKTSIZE, the third how many echo tags the announcement has (one
// to three), the rest are the report lines, each ending at an LF. The packet read back is one
// complete file under its final name, with the header the writer makes, a terminator and nothing
// after it; each echo tag gets one or more messages in order, addressed as the announcement says,
// whose texts hold the lines in order and whole (cut at a zero byte, which a text cannot hold),
// a message being continued only once it holds more than PKTSIZE bytes of lines. The reader
// also reads any bytes as a packet without reading past them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/blocks.h"
#include "quvix/foundation/text.h"
#include "quvix/mail/packet.h"
#include "quvix/run/context.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"
#include "tests/support/fakes.h"
#include "tests/support/packet_parse.h"

namespace {

using quvix::testing::PackedMessage;
using quvix::testing::ParsedPacket;

constexpr char kPktDir[] = "/station/pkt/";
constexpr char kContinued[] = " --- continued in next message ---\r";

quvix::AnnounceRecord Announcement(int pkt_size, size_t tags) {
  quvix::AnnounceRecord a;
  a.Kind = quvix::AnnounceKind::kPkt;
  a.FROMADDRESS = {2, 5020, 1, 0};
  a.TOADDRESS = {2, 5020, 2, 0};
  a.FROMNAME = "Quvix Tic";
  a.TONAME = "All";
  a.SUBJ = "New files";
  a.ORIGIN = "Demo station";
  a.PKTPATH = kPktDir;
  a.PKTPASSWORD = "secret";
  a.PKTSIZE = pkt_size;
  const char* names[] = {"files.new", "DEMO.FILES", "local"};
  for (size_t i = 0; i < tags; ++i) a.PKTAREA.push_back(names[i]);
  return a;
}

// The report lines a message carries: what follows its PID kludge, up to the tear line.
std::string Body(const PackedMessage& m, bool continued) {
  const size_t pid = m.text.find("\r\x01PID: ");
  FUZZ_CHECK(pid != std::string::npos);
  const size_t start = m.text.find('\r', pid + 1);
  const size_t tear = m.text.rfind("\r\r--- ");
  FUZZ_CHECK(start != std::string::npos && tear != std::string::npos && tear >= start + 1);
  std::string body = m.text.substr(start + 1, tear - start - 1);
  if (continued) {
    const std::string_view tail(kContinued);
    FUZZ_CHECK(body.size() >= tail.size() &&
               body.compare(body.size() - tail.size(), tail.size(), tail.data(), tail.size()) == 0);
    body.resize(body.size() - tail.size());
  }
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)quvix::testing::ParsePacket(bytes);
  if (size < 3) return 0;
  const int pkt_size = data[0] | (data[1] << 8);
  const size_t tags = 1 + data[2] % 3;
  const std::vector<std::string> lines =
      quvix::fuzzing::RawLines(std::string_view(bytes).substr(3));

  quvix::fuzzing::MemoryDisk disk;
  (void)disk.MakeDir(kPktDir);
  quvix::testing::FakeClock clock(1800000000);
  quvix::testing::CapturingConsole console;
  quvix::Platform platform{disk, clock, console};
  quvix::Log log(platform);
  quvix::Config config;
  quvix::Context ctx(platform, log, config);
  const quvix::AnnounceRecord ann = Announcement(pkt_size, tags);
  uint32_t serial = 0x100;
  const std::string path = quvix::PostLinesToPacket(ctx, ann, serial, lines);

  FUZZ_CHECK(disk.Paths() == std::vector<std::string>{path});
  FUZZ_CHECK(path.size() == sizeof kPktDir - 1 + 12 && path.substr(path.size() - 4) == ".pkt");
  const ParsedPacket pkt = quvix::testing::ParsePacket(*disk.Content(path));
  FUZZ_CHECK(pkt.header == quvix::PacketHeader(ann, clock.Local(clock.Now())));
  FUZZ_CHECK(pkt.terminated);

  std::string sent;
  for (const std::string& line : lines) sent += line.substr(0, line.find('\0'));
  size_t at = 0;
  for (size_t tag = 0; tag < tags; ++tag) {
    const std::string area = "AREA:" + quvix::ToUpperAscii(ann.PKTAREA[tag]) + "\r";
    std::string carried;
    for (bool last = false; !last; ++at) {
      FUZZ_CHECK(at < pkt.messages.size());
      const PackedMessage& m = pkt.messages[at];
      FUZZ_CHECK(m.orig_node == 1 && m.dest_node == 2 && m.orig_net == 5020 && m.dest_net == 5020);
      FUZZ_CHECK(m.to == ann.TONAME && m.from == ann.FROMNAME && m.subject == ann.SUBJ);
      FUZZ_CHECK(m.text.compare(0, area.size(), area) == 0);
      last = at + 1 == pkt.messages.size() ||
             pkt.messages[at + 1].text.compare(0, area.size(), area) != 0;
      const std::string body = Body(m, !last);
      if (!last) FUZZ_CHECK(body.size() > static_cast<size_t>(std::max(pkt_size, 0)));
      carried += body;
    }
    FUZZ_CHECK(carried == sent);
  }
  FUZZ_CHECK(at == pkt.messages.size());
  return 0;
}
