// Hatch lists: the file in an area's directory that remembers, for one AUTOHATCH block, which
// files were hatched already and whether the portion of the day is used up; and the marker
// that says the block has hatched everything.
//
// A list is written in full to a hidden file beside it, flushed to disk and renamed over it,
// so a run killed at any moment leaves the old list or the new one, never a part.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quvix/base/log.h"
#include "quvix/platform/clock.h"
#include "quvix/platform/disk.h"
#include "quvix/platform/status.h"

namespace quvix {

// The AlreadyHatched names in the order they were added; lookups ignore ASCII case and cost
// the same however many names are held. Names are kept whole.
class HatchedNames {
 public:
  bool Contains(std::string_view name) const;
  // Appends a name unless it is held already (in any letter case).
  void Add(const std::string& name);
  void Clear();
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::unordered_set<std::string> keys_;  // upper-cased
};

// What a hatch list says besides its names.
struct HatchListState {
  bool limit_end = false;
  std::string current_date;  // CurrentDate: a day of the month, as text (at most 7 characters)
  std::string limit_date;    // LimitDate: "YYYY-MM-DD" of the day the limit was reached; ""
                             // in lists that do not have it
};

// The room of the CurrentDate text.
inline constexpr size_t kCurrentDateRoom = 7;
// Lines of a hatch list longer than this are no lines it ever wrote and are ignored.
inline constexpr size_t kHatchListLineRoom = 4096;

// One line of a hatch list, as the configuration files read lines: leading blanks and tabs
// removed, comments and empty lines skipped, keywords ignoring case; AlreadyHatched adds its
// quoted name, LimitEnd takes Yes/No, CurrentDate and LimitDate a quoted text; other lines
// are ignored. Pure.
void TakeHatchListLine(std::string_view line, HatchedNames& names, HatchListState& state);

// Reads a hatch list: its names appended, the state set from it. A list that cannot be opened
// changes nothing.
void ReadHatchList(Disk& disk, const std::string& path, HatchedNames& names, HatchListState& state);

// The text of a hatch list, lines ending with CR LF: two comment lines, an empty line, one
// AlreadyHatched line per name, an empty line, then "LimitEnd No", or "LimitEnd Yes", the
// LimitDate of today and, last and without a line end, CurrentDate with today's day of the
// month (older readers use that line alone). today is local time. Pure.
std::string FormatHatchList(const std::vector<std::string>& names, bool limit_end,
                            const std::tm& today);

// Whether a limit recorded in a hatch list still holds today (local time): with a LimitDate,
// until the next calendar day; without one, as long as today's day of the month is not
// greater than CurrentDate. Pure.
bool LimitStillHolds(const HatchListState& state, const std::tm& today);

// Replaces the file at path with text: written to a hidden file beside it, flushed, renamed
// over it. On failure the old file stays and nothing else is left behind.
Status WriteFileAtomically(Disk& disk, const std::string& path, const std::string& text);

// How often the names appended to a hatch list are flushed to disk: after this many files or
// this long since the last flush, whichever comes first. A run killed (or a host that fails)
// between two flushes hatches again at most the files of the last stretch.
inline constexpr int kHatchListSyncFiles = 16;
inline constexpr int64_t kHatchListSyncMillis = 1000;

// Appends the names of a block's newly hatched files to its hatch list, one whole line each,
// as each file is handed out, so that a killed run does not hatch them again. Every append
// reaches the file at once (the list is read whole at every instant: a line cut short by a
// kill lacks its closing quote and is ignored); the flushes to disk come as above. The list
// must not be replaced while an appender holds it open: Close first.
class HatchListAppender {
 public:
  HatchListAppender(Disk& disk, Clock& clock, Log& log, std::string path);
  ~HatchListAppender() { Close(); }
  HatchListAppender(const HatchListAppender&) = delete;
  HatchListAppender& operator=(const HatchListAppender&) = delete;

  void Add(const std::string& name);
  // Flushes what is not on disk yet and closes the list.
  void Close();

 private:
  void Fail(const Status& why);

  Disk& disk_;
  Clock& clock_;
  Log& log_;
  std::string path_;
  std::unique_ptr<OutputFile> file_;
  bool opened_ = false;  // the open was tried (it is tried at the first name)
  int unsynced_ = 0;
  int64_t last_sync_ = 0;
};

}  // namespace quvix
