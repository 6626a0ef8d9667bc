// The record of an idle-link check that is about to change files: the link, the old TICs and
// files it deletes, whether the link turns passive, and its warning. The check writes it whole
// into HOMEDIR before it deletes anything and removes it once the link file and the warning are
// written, so a run killed in between leaves what it was doing, and the next run finishes it
// before it starts a check of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/disk.h"
#include "quvix/platform/status.h"

namespace quvix {

// The record's name in HOMEDIR.
inline constexpr char kOldCheckJournalFile[] = "oldcheck.qvx";

// One old TIC and what goes with it.
struct RecordedTic {
  std::string tic;   // absolute path
  std::string data;  // absolute path of the data file that goes with it ("" for none)
  std::string file;  // the TIC's File, as it reads
  bool operator==(const RecordedTic&) const = default;
};

struct RecordedCheck {
  std::string link;  // the link's address, as the link file gives it
  bool bso = false;  // the TICs are named by the node's flow files (else they lie in a box)
  bool set_passive = false;
  std::vector<RecordedTic> tics;
  std::vector<std::string> warning;  // the warning's lines, complete ("" when none is sent)
  bool operator==(const RecordedCheck&) const = default;
};

// The record's text: one line per field, each value with "%", control characters and
// DEL written as "%XX", ending with an "End" line. Pure.
std::string FormatRecordedCheck(const RecordedCheck& check);
// Reads a record's text back; nullopt for a text that is not a whole record. Pure.
std::optional<RecordedCheck> ParseRecordedCheck(std::string_view text);

// Writes the record whole: into a hidden file beside path, flushed, renamed to path.
Status WriteRecordedCheck(Disk& disk, const std::string& path, const RecordedCheck& check);
// The record at path; nullopt when there is none (or it is not a whole record).
std::optional<RecordedCheck> ReadRecordedCheck(Disk& disk, const std::string& path);

}  // namespace quvix
