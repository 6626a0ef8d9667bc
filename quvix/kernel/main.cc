#include <memory>
#include <string>
#include <vector>

#include "quvix/foundation/text.h"
#include "quvix/kernel/startup.h"
#include "quvix/platform/posix_disk.h"

namespace {

// The toss looks up many names that are missing in every letter case (fresh TIC names, move
// targets): its runs take them from the disk's indexes. TOSSMGR's manager half runs on the
// same disk.
bool Tosses(const std::vector<std::string>& args) {
  return args.size() >= 2 &&
         (quvix::EqualsNoCase(args[1], "TOSS") || quvix::EqualsNoCase(args[1], "TOSSMGR"));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const std::unique_ptr<quvix::Disk> disk = quvix::MakeRealDisk({.quick_lookups = Tosses(args)});
  quvix::Platform platform{*disk, quvix::SystemClock(), quvix::StdoutConsole()};
  return quvix::RunQuvix(platform, args);
}
