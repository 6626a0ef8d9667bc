#include "quvix/toss/scratch_dir.h"

#include <cerrno>
#include <string>
#include <vector>

#include "quvix/platform/process.h"

namespace quvix {
namespace {

// ".quvix-work.<pid>", with ".<n>" when that name was taken.
constexpr char kPrefix[] = ".quvix-work.";
constexpr int kNameTries = 100;

// Deletes what the directory holds (files, and directories an archiver made, one level down)
// and the directory itself.
void RemoveTree(Disk& disk, const std::string& dir) {
  for (const std::string& name : disk.List(dir, "*")) {
    const std::string entry = dir + name;
    FileInfo info;
    if (disk.StatNoFollow(entry, &info) && info.is_dir) {
      for (const std::string& inner : disk.List(entry + "/", "*")) {
        (void)disk.Remove(entry + "/" + inner);
      }
      (void)disk.RemoveDir(entry);
    } else {
      (void)disk.Remove(entry);
    }
  }
  std::string bare = dir;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  (void)disk.RemoveDir(bare);
}

// The process id a scratch name carries, 0 when it carries none.
int OwnerOf(const std::string& name) {
  int pid = 0;
  for (size_t i = sizeof kPrefix - 1; i < name.size() && name[i] != '.'; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 10000000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

}  // namespace

ScratchDir::ScratchDir(Disk& disk, std::string parent) : disk_(disk), parent_(std::move(parent)) {}

ScratchDir::~ScratchDir() {
  if (!path_.empty()) RemoveTree(disk_, path_);
}

bool ScratchDir::Make(Status* error) {
  const std::string base = parent_ + kPrefix + std::to_string(CurrentProcessId());
  for (int n = 0; n < kNameTries; ++n) {
    const std::string candidate = n == 0 ? base : base + "." + std::to_string(n);
    Status made = disk_.MakeNewDir(candidate);
    if (made.ok()) {
      path_ = candidate + "/";
      return true;
    }
    if (made.code() != EEXIST) {
      *error = made;
      return false;
    }
  }
  *error = Status::Error("no free name for a scratch directory in (" + parent_ + ")", EEXIST);
  return false;
}

void RemoveStaleScratchDirs(Disk& disk, const std::string& parent) {
  const std::string mask = std::string(kPrefix) + "*";
  for (const std::string& name : disk.List(parent, mask)) {
    const int pid = OwnerOf(name);
    // This process has made none yet: one of its id is an earlier run's.
    if (pid != 0 && pid != CurrentProcessId() && ProcessRunning(pid)) continue;
    FileInfo info;
    if (!disk.StatNoFollow(parent + name, &info) || !info.is_dir) continue;
    RemoveTree(disk, parent + name + "/");
  }
}

}  // namespace quvix
