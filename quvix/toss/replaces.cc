#include "quvix/toss/replaces.h"

#include <vector>

#include "quvix/config/file_names.h"
#include "quvix/foundation/text.h"
#include "quvix/toss/desc_file.h"

namespace quvix {
namespace {

// True when name is one of the files this program keeps in the area's directory: the
// description file, and an AUTOHATCH block's hatch list and completion marker (losing the list
// would hatch the whole collection again).
bool IsOwnFile(Context& ctx, const AreaRecord& area, const std::string& name) {
  const OptionalSetting& desc_file = ctx.config.main.DESCFILE;
  return (desc_file && EqualsNoCase(name, *desc_file)) ||
         EqualsNoCase(name, HatchListName("", area.Tag)) ||
         EqualsNoCase(name, CompletionMarkerName("", area.Tag));
}

// True when name, an entry of dir that the mask matched, is an older file that may go: a
// regular file itself (not through a link), not hidden (the working copies of this program
// are), not one of the program's own files and not the filed file under any of its names.
bool MayReplace(Context& ctx, const AreaRecord& area, const std::string& dir,
                const std::string& name, const TicRecord& tic, const FileInfo* filed) {
  if (name.front() == '.' || EqualsNoCase(name, tic.file) || IsOwnFile(ctx, area, name)) {
    return false;
  }
  FileInfo info;
  if (!ctx.disk.StatNoFollow(dir + name, &info) || !info.is_regular) return false;
  return filed == nullptr || info.device != filed->device || info.inode != filed->inode;
}

}  // namespace

void RemoveReplacedFiles(Context& ctx, const AreaRecord& area, const std::string& area_dir,
                         const std::string& shown_dir, const TicRecord& tic) {
  if (!area.Replace || area.Passthrough || tic.replaces.empty() || IsNull(tic.replaces)) return;
  const std::string& mask = tic.replaces;
  if (!IsPlainReplacesMask(mask)) {
    ctx.log.Line('!', " replaces (%s) of file (%s) is no plain file mask, nothing removed",
                 mask.c_str(), tic.file.c_str());
    return;
  }
  FileInfo filed_info;
  const FileInfo* filed = ctx.disk.Stat(area_dir + tic.file, &filed_info) ? &filed_info : nullptr;
  const int limit = ctx.config.main.REPLACELIMIT;
  std::vector<std::string> doomed;
  const NameList names = ctx.disk.ListNames(area_dir, mask);
  NameList::Reader next(names);
  for (std::string name; next.Next(&name);) {
    if (!MayReplace(ctx, area, area_dir, name, tic, filed)) continue;
    if (static_cast<int>(doomed.size()) >= limit) {
      ctx.log.Line('!',
                   " replaces (%s) of file (%s) matches more than REPLACELIMIT (%d) files, "
                   "nothing removed",
                   mask.c_str(), tic.file.c_str(), limit);
      return;
    }
    doomed.push_back(name);
  }

  const std::string shown_new = shown_dir + tic.file;
  std::vector<std::string> removed;
  for (const std::string& name : doomed) {
    const std::string shown_old = shown_dir + name;
    Status status = ctx.disk.Remove(area_dir + name);
    if (status.ok()) {
      ctx.log.Line('F', " file (%s) replaced by (%s), unlinked", shown_old.c_str(),
                   shown_new.c_str());
      removed.push_back(name);
    } else {
      ctx.log.Line('!', " file (%s) replaced by (%s) but not unlinked: %s", shown_old.c_str(),
                   shown_new.c_str(), NamesIn(area_dir, status.message()).c_str());
    }
  }
  const OptionalSetting& desc_file = ctx.config.main.DESCFILE;
  if (removed.empty() || !desc_file) return;
  Status status = RemoveDescEntries(ctx.disk, ctx.config.main, area_dir + *desc_file, removed);
  if (!status.ok()) {
    ctx.log.Line('!', " description file (%s) keeps the entries of replaced files: %s",
                 (shown_dir + *desc_file).c_str(), status.message().c_str());
  }
}

}  // namespace quvix
