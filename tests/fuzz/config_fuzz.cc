// The configuration reader over any text, on a station held in memory. The first byte of the
// input chooses the file it stands for ('C' COMPRESS.CFG, 'A' areas.ctl, 'L' links.ctl, 'M'
// QUVIX.CTL; any other byte one of them by its value), the rest is that file's text; the other
// three files are small valid ones. The whole start-up loading runs (every reader, the values
// carried into the tables, the checks): it either loads or ends with a FatalError, which names
// a file and carries a message that fits the message room.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "quvix/base/fatal.h"
#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/config/load.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/memory_disk.h"
#include "tests/support/fakes.h"

namespace {

constexpr char kStation[] = "/station/";

constexpr std::string_view kArchivers =
    "ARCHIVER ZIP\nIDENT 0,504b0304\nEXTRACT unzip -o -qq %a %f\nADD zip -q -j %a %f\nEND\n";
constexpr std::string_view kAreas =
    "FileArea \"DEMO.NEWS\"\n{\n  Path \"/station/areas/news\"\n  Group \"DEMO\"\n"
    "  Link 2:5020/10\n}\n";
constexpr std::string_view kLinks =
    "Link 2:5020/10\n{\n  Aka 2:5020/1\n  Group \"DEMO\"\n  Password \"UP\"\n}\n";
constexpr std::string_view kMain =
    "HOMEDIR \"/station/\"\nADDRESS 2:5020/1\nINBOUNDDIR \"/station/in/\"\n"
    "BOXOUTBOUNDDIR \"/station/boxes/\"\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The empty input loads the four valid files alone, which must succeed: otherwise every
  // input would end in the same early error and the later readers would go unfuzzed.
  std::string_view text = size == 0
                              ? std::string_view()
                              : std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  const char* names[] = {"COMPRESS.CFG", "areas.ctl", "links.ctl", "QUVIX.CTL"};
  std::string contents[] = {std::string(kArchivers), std::string(kAreas), std::string(kLinks),
                            std::string(kMain)};
  if (size > 0) {
    int chosen = data[0] % 4;
    for (int i = 0; i < 4; ++i) {
      if (data[0] == static_cast<uint8_t>("CALM"[i])) chosen = i;
    }
    contents[chosen] = std::string(text);
  }

  quvix::fuzzing::MemoryDisk disk(kStation);
  disk.AddFile("quvix", "");
  // What the seeds' settings name: the templates of the demo and the reference station, and
  // an empty events file.
  for (const char* dir : {"/station/templates/", "/station/tpl/"}) {
    for (const char* name : {"newfiles.tpl", "newfecho.tpl", "help.tpl", "bad.tpl", "list.tpl",
                             "query.tpl", "pause.tpl", "resume.tpl"}) {
      disk.AddFile(std::string(dir) + name, "");
    }
  }
  disk.AddFile("events.ctl", "");
  for (int i = 0; i < 4; ++i) disk.AddFile(names[i], contents[i]);
  quvix::testing::FakeClock clock(946729800);
  quvix::testing::CapturingConsole console;
  quvix::Platform platform{disk, clock, console};
  quvix::Log log(platform);
  quvix::Config config;
  quvix::ConfigIo io(disk, clock, log, config);
  io.program_file = "quvix";
  try {
    quvix::LoadConfiguration(io);
  } catch (const quvix::FatalError& e) {
    if (size == 0) std::fprintf(stderr, "the valid files do not load: %s\n", e.message().c_str());
    FUZZ_CHECK(size > 0);
    FUZZ_CHECK(!e.name().empty());
    FUZZ_CHECK(e.message().size() <= quvix::kMessageRoom);
  }
  return 0;
}
