#include "quvix/platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace quvix {

int CurrentProcessId() {
  // Asked once per busy file; the id of a process does not change (quvix never forks without
  // an exec).
  static const int pid = static_cast<int>(::getpid());
  return pid;
}

std::string BootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  if (!std::getline(in, id)) return "";
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
  return id;
}

bool ProcessRunning(int pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace quvix
