// The files that lines of flow files still queue, held so that asking about one file costs the
// same however many lines the outbound holds: a line with an absolute path names that path, a
// relative one (which a mailer resolves on its own) every file of its last component, both
// ignoring case, as FlowLineNames compares them. The names are kept per directory, so a line
// costs its name, not its whole path.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "quvix/outbound/flow_file.h"

namespace quvix {

class QueuedFiles {
 public:
  // A line that queues nothing is passed over.
  void Add(const FlowLine& line);
  // True when an added line names the file dir + name (dir absolute, ending in "/").
  bool Names(const std::string& dir, const std::string& name) const;

 private:
  using Names_ = std::unordered_set<std::string>;
  std::unordered_map<std::string, Names_> in_dirs_;  // upper-cased directory -> its names
  Names_ anywhere_;  // last components of relative paths, upper-cased
};

}  // namespace quvix
