// The cleaner's configuration file over any text, read through the cleaner's own line source
// and line reader only. Its lines are the same however the file comes in pieces, none longer
// than the text room or holding a line end. The tables keep their rooms, every directory ends
// with a separator and no entry is empty. A
// configured area's directory (without its last separator), written as a FileArea line the way
// find mode writes one, reads back as that directory without limits, unless the writer refuses
// the path.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelpa/config.h"
#include "kelpa/find_areas.h"
#include "kelpa/line_source.h"
#include "kelpa/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::vector<std::string> Lines(const std::string& text, size_t piece) {
  std::unique_ptr<kelpa::LineSource> source =
      kelpa::MakeTextLineSource(text, kelpa::kTextRoom, piece);
  std::vector<std::string> lines;
  std::string line;
  while (source->ReadLine(&line)) lines.push_back(line);
  return lines;
}

bool EndsInSlash(const std::string& dir) { return !dir.empty() && dir.back() == '/'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = Lines(text, 0);
  FUZZ_CHECK(Lines(text, quvix::fuzzing::ReadPieceFor(size)) == lines);

  kelpa::Config config;
  std::vector<std::string> warnings;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.size() <= kelpa::kTextRoom && line.find('\n') == std::string::npos);
    kelpa::ReadConfigLine(line, &config, &warnings);
  }
  FUZZ_CHECK(config.areas.size() <= kelpa::kTableRoom);
  FUZZ_CHECK(config.kill_rules.size() <= kelpa::kTableRoom);
  FUZZ_CHECK(config.exclude_names.size() <= kelpa::kTableRoom);
  FUZZ_CHECK(config.quiet_dirs.size() <= kelpa::kTableRoom);
  for (const std::string& name : config.exclude_names) FUZZ_CHECK(!name.empty());
  for (const std::string& dir : config.quiet_dirs) FUZZ_CHECK(EndsInSlash(dir));
  for (const kelpa::KillRule& rule : config.kill_rules) {
    FUZZ_CHECK(!rule.mask.empty() && rule.exceptions.size() <= kelpa::kExceptionRoom);
    for (const std::string& dir : rule.exceptions) FUZZ_CHECK(EndsInSlash(dir));
  }

  for (const kelpa::PurgeArea& area : config.areas) {
    FUZZ_CHECK(EndsInSlash(area.dir));
    // Find mode writes directories below a root, never the root of the file system.
    if (area.dir == "/") continue;
    const std::string path = area.dir.substr(0, area.dir.size() - 1);
    const std::string line = kelpa::AreaLine(path);
    if (line.empty()) continue;
    FUZZ_CHECK(line.size() <= kelpa::kTextRoom);
    kelpa::Config back;
    std::vector<std::string> none;
    kelpa::ReadConfigLine(line, &back, &none);
    FUZZ_CHECK(back.areas.size() == 1 && none.empty());
    FUZZ_CHECK(back.areas[0].dir == kelpa::AddSlash(path) && !back.areas[0].HasLimits());
  }
  return 0;
}
