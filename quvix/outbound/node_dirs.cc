/*
 * Makes the directory a node's flow files go into, and lists the directories such files can lie
 * in. The walk splits the outbound's path into parent and name, finds the zone directories by that
 * name, then looks for point directories inside each one. Entries that are not directories are
 * left out.
 */
#include "quvix/outbound/node_dirs.h"

#include "quvix/foundation/files.h"
#include "quvix/outbound/names.h"

namespace quvix {
namespace {

bool IsDirectory(Disk& disk, const std::string& path) {
  FileInfo info;
  return disk.Stat(path, &info) && info.is_dir;
}

}  // namespace

std::string BsoBaseName(Disk& disk, Log& log, const std::string& bink_outbound_dir,
                        int32_t main_zone, const FidoAddress& address) {
  std::string base = BsoBasePath(bink_outbound_dir, main_zone, address);
  MyMkDir(disk, log, DirectoryOf(base));
  return base;
}

std::vector<std::string> OutboundNodeDirs(Disk& disk, const std::string& bink_outbound_dir) {
  std::string main_dir = bink_outbound_dir;
  while (main_dir.size() > 1 && main_dir.back() == '/') main_dir.pop_back();
  // The trailing slashes had to go first: /var/out splits into /var/ and out, while /var/out/
  // would leave the name empty.
  const std::string parent = DirectoryOf(main_dir);
  const std::string stem = main_dir.substr(parent.size());
  main_dir += "/";

  std::vector<std::string> zones;
  if (IsDirectory(disk, main_dir)) zones.push_back(main_dir);
  if (!stem.empty()) {
    for (const std::string& name : disk.List(parent.empty() ? "./" : parent, ZoneDirMask(stem))) {
      // The mask also matches names such as out.bak, so the suffix is checked here.
      if (name.size() > stem.size() + 1 && name[stem.size()] == '.' &&
          IsZoneDirSuffix(name.substr(stem.size() + 1)) && IsDirectory(disk, parent + name))
        zones.push_back(parent + name + "/");
    }
  }
  std::vector<std::string> dirs;
  for (const std::string& zone : zones) {
    dirs.push_back(zone);
    for (const std::string& point : disk.List(zone, kPointDirMask)) {
      if (IsDirectory(disk, zone + point)) dirs.push_back(zone + point + "/");
    }
  }
  return dirs;
}

}  // namespace quvix
