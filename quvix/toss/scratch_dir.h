// A private directory for the toss's own working files: the file_id.diz taken out of an
// archive, and the file_id.diz and the archive that a repack makes. It lies in the directory of
// the received files (so its results move into place by a rename) under a name that no listing
// of TICs or data files takes up, and nothing is made in the received files' directory itself,
// so no working file ever takes, overwrites or deletes the name of a received file, whatever
// its letter case.
#pragma once

#include <string>

#include "quvix/platform/disk.h"
#include "quvix/platform/status.h"

namespace quvix {

class ScratchDir {
 public:
  // parent: absolute, ending in "/". Nothing is made until Make.
  ScratchDir(Disk& disk, std::string parent);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Makes the directory under a new name (never one that exists); false with the reason in
  // *error when none could be made.
  bool Make(Status* error);
  // The directory, absolute and ending in "/" ("" before Make succeeded).
  const std::string& path() const { return path_; }

 private:
  Disk& disk_;
  std::string parent_;
  std::string path_;
};

// The scratch directories in parent that runs now ended left (killed ones), with what they hold.
void RemoveStaleScratchDirs(Disk& disk, const std::string& parent);

}  // namespace quvix
