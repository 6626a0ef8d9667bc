/*
 * Passes the command line and the real disk, clock and console to RunQuvix.
 */
#include <string>
#include <vector>

#include "quvix/kernel/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  quvix::Platform platform{quvix::PosixDisk(), quvix::SystemClock(), quvix::StdoutConsole()};
  return quvix::RunQuvix(platform, args);
}
