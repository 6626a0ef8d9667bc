#include <memory>
#include <string>
#include <vector>

#include "quvix/foundation/text.h"
#include "quvix/kernel/startup.h"
#include "quvix/platform/posix_disk.h"

namespace {

// The toss and the hatches look up many names that are missing in every letter case (fresh
// TIC names, busy files, staged copies, move targets): their runs take them from the disk's
// indexes. TOSSMGR's manager half runs on the same disk.
bool LooksUpQuickly(const std::vector<std::string>& args) {
  if (args.size() < 2) return false;
  for (const char* word : {"TOSS", "TOSSMGR", "HATCH", "AUTOHATCH"}) {
    if (quvix::EqualsNoCase(args[1], word)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const std::unique_ptr<quvix::Disk> disk =
      quvix::MakeRealDisk({.quick_lookups = LooksUpQuickly(args)});
  quvix::Platform platform{*disk, quvix::SystemClock(), quvix::StdoutConsole()};
  return quvix::RunQuvix(platform, args);
}
