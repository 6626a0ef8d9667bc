#include "quvix/outbound/busy_file.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "quvix/foundation/fresh_file.h"
#include "quvix/foundation/text.h"
#include "quvix/outbound/node_dirs.h"
#include "quvix/platform/process.h"

namespace quvix {

namespace {

// The process id a node busy file names, 0 when its text is no process id (binkd and quvix
// write their id; other programs may write nothing).
int BusyFileOwner(Disk& disk, const std::string& path) {
  std::string text;
  if (auto in = disk.OpenRead(path)) {
    char buf[32];
    long n = in->Read(buf, sizeof buf);
    if (n > 0) text.assign(buf, static_cast<size_t>(n));
  }
  size_t start = text.find_first_not_of(" \t");
  size_t end = text.find_first_not_of("0123456789", start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == start) return 0;
  if (text.find_first_not_of(" \t\r\n", end == std::string::npos ? text.size() : end) !=
      std::string::npos)
    return 0;
  const std::string digits = text.substr(start, end - start);
  if (digits.size() > 9) return 0;
  return std::stoi(digits);
}

}  // namespace

bool BusyFile::RemoveIfStale() {
  FileInfo info;
  if (!ctx_.disk.Stat(path_, &info)) return true;  // gone meanwhile
  const int pid = BusyFileOwner(ctx_.disk, path_);
  if (pid > 0 && !ProcessRunning(pid)) {
    ctx_.log.Line('!', " busy flag (%s) of process %d, which no longer runs, removed",
                  path_.c_str(), pid);
  } else if (ctx_.clock.Now() - info.mtime > kStaleBusySeconds) {
    ctx_.log.Line('!', " busy flag (%s) older than %d hours, removed", path_.c_str(),
                  static_cast<int>(kStaleBusySeconds / 3600));
  } else {
    return false;
  }
  return ctx_.disk.Remove(path_).ok();
}

bool BusyFile::TryCreate(Status* error) {
  // While another program holds the node a try is one look, and no file of ours is made that
  // a kill during the wait could leave behind.
  FileInfo held;
  if (ctx_.disk.StatNoFollow(path_, &held)) {
    *error = Status::Error("busy flag (" + path_ + ") present", EEXIST);
    return false;
  }
  // The busy file appears with our process id already in it: written under a name of its own
  // and linked to the busy file's name, which fails when another program holds the node. A
  // run killed at any moment never leaves an empty busy file, which nobody could tell stale.
  std::string own;
  auto out = CreateFresh(
      ctx_.disk, [this](int attempt) { return WorkingName(path_, CurrentProcessId(), attempt); },
      &own, error);
  if (!out) return false;
  Status written = out->Write(std::to_string(CurrentProcessId()) + "\n");
  Status closed = out->Close();
  if (written.ok() && closed.ok()) {
    *error = ctx_.disk.HardLink(own, path_);
    (void)ctx_.disk.Remove(own);
    if (error->ok()) {
      held_ = true;
      return true;
    }
    if (error->code() == EEXIST) return false;
  } else {
    (void)ctx_.disk.Remove(own);
  }
  // A file system without hard links: an exclusive create.
  auto bsy = ctx_.disk.OpenWrite(path_, WriteMode::kExclusive, error);
  if (!bsy) return false;
  (void)bsy->Write(std::to_string(CurrentProcessId()) + "\n");
  (void)bsy->Close();
  held_ = true;
  return true;
}

BusyFile::BusyFile(Context& ctx, const std::string& path, int wait_millis)
    : ctx_(ctx), path_(path) {
  Status error;
  // A node that kept this run waiting once is not waited for again.
  if (ctx_.busy_files_waited.count(path_) != 0) {
    if (!TryCreate(&error) && error.code() == EEXIST && RemoveIfStale()) (void)TryCreate(&error);
    return;
  }
  const int64_t deadline = ctx_.clock.MonotonicMillis() + wait_millis;
  bool stale_checked = false;
  for (;;) {
    if (TryCreate(&error)) return;
    if (error.code() != EEXIST) return;  // no directory, no rights: nothing to wait for
    if (!stale_checked) {
      stale_checked = true;
      if (RemoveIfStale()) continue;
    }
    if (ctx_.clock.MonotonicMillis() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPollMillis));
  }
  ctx_.busy_files_waited.insert(path_);
  ctx_.log.Line('!', " busy flag (%s) still present, going on", path_.c_str());
}

BusyFile::~BusyFile() {
  if (held_) (void)ctx_.disk.Remove(path_);
}

void RemoveOrphanedBusyWorkingNames(Context& ctx, const std::string& bink_outbound_dir) {
  constexpr std::string_view kBsy = ".bsy";
  const int self = CurrentProcessId();
  for (const std::string& dir : OutboundNodeDirs(ctx.disk, bink_outbound_dir)) {
    for (const std::string& name : ctx.disk.List(dir, "*.bsy.*")) {
      // The busy file's name is the name up to its ".bsy" (a base name holds no dot).
      const size_t bsy = FindNoCase(name, kBsy);
      if (bsy == std::string::npos) continue;
      const int pid = WorkingNameOwner(std::string_view(name).substr(0, bsy + kBsy.size()), name);
      if (pid == 0 || pid == self || ProcessRunning(pid)) continue;
      if (ctx.disk.Remove(dir + name).ok()) {
        ctx.log.Line('!', " working file (%s) of process %d, which no longer runs, removed",
                     (dir + name).c_str(), pid);
      }
    }
  }
}
}  // namespace quvix
