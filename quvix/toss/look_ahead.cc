/*
 * Hands out TIC names in listing order while later data files are read ahead. Next empties the
 * queue before going back to the listing, then TopUp refills it; Saw switches refilling by file
 * size. Each queued reading finds its file through OpenNamedDataFile.
 */
#include "quvix/toss/look_ahead.h"

#include <algorithm>
#include <utility>

#include "quvix/tic/tic_record.h"

namespace quvix {

LookAhead::LookAhead(Disk& disk, FileReader& reader, std::string inbound, NameList::Reader& listing,
                     bool enabled)
    : disk_(disk),
      reader_(reader),
      inbound_(std::move(inbound)),
      listing_(listing),
      enabled_(enabled) {}

bool LookAhead::Next(std::string* listed, FileReader::Ahead* ahead) {
  if (peeked_.empty()) {
    if (!listing_.Next(listed)) return false;
    *ahead = FileReader::Ahead();
  } else {
    *listed = std::move(peeked_.front().listed);
    *ahead = std::move(peeked_.front().ahead);
    peeked_.pop_front();
  }
  TopUp();
  return true;
}

void LookAhead::Saw(uint64_t size) {
  // Switching off drops nothing: names already queued still come out of Next first.
  on_ = enabled_ && size >= FileReader::kReadAheadFrom;
  TopUp();
}

// As many files are asked for as there are threads to read them: each thread has one to read,
// and the next is asked for as soon as one is taken.
void LookAhead::TopUp() {
  if (!on_) return;
  const size_t depth = reader_.AheadThreads();
  std::string listed;
  // Size is tested first, since a name taken with the queue full would be lost. At depth 2 with
  // one queued, one more is taken.
  while (peeked_.size() < depth && listing_.Next(&listed)) {
    // The strings are copied because listed changes while the opener may still wait.
    FileReader::Opener open = [&disk = disk_, inbound = inbound_, tic = inbound_ + listed] {
      return OpenNamedDataFile(disk, inbound, tic);
    };
    peeked_.push_back(Peeked{listed, reader_.ReadAhead(std::move(open), /*keep_ends=*/true)});
  }
}

std::unique_ptr<InputFile> OpenNamedDataFile(Disk& disk, const std::string& inbound,
                                             const std::string& tic_path) {
  std::unique_ptr<InputFile> tic_file = disk.OpenRegular(tic_path);
  if (!tic_file) return nullptr;
  const TicRecord tic = ReadTic(std::move(tic_file));
  auto plain = [](const std::string& name, bool cut) { return !cut && IsPlainFileName(name); };
  if (!plain(tic.file, tic.file_cut)) return nullptr;
  Status why;
  std::unique_ptr<InputFile> data = disk.OpenRegular(inbound + tic.file, &why);
  // Only a missing File falls back to LFile; other failures return nullptr.
  if (data || why.code() != ENOENT || tic.lfile.empty() || !plain(tic.lfile, tic.lfile_cut)) {
    return data;
  }
  return disk.OpenRegular(inbound + tic.lfile);
}

}  // namespace quvix
