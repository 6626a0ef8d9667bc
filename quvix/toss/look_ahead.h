// The data files of the TICs next in the inbound's listing, read on the run's reader threads
// while the TIC before them is tossed, so that reading large files and the work of each TIC
// (its checks, TICs, flow lines and moves) overlap instead of taking turns.
//
// It begins once a TIC's data file was large (a small file is read faster than it is handed to
// another thread) and ends at the next small one. A TIC read ahead is looked at only for its
// File (or LFile, when no file has that name): a plain name, not cut, of a regular file in the
// inbound, opened without following a link. Everything else about it is checked in its turn,
// before what was read is used, and only if the file is still the one that was read.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "quvix/foundation/file_reader.h"
#include "quvix/platform/disk.h"
#include "quvix/platform/name_list.h"

namespace quvix {

class LookAhead {
 public:
  // Takes the TICs from listing, the names of TICs in inbound (absolute, ending in "/"). With
  // enabled false (a disk that threads may not share) nothing is read ahead.
  LookAhead(Disk& disk, FileReader& reader, std::string inbound, NameList::Reader& listing,
            bool enabled);

  // The next TIC of the listing and the reading asked ahead for its data file (empty when
  // none was); false at the listing's end.
  bool Next(std::string* listed, FileReader::Ahead* ahead);
  // The TIC in its turn had its data file of size bytes read: a large one starts the reading
  // ahead of the next TICs' files, a small one ends it.
  void Saw(uint64_t size);

 private:
  struct Peeked {
    std::string listed;
    FileReader::Ahead ahead;
  };
  void TopUp();

  Disk& disk_;
  FileReader& reader_;
  const std::string inbound_;
  NameList::Reader& listing_;
  const bool enabled_;
  bool on_ = false;
  std::deque<Peeked> peeked_;  // taken from the listing, in its order
};

// What the reading ahead opens for the TIC at tic_path: the data file its File (or LFile)
// names in inbound, when that is a plain name of a regular file there; nullptr otherwise.
std::unique_ptr<InputFile> OpenNamedDataFile(Disk& disk, const std::string& inbound,
                                             const std::string& tic_path);

}  // namespace quvix
