// The files of the names after the one being hatched, read on the run's reader threads
// meanwhile, so that reading large files and the work of hatching each (its TICs, flow lines
// and queue entries) overlap instead of taking turns. It begins once a file was large (a small
// file is read faster than it is handed to another thread) and ends at the next small one. A
// name is read ahead only as a regular file itself in the hatch's directory, never through a
// link; whether it is hatched at all is decided in its turn, which uses the reading only if
// the file is still the one that was read.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "quvix/foundation/file_reader.h"
#include "quvix/platform/disk.h"

namespace quvix {

class HatchLookAhead {
 public:
  // names are those of dir (ending in "/") in the order they are hatched; a name for which
  // wanted is false is never read ahead. With enabled false (a disk that threads may not
  // share) nothing is.
  HatchLookAhead(Disk& disk, FileReader& reader, std::string dir,
                 const std::vector<std::string>& names,
                 std::function<bool(const std::string&)> wanted, bool enabled);

  // The reading asked for names[i] (empty when none was), whose turn has come; the names
  // before it are done with.
  FileReader::Ahead Take(size_t i);
  // The file in its turn was read, size bytes: a large one starts the reading ahead of the
  // next names' files, a small one ends it.
  void Saw(uint64_t size);

 private:
  void TopUp();

  Disk& disk_;
  FileReader& reader_;
  const std::string dir_;
  const std::vector<std::string>& names_;
  const std::function<bool(const std::string&)> wanted_;
  const bool enabled_;
  struct Asked {
    size_t index;  // in names
    FileReader::Ahead ahead;
  };
  bool on_ = false;
  size_t turn_ = 0;          // the name whose turn it is
  size_t next_ = 0;          // the first name not yet looked at for reading ahead
  std::deque<Asked> asked_;  // for names after turn_, in their order
};

}  // namespace quvix
