// The reader of the waiting requests over any text, on a station held in memory. The requests
// read the same in small pieces as in one; each entry has a tag, a requester and an uplink, none
// empty or holding a blank, and a time not before the epoch. Written back, the file reads as the
// same entries in the same order, unchanged; the entries left after the expired ones are dropped
// read back the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/platform/clock.h"
#include "quvix/run/waiting_requests.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"
#include "tests/support/fakes.h"

namespace {

using quvix::WaitingRequest;
using quvix::WaitingRequests;

constexpr char kHome[] = "/station/";
constexpr int64_t kNow = 1800000000;

bool SameEntries(const std::vector<WaitingRequest>& a, const std::vector<WaitingRequest>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].tag != b[i].tag || a[i].requester != b[i].requester || a[i].uplink != b[i].uplink ||
        a[i].since != b[i].since)
      return false;
  }
  return true;
}

bool IsWord(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quvix::fuzzing::MemoryDisk disk(kHome);
  disk.AddFile(quvix::kWaitingRequestsFile, text);
  quvix::testing::FakeClock clock(kNow);
  quvix::testing::CapturingConsole console;
  quvix::Platform platform{disk, clock, console};
  quvix::Log log(platform);
  quvix::Config config;
  quvix::ConfigIo io(disk, clock, log, config);

  const WaitingRequests whole = quvix::ReadWaitingRequests(io, kHome);
  disk.read_limit = quvix::fuzzing::ReadPieceFor(size);
  WaitingRequests waiting = quvix::ReadWaitingRequests(io, kHome);
  FUZZ_CHECK(SameEntries(waiting.entries, whole.entries) && waiting.changed == whole.changed);
  for (const WaitingRequest& e : waiting.entries) {
    FUZZ_CHECK(IsWord(e.tag) && IsWord(e.requester) && IsWord(e.uplink));
    FUZZ_CHECK(e.since >= 0);
  }

  const std::vector<WaitingRequest> read = waiting.entries;
  waiting.changed = true;
  FUZZ_CHECK(quvix::SaveWaitingRequests(io, kHome, waiting));
  FUZZ_CHECK(!waiting.changed);
  FUZZ_CHECK(disk.Paths().size() == (read.empty() ? 0u : 1u));
  WaitingRequests back = quvix::ReadWaitingRequests(io, kHome);
  FUZZ_CHECK(SameEntries(back.entries, read) && !back.changed);

  quvix::DropExpiredRequests(io, back, kNow);
  for (const WaitingRequest& e : back.entries) {
    FUZZ_CHECK(kNow - e.since <= int64_t{quvix::kWaitingRequestDays} * quvix::kSecondsPerDay);
  }
  const std::vector<WaitingRequest> kept = back.entries;
  FUZZ_CHECK(quvix::SaveWaitingRequests(io, kHome, back));
  FUZZ_CHECK(SameEntries(quvix::ReadWaitingRequests(io, kHome).entries, kept));
  return 0;
}
