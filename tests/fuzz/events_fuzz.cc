// The events file over any text, on a station held in memory, for an arrived NODELIST.ZIP. A
// run either carries out its blocks or ends with a FatalError that names the events file and
// fits the message room; read in small pieces, the file does exactly what it does read in one.
// Every command run is a quoted value of the file within the action room, every line logged
// the start of one, every file made or renamed is named by one, and a file without a block for
// the arrived name runs nothing and changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/base/fatal.h"
#include "quvix/base/log.h"
#include "quvix/foundation/text.h"
#include "quvix/toss/events.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"
#include "tests/support/fakes.h"

namespace {

constexpr char kEvents[] = "events.ctl";
constexpr char kArrived[] = "NODELIST.ZIP";

struct Outcome {
  std::optional<quvix::FatalError> fatal;
  std::vector<std::string> commands;
  std::vector<std::string> user_lines;  // the text of each 'U' line
  std::vector<std::string> paths;       // every file left
  std::vector<std::string> files;       // the same, each with its content
};

std::vector<std::string> UserLines(const std::string& console) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < console.size()) {
    size_t end = console.find('\n', pos);
    if (end == std::string::npos) end = console.size();
    std::string_view line(console.data() + pos, end - pos);
    if (line.substr(0, 2) == "U ") {
      size_t at = line.find("QUVX ");
      FUZZ_CHECK(at != std::string_view::npos);
      lines.emplace_back(line.substr(at + 5));
    }
    pos = end + 1;
  }
  return lines;
}

Outcome Run(const std::string& text, size_t read_limit) {
  quvix::fuzzing::MemoryDisk disk;
  disk.AddFile(kEvents, text);
  disk.AddFile(kArrived, "PK");
  disk.read_limit = read_limit;
  quvix::testing::FakeClock clock(1800000000);
  quvix::testing::CapturingConsole console;
  quvix::Platform platform{disk, clock, console};
  quvix::Log log(platform);
  log.Configure("all", true);
  Outcome out;
  try {
    quvix::RunEvents(disk, log, "/station/", kEvents, kArrived);
  } catch (const quvix::FatalError& e) {
    out.fatal = e;
  }
  out.commands = disk.commands();
  out.user_lines = UserLines(console.out);
  for (const std::string& path : disk.Paths())
    out.files.push_back(path + "=" + *disk.Content(path));
  return out;
}

bool IsQuotedValueOf(const std::string& text, const std::string& value) {
  FUZZ_CHECK(value.size() <= quvix::kEventActionChars);
  return text.find("\"" + value + "\"") != std::string::npos;
}

// A log line ends at a zero byte of its value.
bool StartsQuotedValueOf(const std::string& text, const std::string& value) {
  FUZZ_CHECK(value.size() <= quvix::kEventActionChars);
  return text.find("\"" + value) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Outcome whole = Run(text, 0);
  const Outcome pieces = Run(text, quvix::fuzzing::ReadPieceFor(size));
  FUZZ_CHECK(whole.fatal.has_value() == pieces.fatal.has_value());
  if (whole.fatal) {
    FUZZ_CHECK(whole.fatal->name() == kEvents);
    FUZZ_CHECK(whole.fatal->message().size() <= quvix::kMessageRoom);
    FUZZ_CHECK(whole.fatal->message() == pieces.fatal->message());
    FUZZ_CHECK(whole.fatal->line() == pieces.fatal->line());
  }
  FUZZ_CHECK(whole.commands == pieces.commands);
  FUZZ_CHECK(whole.user_lines == pieces.user_lines);
  FUZZ_CHECK(whole.files == pieces.files);

  for (const std::string& command : whole.commands) FUZZ_CHECK(IsQuotedValueOf(text, command));
  for (const std::string& line : whole.user_lines) FUZZ_CHECK(StartsQuotedValueOf(text, line));
  // A file made or renamed into place carries a name that the file gives.
  for (const std::string& path : whole.paths) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (path == "/station/events.ctl" || path == "/station/NODELIST.ZIP") continue;
    FUZZ_CHECK(text.find("\"" + name + "\"") != std::string::npos);
  }
  if (quvix::ToUpperAscii(text).find(std::string("\"") + kArrived + "\"") == std::string::npos) {
    FUZZ_CHECK(whole.commands.empty() && whole.user_lines.empty());
    FUZZ_CHECK(whole.files.size() == 2);
  }
  return 0;
}
