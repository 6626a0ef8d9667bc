/*
 * Works through the configured AUTOHATCH blocks in order, hatching the files that each block's
 * masks match and its hatch list does not name yet. One HatchRun carries the state: delivery
 * queue, announcements and the hatched flag last for the whole run, while names, own files and
 * portion counters are set up again for each block. Queued deliveries are resumed before the first
 * block, and the report comes after the last. A block stops early when its portion is used up, and
 * its list keeps that for the next run.
 */
#include "quvix/hatch/autohatch.h"

#include <ctime>
#include <optional>
#include <string>

#include "quvix/config/file_names.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/hatch/hatch.h"
#include "quvix/hatch/hatch_list.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

constexpr char kAutoDescription[] = "Autohatched file from Quvix Ah daemon";

std::tm Today(Context& ctx) { return ctx.clock.Local(ctx.clock.Now()); }

// Replaces the whole list with the names in run.already_hatched and the current run.limit_end, so
// both must be up to date before the call. A failed write is only logged.
void WriteNewHatchList(Context& ctx, const HatchRun& run, const std::string& list) {
  ctx.log.Line('K', " (WriteNewHatchList)");
  const std::string text = FormatHatchList(run.already_hatched.names(), run.limit_end, Today(ctx));
  Status s = WriteFileAtomically(ctx.disk, list, text);
  if (!s.ok())
    ctx.log.Line('!', " can't write hatch list (%s): %s", list.c_str(), s.message().c_str());
}

// The marker is in place before the list goes: a run killed between the two leaves a
// completed block, never one that starts again from an empty list.
void MarkComplete(Context& ctx, const std::string& list, const std::string& marker) {
  ctx.log.Line('*', "Hatched complete");
  Status s = WriteFileAtomically(ctx.disk, marker, "");
  if (!s.ok()) {
    ctx.log.Line('!', " can't create (%s): %s", marker.c_str(), s.message().c_str());
    // The list stays, so the next run still knows which names were hatched.
    return;
  }
  (void)ctx.disk.Remove(list);
}

// One AUTOHATCH block, from finding its area to writing its hatch list.
void RunBlock(Context& ctx, HatchRun& run, const AutohatchRecord& block, int index) {
  ctx.log.Line('*',
               " Comparing FileArea (%s) from Structure (%d) with all FileAreas from "
               "\"areas.ctl\"",
               block.AreaTag.c_str(), index);
  // Hatch ends the program on an unknown tag; looking it up here costs only this block.
  const std::optional<size_t> found = ctx.config.FindArea(block.AreaTag);
  if (!found) {
    ctx.log.Line('!', " Coincidence not found. FileArea (%s) is unknown for me",
                 block.AreaTag.c_str());
    ctx.log.Line('*', " Error: Go to Next FileArea");
    return;
  }
  const AreaRecord* area = &ctx.config.areas[*found];
  ctx.log.Line('*', " Coincidence found. (%s) <-> (%s)", block.AreaTag.c_str(), area->Tag.c_str());
  ctx.log.Line('*', " Changing (%s) Directory to (%s)", ctx.config.main.HOMEDIR.c_str(),
               SettingText(area->Path).c_str());
  // Must come before Path is dereferenced for dir below.
  if (area->Passthrough) {
    ctx.log.Line('!', " FileArea (%s) has no directory", area->Tag.c_str());
    return;
  }
  const std::string dir =
      AbsoluteDir(ctx.program_dir.empty() ? run.home : ctx.program_dir, *area->Path);
  FileInfo info;
  if (!ctx.disk.Stat(dir, &info) || !info.is_dir) {
    ctx.log.Line('!', " couldn't change to directory (%s)", dir.c_str());
    return;
  }
  const std::string list = HatchListName(dir, area->Tag);
  const std::string marker = CompletionMarkerName(dir, area->Tag);
  if (ctx.disk.FileClass(marker) != 0) {
    ctx.log.Line('*', " Hatched Already Complete");
    return;
  }

  // Each block has its own list: names of another area's directory never count here.
  run.block = &block;
  run.already_hatched.Clear();
  // Hatch compares these with bare listed names, so the directory is cut off: with dir "/a/" (3
  // characters), "/a/x" becomes "x".
  run.own_files = {list.substr(dir.size()), marker.substr(dir.size())};
  // Hatch adds to both counters across the block's masks, so the limits apply to the block, not to
  // each mask.
  run.portion_files = 0;
  run.portion_bytes = 0;

  ctx.log.Line('*', " HatchList :: %s", list.c_str());
  TouchFile(ctx.disk, list);
  HatchListState state;
  ReadHatchList(ctx.disk, list, run.already_hatched, state);
  // Also overwrites the value left by the block before, which would otherwise stop this one after
  // its first mask.
  run.limit_end = state.limit_end;

  bool ended = false;
  if (run.limit_end) {
    if (LimitStillHolds(state, Today(ctx))) {
      ctx.log.Line('*', " (%s) :: Limit End", block.AreaTag.c_str());
      ended = true;
    } else {
      // Cleared before the write, which stores the flag, and before the appender is opened on the
      // list.
      run.limit_end = false;
      WriteNewHatchList(ctx, run, list);
    }
  }

  if (!ended && !block.FILE.empty()) {
    run.list_appender = std::make_unique<HatchListAppender>(ctx.disk, ctx.clock, ctx.log, list);
    for (size_t m = 0; m < block.FILE.size(); ++m) {
      ctx.log.Line('*', " Listing (Files) :: Total = (%zu)", block.FILE.size());
      ctx.log.Line('*', " (Files) :: Current = (%zu)", m);
      ctx.log.Line('*', " Begin Hatching :: (%s)", block.FILE[m].c_str());
      HatchRequest request;
      request.area_tag = block.AreaTag;
      request.mask = block.FILE[m];
      request.base_dir = dir;
      request.description = kAutoDescription;
      request.is_auto = true;
      request.use_hatch_list = true;
      // AutoHatch makes one report for all blocks at the end.
      request.build_announce = false;
      Hatch(ctx, run, request);
      ctx.log.Line('*', " FilesLimit :: (%d)", run.portion_files);
      ctx.log.Line('*', " SizeLimit :: (%lld)", static_cast<long long>(run.portion_bytes));
      // Masks not reached wait for a later run. With FILESLIMIT 3, the fourth file is still
      // hatched and then sets the flag.
      if (run.limit_end) break;
    }
    run.list_appender.reset();  // the list is replaced below
    // Complete only once every mask of the block has found nothing new.
    if (!run.hatched) {
      // run.hatched is never cleared, so a file accepted in an earlier block also keeps this
      // marker from being written in this run.
      MarkComplete(ctx, list, marker);
      run.block = nullptr;
      return;
    }
  }

  if (run.hatched) {
    ctx.log.Line('*', " Writing new HatchList :: %s", list.c_str());
    // The appender added names only; this rewrite also records whether the portion is used up,
    // with today's date for the next run's check.
    WriteNewHatchList(ctx, run, list);
    run.already_hatched.Clear();
    run.portion_files = 0;
    run.portion_bytes = 0;
  }
  run.block = nullptr;
}

}  // namespace

void AutoHatch(Context& ctx) {
  HatchRun run(ctx);
  ResumeQueuedHatches(ctx, run);
  ctx.log.Line('*', " Listing \"Autohatch\" Structures :: Total = (%zu)",
               ctx.config.autohatches.size());
  int index = 0;
  for (const AutohatchRecord& block : ctx.config.autohatches) RunBlock(ctx, run, block, index++);
  // Touched even when nothing was hatched; a relative name is taken from HOMEDIR.
  if (ctx.config.main.CREATEFLAGAFTERAUTOHATCH)
    TouchFile(ctx.disk, AbsolutePath(run.home, *ctx.config.main.CREATEFLAGAFTERAUTOHATCH));
  CreateNewFilesReport(ctx, run.announce);
}

}  // namespace quvix
