/*
 * Clears out leftover TICs in two passes. The first walks the node directories and gathers the
 * targets of every flow file into one FlowNames; the second compares each TIC of this program with
 * that set and deletes those it lacks. The set has to be full before the first deletion, since a
 * flow file in one directory may name a TIC lying in another. The same set goes back to the
 * caller, where FlowNames::Names applies the same test to a single path.
 */
#include "quvix/outbound/stranded_tics.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quvix/foundation/text.h"
#include "quvix/outbound/flow_file.h"
#include "quvix/outbound/names.h"

namespace quvix {
namespace {

// The names of the TICs this program writes (TicNamer).
constexpr char kOwnTicMask[] = "QX??????.TIC";
// The "?" stands for the flavour letter, so one mask finds the flow files of each flavour.
constexpr char kFlowMask[] = "*.?lo";

std::string WithSlash(std::string dir) {
  AddBackslash(dir);
  return dir;
}

bool IsDir(Disk& disk, const std::string& path) {
  FileInfo info;
  return disk.Stat(path, &info) && info.is_dir;
}

bool IsHexZoneSuffix(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The directories that hold flow files: the outbound, its zone directories beside it and the
// point directories of each.
std::vector<std::string> NodeDirectories(Disk& disk, const std::string& outbound) {
  std::string trimmed = outbound;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // The parent keeps its slash: "/bso/outbound/" splits into "/bso/" and "outbound". A bare
  // "outbound" has an empty parent, which is listed as "./".
  const std::string parent = DirectoryOf(trimmed);
  const std::string name = trimmed.substr(parent.size());
  std::vector<std::string> zones;
  for (const std::string& entry : disk.List(parent.empty() ? "./" : parent, "*")) {
    // With the name "outbound", "outbound.02a" passes, while "outbound." is too short and
    // "outbound.old" is not hex. The size test comes first and keeps the index of the dot within
    // the entry.
    const bool zone = entry.size() > name.size() + 1 &&
                      EqualsNoCase(entry.substr(0, name.size()), name) &&
                      entry[name.size()] == '.' && IsHexZoneSuffix(entry.substr(name.size() + 1));
    if ((EqualsNoCase(entry, name) || zone) && IsDir(disk, parent + entry))
      zones.push_back(parent + entry + "/");
  }
  std::vector<std::string> dirs;
  for (const std::string& zone : zones) {
    dirs.push_back(zone);
    for (const std::string& entry : disk.List(zone, "*.pnt")) {
      if (IsDir(disk, zone + entry)) dirs.push_back(zone + entry + "/");
    }
  }
  return dirs;
}

// False when the flow file cannot be read.
bool ReadFlowLines(Disk& disk, const std::string& flow, FlowNames* named) {
  return ReadFlowFile(disk, flow, [&](const FlowLine& line) {
    if (line.path.empty()) return;
    // The directory part of a relative line is dropped, so its name protects a TIC of that name in
    // whichever directory it lies.
    if (line.path[0] != '/') {
      named->names.emplace_back(PathName(line.path));
      return;
    }
    FileInfo info;
    if (disk.Stat(line.path, &info)) named->files.insert({info.device, info.inode});
  });
}

bool NamedByName(const FlowNames& named, std::string_view name) {
  for (const std::string& n : named.names) {
    if (EqualsNoCase(n, name)) return true;
  }
  return false;
}

}  // namespace

bool FlowNames::Names(Disk& disk, const std::string& path) const {
  if (!complete) return false;
  FileInfo info;
  // A path that can't be looked up counts as not named, even if a relative line carries its name.
  if (!disk.Stat(path, &info)) return false;
  return files.count({info.device, info.inode}) != 0 || NamedByName(*this, PathName(path));
}

FlowNames RemoveStrandedTics(Context& ctx) {
  const MainSettings& m = ctx.config.main;
  FlowNames named;
  if (IsNull(m.BINKOUTBOUNDDIR)) return named;
  std::vector<std::string> tic_dirs = NodeDirectories(ctx.disk, WithSlash(m.BINKOUTBOUNDDIR));
  for (const std::string& dir : tic_dirs) {
    for (const std::string& flow : ctx.disk.List(dir, kFlowMask)) {
      if (!ReadFlowLines(ctx.disk, dir + flow, &named)) {
        ctx.log.Line('!', " flow file (%s) can't be read, stranded tics not looked for",
                     (dir + flow).c_str());
        // The names gathered so far are thrown away, because the unread file could name any of the
        // TICs.
        return FlowNames{};
      }
    }
  }
  named.complete = true;
  // Added after the flow files were read, so these directories are searched for TICs only.
  if (!IsNull(m.BINKTICOUTBOUNDDIR)) tic_dirs.push_back(WithSlash(m.BINKTICOUTBOUNDDIR));
  if (!IsNull(m.PASSTHROUGHOUTBOUNDDIR)) tic_dirs.push_back(WithSlash(m.PASSTHROUGHOUTBOUNDDIR));
  std::set<std::pair<uint64_t, uint64_t>> seen_dirs;
  for (const std::string& dir : tic_dirs) {
    FileInfo dir_info;
    // Settings may lead to one directory by different paths; its device and inode let it be
    // scanned once.
    if (!ctx.disk.Stat(dir, &dir_info) ||
        !seen_dirs.insert({dir_info.device, dir_info.inode}).second)
      continue;
    for (const std::string& name : ctx.disk.List(dir, kOwnTicMask)) {
      FileInfo info;
      if (!ctx.disk.Stat(dir + name, &info) || !info.is_regular) continue;
      if (named.files.count({info.device, info.inode}) != 0 || NamedByName(named, name)) continue;
      Status removed = ctx.disk.Remove(dir + name);
      if (removed.ok()) {
        ctx.log.Line('!', " tic (%s) named by no flow file, removed", (dir + name).c_str());
      }
    }
  }
  return named;
}

}  // namespace quvix
