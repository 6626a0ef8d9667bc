#include "quvix/foundation/files.h"

#include <cerrno>

#include "quvix/kernel/fatal.h"

namespace quvix {

bool TouchFile(Disk& disk, const std::string& path) {
  if (disk.OpenRead(path)) return true;
  // Append mode: an existing file that merely cannot be read is never truncated.
  std::unique_ptr<OutputFile> out = disk.OpenWrite(path, WriteMode::kAppend);
  if (!out) return false;
  return out->Close().ok();
}

std::string PartialCopyName(const std::string& to) {
  size_t slash = to.find_last_of('/');
  size_t name = slash == std::string::npos ? 0 : slash + 1;
  return to.substr(0, name) + "." + to.substr(name) + ".part";
}

bool MyMoveFile(Disk& disk, Log& log, const std::string& from, const std::string& to) {
  log.Line('K', " (MyMoveFile)");
  Status renamed = disk.Rename(from, to);
  if (renamed.ok()) return true;
  if (renamed.code() != EXDEV) return false;
  // The copy is made beside the destination and renamed into place once it is on disk, so the
  // destination never holds a part of the file, not even when the run is killed meanwhile.
  const std::string part = PartialCopyName(to);
  if (!disk.CopyFile(from, part, /*sync=*/true).ok()) return false;
  if (!disk.Rename(part, to).ok()) {
    (void)disk.Remove(part);
    return false;
  }
  if (!disk.Remove(from).ok()) log.Line('!', "Can't delete file (%s)", from.c_str());
  return true;
}

void MyMkDir(Disk& disk, Log& log, const std::string& path) {
  log.Line('K', " (MyMkDir)");
  std::string full = path;
  if (full.empty() || full.back() != '/') full.push_back('/');
  for (size_t i = 1; i < full.size(); ++i) {
    if (full[i] != '/') continue;
    std::string level = full.substr(0, i);
    if (disk.FileClass(level) != 0) continue;
    if (!disk.MakeDir(level).ok()) Fatal("MKDIR", 0, false, "couldn't create directory");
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
