#include "quvix/maintenance/queued_files.h"

#include "quvix/foundation/text.h"

namespace quvix {

void QueuedFiles::Add(const FlowLine& line) {
  if (!line.Queued()) return;
  if (line.path[0] == '/')
    paths_.insert(ToUpperAscii(line.path));
  else
    names_.insert(ToUpperAscii(PathName(line.path)));
}

bool QueuedFiles::Names(const std::string& dir, const std::string& name) const {
  if (!names_.empty() && names_.count(ToUpperAscii(name)) > 0) return true;
  return !paths_.empty() && paths_.count(ToUpperAscii(dir + name)) > 0;
}

}  // namespace quvix
