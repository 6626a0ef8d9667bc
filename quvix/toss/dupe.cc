/*
 * Decides what becomes of a received data file and its TIC when they are refused or turn out to be
 * a dupe. Policies and bad TICs end in a few shared helpers that move or delete the pair, while
 * the dupe check has its own dispositions. Where both are moved or the file is moved and the TIC
 * deleted, the data file goes first, so a failed move leaves the pair together in the inbound. The
 * received file's CRC is kept in an object that the caller passes along, which saves reading the
 * file again.
 */
#include "quvix/toss/dupe.h"

#include <optional>
#include <vector>

#include "quvix/config/link_record.h"
#include "quvix/foundation/crc.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// Moves the data file of a refused TIC and then deletes the TIC; the log lines come in the
// order " tic unlinked", " file moved" once the move has worked.
void MoveThenUnlink(Context& ctx, const RefusedTic& r, const std::string& dest,
                    const char* moved_format, const std::string& dir_for_log) {
  if (!MyMoveFile(ctx.disk, ctx.log, r.FilePath(), AbsoluteDir(r.dir, dest) + r.file)) {
    ctx.log.Line('!', " couldn't move file (%s) to (%s), tic (%s) and file left in inbound",
                 r.file.c_str(), dest.c_str(), r.tic_name.c_str());
    return;
  }
  ctx.log.Line('F', " tic (%s) unlinked", r.tic_name.c_str());
  (void)ctx.disk.Remove(r.tic);
  if (dir_for_log.empty()) {
    // The format must suit dir_for_log: one %s when it is empty, two (file, then directory) when
    // it is not.
    ctx.log.Line('F', moved_format, r.file.c_str());
  } else {
    ctx.log.Line('F', moved_format, r.file.c_str(), dir_for_log.c_str());
  }
}

void DeleteBoth(Context& ctx, const RefusedTic& r, bool touch_file) {
  ctx.log.Line('F', " tic (%s) unlinked", r.tic_name.c_str());
  (void)ctx.disk.Remove(r.tic);
  if (!touch_file) return;
  ctx.log.Line('F', " file (%s) unlinked", r.file.c_str());
  (void)ctx.disk.Remove(r.FilePath());
}

void MoveToBadDir(Context& ctx, PolicyUse use, const RefusedTic& r, bool touch_file) {
  const OptionalSetting& bad_dir = ctx.config.main.BADDIR;
  if (!touch_file) {
    // Nothing may be formed from the File text: only the TIC goes.
    ctx.log.Line('F', " tic (%s) unlinked", r.tic_name.c_str());
    (void)ctx.disk.Remove(r.tic);
    return;
  }
  // ApplyPolicy can get here without BADDIR; DisposeBadTic tests the setting first and deletes
  // instead.
  if (!bad_dir) {
    ctx.log.Line('!', " (BADDIR) not defined, file (%s) left in inbound", r.file.c_str());
    return;
  }
  MoveThenUnlink(ctx, r, *bad_dir,
                 use == PolicyUse::kBadCrc ? " file (%s) moved to BadDir"
                                           : " file (%s) moved to bad directory",
                 "");
}

}  // namespace

// read_ is set before the attempt, so a failed reading is remembered and not repeated. A usable
// reading made ahead supplies the digest; otherwise the file is read here. Callers must ask
// failed() to tell a failure from a real CRC of 0.
uint32_t ReceivedCrc::Get() {
  if (!read_) {
    read_ = true;
    std::optional<AheadRead> ahead = reader_.Take(ahead_, seen_);
    if (ahead) {
      digest_ = DigestOf(ahead->info, std::move(ahead->sum));
    } else {
      error_ = ReadFileDigest(disk_, path_, &digest_, &reader_);
    }
  }
  return error_.ok() ? digest_.crc : 0;
}

void ApplyPolicy(Context& ctx, const Policy& policy, PolicyUse use, const RefusedTic& refused) {
  switch (policy.action) {
    case PolicyAction::kMoveTo:
      // Loading refuses MoveTo without its directory.
      MoveThenUnlink(ctx, refused, policy.dir.value_or(""), " file (%s) moved to (%s) directory",
                     policy.dir.value_or(""));
      break;
    case PolicyAction::kMove:
      MoveToBadDir(ctx, use, refused, /*touch_file=*/true);
      break;
    case PolicyAction::kDelete:
      DeleteBoth(ctx, refused, /*touch_file=*/true);
      break;
    // Both files stay where they are; a bad CRC at least leaves a line in the log.
    case PolicyAction::kNone:
      if (use == PolicyUse::kBadCrc) ctx.log.Line('*', " bad crc skipped");
      break;
  }
}

// PolicyUse::kOther selects the general wording of the log line, as no CRC is involved here.
void DisposeBadTic(Context& ctx, const RefusedTic& refused, bool touch_file) {
  if (ctx.config.main.BADDIR) {
    MoveToBadDir(ctx, PolicyUse::kOther, refused, touch_file);
  } else {
    DeleteBoth(ctx, refused, touch_file);
  }
}

bool DupeCheck(Context& ctx, const LinkRecord& link, const std::string& area_path,
               const RefusedTic& current, ReceivedCrc& crc) {
  // The parts are joined as they stand, so area_path must end in "/".
  std::string target = area_path + current.file;
  if (ctx.disk.FileClass(target) == 0) return false;
  // A received file that cannot be read is no dupe of anything (an empty file's CRC is 0 too).
  const uint32_t received = crc.Get();
  // The test for failure comes first, which also spares reading the area's copy when the received
  // file has no CRC.
  if (crc.failed() || received != FileCrc32(ctx.disk, target, &ctx.file_reader)) return false;
  // For such a link an identical file is no dupe, and the toss goes on without the " dupe catched"
  // line.
  if (link.OverWriteFiles) return false;
  ctx.log.Line('*', " dupe catched");
  const MainSettings& m = ctx.config.main;
  switch (m.DUPEOPTION) {
    case DupeOptionType::kMove: {
      // Loading refuses DUPEOPTION MOVE without DUPEDIR.
      const std::string dupe_dir = SettingText(m.DUPEDIR);
      const std::string dupes = AbsoluteDir(current.dir, dupe_dir);
      if (!MyMoveFile(ctx.disk, ctx.log, current.FilePath(), dupes + current.file)) {
        ctx.log.Line('!', " couldn't move file (%s) to (%s), tic (%s) and file left in inbound",
                     current.file.c_str(), dupe_dir.c_str(), current.tic_name.c_str());
        // True even though nothing was moved: the file is still a dupe and must not be filed, and
        // both files stay in the inbound.
        return true;
      }
      // The TIC follows once its data file has arrived, under the name used in the log.
      MyMoveFile(ctx.disk, ctx.log, current.tic, dupes + current.tic_name);
      return true;
    }
    case DupeOptionType::kKill:
      (void)ctx.disk.Remove(current.FilePath());
      (void)ctx.disk.Remove(current.tic);
      return true;
    case DupeOptionType::kForce:
      // FORCE leaves both files alone, so the caller files the received one despite the match.
      return false;
  }
  return false;
}

}  // namespace quvix
