// Hatching: putting local files into a file echo. For every file that a mask matches, each
// link of the area's Link list receives a fresh TIC and the file through the same outbound
// writers as a forwarded file (T-Mail boxes or BinkleyTerm-style flow files). The file itself
// stays where it lies; with BinkStyle Old the flow file names it there, by its absolute path.
//
// A link's data file is placed before its TIC and the TIC is taken back when the file could
// not be placed, so no link receives a TIC without its file. A delivery that failed is put into
// the station's delivery queue. Every delivery of a file is queued before the first is made, so
// a hatch killed in the middle of its sends leaves the rest there; the next HATCH, AUTOHATCH or
// toss works them off at its start. The flow lines of a run are appended in batches, as the
// toss's are (a BSO delivery is marked done once its lines are in the flow file), and its BSO
// TICs are written on the TIC writer's thread where the program allows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quvix/announce/announce_run.h"
#include "quvix/config/blocks.h"
#include "quvix/hatch/hatch_list.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/flow_batch.h"
#include "quvix/run/context.h"
#include "quvix/run/setting_dirs.h"
#include "quvix/tic/tic_namer.h"
#include "quvix/tic/tic_record.h"

namespace quvix {

// What one HATCH or AUTOHATCH command keeps from one Hatch call to the next.
struct HatchRun {
  // Takes HOMEDIR as an absolute directory and removes the scratch TICs that a killed run left
  // there. REQUIRES: the run holds the busy flag (start-up takes it for HATCH and AUTOHATCH).
  //
  // Every path of a hatch is absolute. HOMEDIR is taken from the program's directory when
  // relative; the outbound directories and the flag file after the hatch from HOMEDIR. A
  // HATCH mask is taken from the directory the program was started in, an AUTOHATCH mask from
  // its area's directory (which is taken from the program's directory).
  explicit HatchRun(Context& ctx);

  std::string home;  // HOMEDIR, absolute, ending in "/": where the TICs are written first
  SettingDirs dirs;  // the outbound directories, absolute while the run lasts
  TicNamer namer;
  AnnounceRun announce;
  bool hatched = false;  // a file was accepted in this run (never cleared)
  // The station's delivery queue (HOMEDIR + kDeliveryQueueFile), read at the start or when a
  // file is first queued.
  std::unique_ptr<DeliveryQueue> queue;
  // The flow lines of the run's BSO deliveries, appended in batches as the toss appends its
  // own; made with the queue, whose deliveries it marks done (declared after it, so it is
  // emptied first).
  std::unique_ptr<FlowBatch> flows;
  // AutoHatch: the block being worked on, its AlreadyHatched names, and the names of its own
  // files (hatch list, completion marker), which are never hatched.
  const AutohatchRecord* block = nullptr;
  HatchedNames already_hatched;
  // Appends each name added to already_hatched to the block's hatch list at once.
  std::unique_ptr<HatchListAppender> list_appender;
  std::vector<std::string> own_files;
  // AutoHatch: what the block's portion holds so far, and whether it is used up for today.
  int portion_files = 0;
  int64_t portion_bytes = 0;
  bool limit_end = false;
};

// Makes the hatched deliveries still in the station's delivery queue, left by a hatch that was
// killed in the middle of its sends or whose sends failed, before a command hatches anything
// new. One that an earlier run made before it was killed is not made again; one whose link or
// file is gone is dropped. The toss's own entries are left to the toss.
void ResumeQueuedHatches(Context& ctx, HatchRun& run);

// One call of Hatch.
struct HatchRequest {
  std::string area_tag;
  std::string mask;             // a file name or DOS mask, with or without a directory
  std::string base_dir;         // absolute, ending in "/": where a relative mask is taken from
  std::string description;      // one line
  std::string replaces;         // the Replaces mask of every TIC (IsPlainReplacesMask); "": none
  bool is_auto = false;         // called by AutoHatch
  bool use_hatch_list = false;  // skip the names of run.already_hatched and record new ones
  bool build_announce = true;   // make the new-files report at the end
};

// Hatches every regular file that the mask matches, in listing order. A tag that names no
// area is fatal ("HATCH", "filearea (%s) not found") at the first file accepted, before any
// TIC is written for it. Directories, hidden files, special files and names with control
// characters are skipped with a log line, and so is a file that cannot be read (its size and
// CRC-32 come from one reading).
void Hatch(Context& ctx, HatchRun& run, const HatchRequest& request);

// The HATCH command: one Hatch call with the command's three words and the mask of its
// REPLACES words ("" without them); a relative mask is taken from the directory the program
// was started in.
void HatchCommand(Context& ctx, const std::string& area_tag, const std::string& mask,
                  const std::string& description, const std::string& replaces);

// Why the words after HATCH (words[0] is the command word) are refused: "" when they are the
// three of the plain form, or those followed by REPLACES (any case) and a plain mask that a
// TIC's Replaces line holds whole.
std::string RefusedHatchWords(const std::vector<std::string>& words);

}  // namespace quvix
