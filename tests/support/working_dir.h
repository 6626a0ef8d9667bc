// The process's working directory changed for the life of one object, for tests of the code
// that start-up runs with relative names (the configuration files, error.log); the directory
// the test ran in comes back afterwards.
#pragma once

#include <string>

#include "quvix/platform/platform.h"

namespace quvix::testing {

class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& dir) : old_(WorkingDirectory()) {
    ok_ = ChangeWorkingDirectory(dir).ok();
  }
  ~ScopedWorkingDir() {
    if (!old_.empty()) (void)ChangeWorkingDirectory(old_);
  }
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

}  // namespace quvix::testing
