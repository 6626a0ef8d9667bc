// The announcements of one toss or hatch run: the list of new files, the run totals, the
// new-echo and new-files line lists, and the calls that the toss and the hatch make at the
// start of a run, for each filed file, for each created area and at the end of the run.
//
// One AnnounceRun is created by the command (TOSS, HATCH, AUTOHATCH) and passed explicitly.
// Every entry point below does nothing when no ANNOUNCE block is configured, so callers may
// call them unconditionally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quvix/announce/templates.h"

namespace quvix {

struct Context;

// Rooms of the new-files list (characters; one less than the stored widths).
inline constexpr size_t kMaxNewFiles = 900;
inline constexpr size_t kNewFileDescLines = 50;
inline constexpr size_t kNewFileDescChars = 99;
inline constexpr size_t kNewFileNameChars = 119;
inline constexpr size_t kNewFileAreaChars = 59;
inline constexpr size_t kNewFileAreaDescChars = 139;
inline constexpr size_t kNewFileOriginChars = 99;
inline constexpr size_t kNewFileSizeChars = 29;
inline constexpr size_t kNewFileGroupChars = 29;
inline constexpr size_t kNewFileFromChars = 99;

// One file put into an area in this run.
struct NewFileEntry {
  std::string file;               // the TIC's File
  std::string area;               // the TIC's Area
  std::string area_desc;          // the area's Description
  std::vector<std::string> desc;  // FILE_ID.DIZ lines, else LDesc, else Desc
  std::string origin;             // the TIC's Origin
  std::string size;               // the TIC's Size, as text
  std::string group;              // the area's Group
  std::string from;               // the TIC's From ("" for a hatch)
};

struct AnnounceRun {
  std::vector<NewFileEntry> new_files;    // NewFileList, in processing order (sorted per report)
  uint32_t run_file_count = 0;            // RunFileCount
  uint64_t run_file_bytes = 0;            // RunFileBytes
  LineList files_lines{kFilesLinesRoom};  // FilesLines: the new-files report
  LineList reply_lines{kReplyLinesRoom};  // ReplyLines: the new-echo report
  uint32_t packet_serial = 0;             // PacketSerial: the last serial a packet used
  bool packet_written = false;            // a packet of this run took serials already
  bool list_full_logged = false;          // the 900-entry limit was met and logged
};

// Counts one file put into an area: RunFileCount + 1, RunFileBytes + Size (decimal digits after
// leading blanks, up to the first non-digit). Done whatever ANNOUNCE blocks exist.
void CountRunFile(AnnounceRun& run, const std::string& size_text);

// Appends an entry to the new-files list when ANNOUNCE blocks exist. Fields are cut at their
// rooms; description lines beyond 50 are dropped with a '!' log line; once 900 entries are held
// further entries are dropped and the first drop is logged with '!'.
void AddNewFile(Context& ctx, AnnounceRun& run, NewFileEntry entry);

// Start of a toss: the head of FECHOTEMPLATE into reply_lines (no area, no link, no TIC).
void StartNewEchoReport(Context& ctx, AnnounceRun& run);

// An area was created from the current TIC: the body of FECHOTEMPLATE in TIC mode.
void AnnounceCreatedArea(Context& ctx, AnnounceRun& run, const TicValues& tic);

// End of a toss: when something was tossed, first (if an area was created) the tail of
// FECHOTEMPLATE and the new-echo report, then the new-files report.
void FinishTossAnnouncements(Context& ctx, AnnounceRun& run, bool tossed, bool area_created);

// The reports themselves (the hatch calls CreateNewFilesReport directly).
void CreateNewFilesReport(Context& ctx, AnnounceRun& run);
void CreateNewFechoReport(Context& ctx, AnnounceRun& run);

}  // namespace quvix
