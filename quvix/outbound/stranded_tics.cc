/*
 * Works in two passes: the flow files of all node directories are read into one FlowNames, and
 * only then are the TIC directories swept against it. The order matters because a flow file in one
 * directory may name a TIC lying in another. One unreadable flow file ends the run before the
 * sweep, since its lines might name any of the TICs.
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
#include "quvix/outbound/node_dirs.h"

namespace quvix {
namespace {

std::string WithSlash(std::string dir) {
  AddBackslash(dir);
  return dir;
}

// False when the flow file cannot be read.
bool ReadFlowLines(Disk& disk, const std::string& flow, FlowNames* named) {
  return ReadFlowFile(disk, flow, [&](const FlowLine& line) {
    if (line.path.empty()) return;
    if (line.path[0] != '/') {
      // With no directory to resolve against, the name alone is kept, so it shields a namesake in
      // every swept directory.
      named->names.emplace_back(PathName(line.path));
      return;
    }
    FileInfo info;
    // A path that can't be statted adds nothing.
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
  // False here means unknown, not unnamed: check complete before deleting on this answer.
  if (!complete) return false;
  FileInfo info;
  if (!disk.Stat(path, &info)) return false;
  return files.count({info.device, info.inode}) != 0 || NamedByName(*this, PathName(path));
}

FlowNames RemoveStrandedTics(Context& ctx) {
  const MainSettings& m = ctx.config.main;
  FlowNames named;
  if (!m.BINKOUTBOUNDDIR) return named;
  std::vector<std::string> tic_dirs = OutboundNodeDirs(ctx.disk, WithSlash(*m.BINKOUTBOUNDDIR));
  for (const std::string& dir : tic_dirs) {
    for (const std::string& flow : ctx.disk.List(dir, kFlowFileMask)) {
      if (!ReadFlowLines(ctx.disk, dir + flow, &named)) {
        ctx.log.Line('!', " flow file (%s) can't be read, stranded tics not looked for",
                     (dir + flow).c_str());
        return FlowNames{};
      }
    }
  }
  named.complete = true;
  // Added after the flow files are read, so these directories are swept for TICs but not searched
  // for flow files.
  if (m.BINKTICOUTBOUNDDIR) tic_dirs.push_back(WithSlash(*m.BINKTICOUTBOUNDDIR));
  if (m.PASSTHROUGHOUTBOUNDDIR) tic_dirs.push_back(WithSlash(*m.PASSTHROUGHOUTBOUNDDIR));
  std::set<std::pair<uint64_t, uint64_t>> seen_dirs;
  for (const std::string& dir : tic_dirs) {
    FileInfo dir_info;
    // Settings may spell one directory two ways; device and inode let it be swept once.
    if (!ctx.disk.Stat(dir, &dir_info) ||
        !seen_dirs.insert({dir_info.device, dir_info.inode}).second)
      continue;
    for (const std::string& name : ctx.disk.List(dir, kOwnTicMask)) {
      FileInfo info;
      if (!ctx.disk.Stat(dir + name, &info) || !info.is_regular) continue;
      if (named.files.count({info.device, info.inode}) != 0 || NamedByName(named, name)) continue;
      Status removed = ctx.disk.Remove(dir + name);
      // A failed removal isn't logged, and the TIC stays.
      if (removed.ok()) {
        ctx.log.Line('!', " tic (%s) named by no flow file, removed", (dir + name).c_str());
      }
    }
  }
  return named;
}

}  // namespace quvix
