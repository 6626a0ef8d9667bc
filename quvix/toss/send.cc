#include "quvix/toss/send.h"

#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/outbound/names.h"
#include "quvix/outbound/outbound.h"
#include "quvix/tic/tic_record.h"
#include "quvix/toss/tic_log.h"

namespace quvix {

namespace {

struct SendOptions {
  std::string box;  // box directory name
  bool move = false;
  bool with_tic = false;
};

// Hands one TIC and its data file to the box. The TIC goes only after its data file, so a
// file whose move failed keeps its TIC in the inbound.
void SendOne(Context& ctx, const SendOptions& opt, const std::string& tic_name,
             const TicRecord& tic) {
  const std::string& inbound = ctx.config.main.INBOUNDDIR;
  // Without BOXOUTBOUNDDIR its text NULL stands in front of the box name.
  const std::string box_dir = SettingText(ctx.config.main.BOXOUTBOUNDDIR) + opt.box;
  const std::string file_path = inbound + tic.file;
  const std::string tic_path = inbound + tic_name;
  const bool file_there = ctx.disk.FileClass(file_path) != 0;
  if (!file_there) {
    ctx.log.Line('!', "file %s not found (tic: %s)", file_path.c_str(), tic_name.c_str());
  }
  MyMkDir(ctx.disk, ctx.log, box_dir);
  const std::string file_dest = box_dir + "/" + tic.file;
  const std::string tic_dest = box_dir + "/" + tic_name;

  if (opt.move) {
    if (MoveIntoBox(ctx, file_path, file_dest)) {
      ctx.log.Line('.', "file (%s) was moved to (%s)", file_path.c_str(), file_dest.c_str());
    } else if (file_there) {
      ctx.log.Line('!', "file (%s) can't be moved to (%s)", file_path.c_str(), file_dest.c_str());
      return;
    }
    if (opt.with_tic) {
      if (MoveIntoBox(ctx, tic_path, tic_dest)) {
        ctx.log.Line('.', "tic (%s) was moved to (%s)", tic_path.c_str(), tic_dest.c_str());
      } else {
        ctx.log.Line('!', "tic (%s) can't be moved to (%s)", tic_path.c_str(), tic_dest.c_str());
      }
    } else {
      ctx.log.Line('.', "tic (%s) ignored and deleted", tic_name.c_str());
      (void)ctx.disk.Remove(tic_path);
    }
    return;
  }

  // Copies reach the box whole (staged beside the boxes), as the toss's do.
  if (StagedBoxCopy(ctx, file_path, file_dest).ok()) {
    ctx.log.Line('.', "file (%s) was copied to (%s)", file_path.c_str(), file_dest.c_str());
  } else if (file_there) {
    ctx.log.Line('!', "file (%s) can't be copied to (%s)", file_path.c_str(), file_dest.c_str());
  }
  if (opt.with_tic) {
    if (StagedBoxCopy(ctx, tic_path, tic_dest).ok()) {
      ctx.log.Line('.', "tic (%s) was copied to (%s)", tic_path.c_str(), tic_dest.c_str());
    } else {
      ctx.log.Line('!', "tic (%s) can't be copied to (%s)", tic_path.c_str(), tic_dest.c_str());
    }
  } else {
    ctx.log.Line('.', "tic (%s) was ignored", tic_path.c_str());
  }
}

}  // namespace

void SendCommand(Context& ctx, const std::string& address, const std::string& flavour,
                 const std::string& mode, const std::string& tic_word, bool long_box) {
  const MainSettings& main = ctx.config.main;
  const bool direct = EqualsNoCase(flavour, "Direct");
  SendOptions opt;
  opt.move = EqualsNoCase(mode, "move");
  opt.with_tic = EqualsNoCase(tic_word, "no");

  ctx.log.Line('*', " scanning inbound directory for *.tic's");
  const std::vector<std::string> tics = ctx.disk.List(main.INBOUNDDIR, "*.tic");
  if (tics.empty()) {
    ctx.log.Line('*', " no one of (*.TIC's) not found");
    return;
  }
  for (const std::string& tic_name : tics) {
    const TicRecord tic = ReadTic(ctx.disk, main.INBOUNDDIR + tic_name);
    for (const std::string& area : main.SENDAREA) {
      if (!EqualsNoCase(area, tic.area)) continue;
      opt.box = MakeFileBox(ctx.log, address, direct, long_box);
      LogTicBlock(ctx.log, tic_name, tic);
      if (!IsPlainFileName(tic.file)) {
        ctx.log.Line('!', "tic (%s) names no plain file (%s), left alone", tic_name.c_str(),
                     tic.file.c_str());
        break;
      }
      SendOne(ctx, opt, tic_name, tic);
    }
  }
}

}  // namespace quvix
