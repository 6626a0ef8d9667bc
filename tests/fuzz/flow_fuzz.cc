// The flow-file reader and rewrite over any text, on a disk held in memory. Read in small
// pieces, the file gives one line for every LF-ended piece of the text (and a last one without
// an LF) that fits the line room, each parsed as the line alone parses. A rewrite keeps the
// lines its filter keeps byte for byte and in order, gives the new file the old one's
// permission bits, leaves no file of its own behind, and reads back as the kept lines; a rewrite
// that drops nothing leaves the file untouched, and a file with a line beyond the room is
// never rewritten.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/outbound/flow_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"

namespace {

using quvix::FlowAction;
using quvix::FlowLine;
using quvix::FlowRewrite;

constexpr char kFlowFile[] = "/station/out/00010002.flo";

bool FitsRoom(const std::string& raw) { return raw.size() <= quvix::kFlowLineRoom + 2; }

bool SameLine(const FlowLine& a, const FlowLine& b) {
  return a.prefix == b.prefix && a.action == b.action && a.path == b.path;
}

// What the rewrite is asked to drop: lines that queue nothing, and a line that names the same
// path as the kept line before it (which goes too) when it is the second of a pair that deletes
// its file.
bool DropsLine(const FlowLine& line) { return line.action == FlowAction::kSkip; }
bool DropsPrevious(const FlowLine& line, const FlowLine* previous) {
  return previous != nullptr && line.action == FlowAction::kDelete && previous->path == line.path;
}

// The bytes the rewrite must leave, from the raw lines: the filter's contract applied to them.
std::string KeptText(const std::vector<std::string>& raws) {
  std::string kept;
  const std::string* held = nullptr;
  FlowLine held_line;
  for (const std::string& raw : raws) {
    FlowLine line = quvix::ParseFlowLine(raw);
    bool drop_previous = held != nullptr && DropsPrevious(line, &held_line);
    if (held != nullptr && !drop_previous) kept += *held;
    held = nullptr;
    if (!DropsLine(line)) {
      held = &raw;
      held_line = line;
    }
  }
  if (held != nullptr) kept += *held;
  return kept;
}

std::vector<FlowLine> Read(quvix::fuzzing::MemoryDisk& disk) {
  std::vector<FlowLine> lines;
  FUZZ_CHECK(quvix::ReadFlowFile(disk, kFlowFile, [&](const FlowLine& l) { lines.push_back(l); }));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> raws = quvix::fuzzing::RawLines(text);
  bool too_long = false;
  std::vector<FlowLine> expected;
  for (const std::string& raw : raws) {
    if (!FitsRoom(raw)) {
      too_long = true;
      continue;
    }
    FlowLine line = quvix::ParseFlowLine(raw);
    FUZZ_CHECK(line.path.find('\n') == std::string::npos);
    FUZZ_CHECK(line.path.size() + (line.prefix != 0) <= raw.size());
    FUZZ_CHECK(!line.Queued() || !line.path.empty());
    expected.push_back(line);
  }

  quvix::fuzzing::MemoryDisk disk;
  (void)disk.MakeDir("/station/out/");
  disk.AddFile(kFlowFile, text);
  (void)disk.SetMode(kFlowFile, 0600);
  disk.read_limit = quvix::fuzzing::ReadPieceFor(size);
  std::vector<FlowLine> read = Read(disk);
  FUZZ_CHECK(read.size() == expected.size());
  for (size_t i = 0; i < read.size(); ++i) FUZZ_CHECK(SameLine(read[i], expected[i]));

  quvix::Status error;
  auto keep_all = [](const FlowLine&, const FlowLine*, bool*) { return false; };
  FlowRewrite unchanged = quvix::RewriteFlowFile(disk, kFlowFile, keep_all, &error);
  FUZZ_CHECK(unchanged == (too_long ? FlowRewrite::kFailed : FlowRewrite::kUnchanged));
  FUZZ_CHECK(disk.Paths() == std::vector<std::string>{kFlowFile});
  FUZZ_CHECK(*disk.Content(kFlowFile) == text);

  auto filter = [](const FlowLine& line, const FlowLine* previous, bool* drop_previous) {
    *drop_previous = DropsPrevious(line, previous);
    return DropsLine(line);
  };
  FlowRewrite result = quvix::RewriteFlowFile(disk, kFlowFile, filter, &error);
  if (too_long) {
    FUZZ_CHECK(result == FlowRewrite::kFailed);
    FUZZ_CHECK(disk.Paths() == std::vector<std::string>{kFlowFile});
    FUZZ_CHECK(*disk.Content(kFlowFile) == text);
    return 0;
  }
  const std::string kept = KeptText(raws);
  if (kept == text) {
    FUZZ_CHECK(result == FlowRewrite::kUnchanged);
  } else if (kept.empty()) {
    FUZZ_CHECK(result == FlowRewrite::kRemoved);
    FUZZ_CHECK(disk.Paths().empty());
    return 0;
  } else {
    FUZZ_CHECK(result == FlowRewrite::kRewritten);
  }
  FUZZ_CHECK(disk.Paths() == std::vector<std::string>{kFlowFile});
  FUZZ_CHECK(*disk.Content(kFlowFile) == kept);
  quvix::FileInfo info;
  FUZZ_CHECK(disk.Stat(kFlowFile, &info) && info.mode == 0600);
  std::vector<FlowLine> again = Read(disk);
  std::vector<std::string> kept_raws = quvix::fuzzing::RawLines(kept);
  FUZZ_CHECK(again.size() == kept_raws.size());
  for (size_t i = 0; i < again.size(); ++i) {
    FUZZ_CHECK(SameLine(again[i], quvix::ParseFlowLine(kept_raws[i])));
  }
  return 0;
}
