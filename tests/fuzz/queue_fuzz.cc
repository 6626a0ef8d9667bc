// The delivery-queue reader over any text, on a disk held in memory. The queue reads the same
// in small pieces as in one; every pending entry has an id of its own and an address and a name,
// and its line reads back as the entry. Written anew (compacted), the queue reads back as the
// same pending entries, TICs recorded as placed included, and an entry added afterwards comes
// back beside them with an id of its own, whatever cut or stray lines the file held.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "quvix/outbound/delivery_queue.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"

namespace {

using quvix::DeliveryQueue;
using quvix::QueuedDelivery;

constexpr char kQueue[] = "/station/quvix.que";

bool SameEntry(const QueuedDelivery& a, const QueuedDelivery& b) {
  return a.id == b.id && a.address == b.address && a.name == b.name && a.source == b.source &&
         a.sent_from == b.sent_from && a.passthrough == b.passthrough && a.size == b.size &&
         a.mtime == b.mtime && a.tic == b.tic;
}

bool SameEntries(const std::vector<QueuedDelivery>& a, const std::vector<QueuedDelivery>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameEntry(a[i], b[i]) || a[i].placed_tic != b[i].placed_tic) return false;
  }
  return true;
}

std::vector<QueuedDelivery> Read(quvix::fuzzing::MemoryDisk& disk) {
  return DeliveryQueue(disk, kQueue).Pending();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quvix::fuzzing::MemoryDisk disk;
  disk.AddFile(kQueue, text);
  const std::vector<QueuedDelivery> whole = Read(disk);
  disk.read_limit = quvix::fuzzing::ReadPieceFor(size);
  const std::vector<QueuedDelivery> pending = Read(disk);
  FUZZ_CHECK(SameEntries(pending, whole));

  std::set<uint64_t> ids;
  for (const QueuedDelivery& e : pending) {
    FUZZ_CHECK(e.id != 0 && ids.insert(e.id).second);
    FUZZ_CHECK(!e.address.empty() && !e.name.empty());
    const std::string line = quvix::FormatQueuedDelivery(e);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    QueuedDelivery back;
    FUZZ_CHECK(quvix::ParseQueuedDelivery(line, &back) && SameEntry(back, e));
  }

  {
    DeliveryQueue queue(disk, kQueue);
    FUZZ_CHECK(queue.Compact().ok());
  }
  FUZZ_CHECK((disk.Content(kQueue) != nullptr) == !pending.empty());
  FUZZ_CHECK(disk.Paths().size() <= 1);
  FUZZ_CHECK(SameEntries(Read(disk), pending));

  disk.AddFile(kQueue, text);
  QueuedDelivery added;
  added.address = "2:5020/3";
  added.name = "news.zip";
  added.source = "/station/areas/news/news.zip";
  added.size = 10;
  added.tic = "Area NEWS\r\nFile news.zip\r\n";
  {
    DeliveryQueue queue(disk, kQueue);
    FUZZ_CHECK(queue.Add(&added).ok());
  }
  FUZZ_CHECK(ids.count(added.id) == 0);
  std::vector<QueuedDelivery> expected = pending;
  expected.push_back(added);
  FUZZ_CHECK(SameEntries(Read(disk), expected));
  return 0;
}
