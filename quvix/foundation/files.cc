#include "quvix/foundation/files.h"

#include <cerrno>

#include "quvix/base/fatal.h"
#include "quvix/foundation/text.h"

namespace quvix {

bool TouchFile(Disk& disk, const std::string& path) {
  if (disk.OpenRead(path)) return true;
  // Append mode: an existing file that merely cannot be read is never truncated.
  std::unique_ptr<OutputFile> out = disk.OpenWrite(path, WriteMode::kAppend);
  if (!out) return false;
  return out->Close().ok();
}

std::string PartialCopyName(const std::string& to, const std::string& staging_dir) {
  size_t slash = to.find_last_of('/');
  size_t name = slash == std::string::npos ? 0 : slash + 1;
  std::string dir = staging_dir.empty() ? to.substr(0, name) : staging_dir;
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir + "." + to.substr(name) + ".part";
}

Status CopyIntoPlace(Disk& disk, const std::string& from, const std::string& to,
                     const std::string& staging_dir, CopySync sync, OnExisting existing) {
  const std::string part = PartialCopyName(to, staging_dir);
  Status s = disk.CopyFile(from, part, sync == CopySync::kToDisk);
  if (!s.ok()) return s;
  s = existing == OnExisting::kReplace ? disk.Rename(part, to) : disk.RenameNoReplace(part, to);
  if (!s.ok()) (void)disk.Remove(part);
  return s;
}

bool MyMoveFile(Disk& disk, Log& log, const std::string& from, const std::string& to,
                const std::string& staging_dir, Status* error) {
  log.Line('K', " (MyMoveFile)");
  Status renamed = disk.Rename(from, to);
  if (renamed.ok()) return true;
  if (renamed.code() != EXDEV) {
    if (error) *error = renamed;
    return false;
  }
  // The copy is completed and on disk before it is renamed into place, so the destination never
  // holds a part of the file, not even when the run is killed meanwhile.
  Status copied =
      CopyIntoPlace(disk, from, to, staging_dir, CopySync::kToDisk, OnExisting::kReplace);
  if (!copied.ok()) {
    if (error) *error = copied;
    return false;
  }
  if (!disk.Remove(from).ok()) log.Line('!', "Can't delete file (%s)", from.c_str());
  return true;
}

std::string NumberedName(const std::string& name, int n) {
  if (n == 0) return name;
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot);
}

std::string MoveToFreeName(Disk& disk, Log& log, const std::string& from, const std::string& dir,
                           const std::string& name, Status* error) {
  log.Line('K', " (MoveToFreeName)");
  // A bound only against a disk that keeps answering "taken"; a real directory has a free
  // name long before it.
  constexpr int kAttempts = 100000;
  Status why;
  for (int n = 0; n < kAttempts; ++n) {
    const std::string candidate = NumberedName(name, n);
    const std::string to = dir + candidate;
    why = disk.RenameNoReplace(from, to);
    if (why.code() == EXDEV) {
      FileInfo taken;
      if (disk.Stat(to, &taken)) continue;
      why = CopyIntoPlace(disk, from, to, dir, CopySync::kToDisk, OnExisting::kFail);
      if (why.ok() && !disk.Remove(from).ok()) {
        log.Line('!', "Can't delete file (%s)", from.c_str());
      }
    }
    if (why.ok()) return candidate;
    if (why.code() != EEXIST) break;
  }
  if (error) *error = why;
  return "";
}

void MyMkDir(Disk& disk, Log& log, const std::string& path) {
  log.Line('K', " (MyMkDir)");
  std::string full = path;
  AddBackslash(full);
  // The whole path is there in the common case: then every level above it is too.
  if (full.size() > 1 && disk.FileClass(full.substr(0, full.size() - 1)) != 0) return;
  for (size_t i = 1; i < full.size(); ++i) {
    if (full[i] != '/') continue;
    std::string level = full.substr(0, i);
    if (disk.FileClass(level) != 0) continue;
    Status made = disk.MakeDir(level);
    if (!made.ok()) {
      Fatal("MKDIR", 0, /*show_line=*/false, "couldn't create directory: %s",
            made.message().c_str());
    }
  }
}

int LocalUtcOffset(Clock& clock) {
  int64_t now = clock.Now();
  std::tm local = clock.Local(now);
  std::tm utc = clock.Utc(now);
  // The calendar day tells on which side of midnight local time lies, so offsets beyond
  // twelve hours (+13, +14) come out right.
  int day = local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1)
                                         : local.tm_yday - utc.tm_yday;
  int d = day * 2400 + (local.tm_hour * 100 + local.tm_min) - (utc.tm_hour * 100 + utc.tm_min);
  return d / 100;
}

}  // namespace quvix
