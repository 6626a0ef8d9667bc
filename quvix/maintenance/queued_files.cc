#include "quvix/maintenance/queued_files.h"

#include "quvix/foundation/text.h"
#include "quvix/outbound/names.h"

namespace quvix {

void QueuedFiles::Add(const FlowLine& line) {
  if (!line.Queued()) return;
  const std::string name = ToUpperAscii(PathName(line.path));
  if (line.path[0] == '/')
    in_dirs_[ToUpperAscii(DirectoryOf(line.path))].insert(name);
  else
    anywhere_.insert(name);
}

bool QueuedFiles::Names(const std::string& dir, const std::string& name) const {
  const std::string upper = ToUpperAscii(name);
  if (anywhere_.count(upper) > 0) return true;
  const auto names = in_dirs_.find(ToUpperAscii(dir));
  return names != in_dirs_.end() && names->second.count(upper) > 0;
}

}  // namespace quvix
