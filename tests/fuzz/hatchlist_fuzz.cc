// The hatch-list reader over any text, on a disk held in memory. The list reads the same in
// small pieces as in one; its names are whole, none empty and none twice in any letter case,
// its CurrentDate fits its room and its LimitDate is a date or nothing. Written anew, the list
// reads back as the same names in the same order, with the limit state the writer was given.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "quvix/foundation/text.h"
#include "quvix/hatch/hatch_list.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"

namespace {

using quvix::HatchedNames;
using quvix::HatchListState;

constexpr char kList[] = "/station/areas/news/NEWS.qvx";

struct ReadList {
  HatchedNames names;
  HatchListState state;
};

ReadList Read(quvix::fuzzing::MemoryDisk& disk) {
  ReadList list;
  quvix::ReadHatchList(disk, kList, list.names, list.state);
  return list;
}

bool SameState(const HatchListState& a, const HatchListState& b) {
  return a.limit_end == b.limit_end && a.current_date == b.current_date &&
         a.limit_date == b.limit_date;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quvix::fuzzing::MemoryDisk disk;
  (void)disk.MakeDir("/station/areas/news/");
  disk.AddFile(kList, text);
  const ReadList whole = Read(disk);
  disk.read_limit = quvix::fuzzing::ReadPieceFor(size);
  const ReadList list = Read(disk);
  FUZZ_CHECK(list.names.names() == whole.names.names());
  FUZZ_CHECK(SameState(list.state, whole.state));

  std::set<std::string> keys;
  for (const std::string& name : list.names.names()) {
    FUZZ_CHECK(!name.empty() && name.find('\n') == std::string::npos);
    FUZZ_CHECK(keys.insert(quvix::ToUpperAscii(name)).second);
    FUZZ_CHECK(list.names.Contains(quvix::ToLowerAscii(name)));
  }
  const HatchListState& state = list.state;
  FUZZ_CHECK(state.current_date.size() <= quvix::kCurrentDateRoom);
  FUZZ_CHECK(state.limit_date.empty() || state.limit_date.size() == 10);

  std::tm today{};
  today.tm_year = 127;
  today.tm_mon = 0;
  today.tm_mday = 2;
  (void)quvix::LimitStillHolds(state, today);
  for (bool limit_end : {false, true}) {
    const std::string written = quvix::FormatHatchList(list.names.names(), limit_end, today);
    FUZZ_CHECK(quvix::WriteFileAtomically(disk, kList, written).ok());
    FUZZ_CHECK(disk.Paths() == std::vector<std::string>{kList});
    const ReadList back = Read(disk);
    FUZZ_CHECK(back.names.names() == list.names.names());
    FUZZ_CHECK(back.state.limit_end == limit_end);
    if (limit_end) {
      FUZZ_CHECK(back.state.limit_date == "2027-01-02" && back.state.current_date == "2");
      FUZZ_CHECK(quvix::LimitStillHolds(back.state, today));
    }
  }
  return 0;
}
