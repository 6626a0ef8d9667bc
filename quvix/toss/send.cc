#include "quvix/toss/send.h"

#include "quvix/base/fatal.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/outbound/names.h"
#include "quvix/outbound/outbound.h"
#include "quvix/run/setting_dirs.h"
#include "quvix/tic/tic_format.h"
#include "quvix/tic/tic_record.h"
#include "quvix/toss/tic_log.h"

namespace quvix {

namespace {

struct SendOptions {
  std::string box;    // box directory name
  std::string boxes;  // BOXOUTBOUNDDIR as configured, as the log names it
  bool move = false;
  bool with_tic = false;
  const LinkRecord* link = nullptr;  // the box's link: the TIC is written for it
};

// The TIC the box's link gets, as the toss writes it for a link: From our Aka for it, its To
// and Pw, our Path line and every system that has the file in SeenBy. SEND tests no CRC: the
// received one goes on, in the form every TIC of ours has when it is a number.
std::string TicForLink(Context& ctx, const LinkRecord& link, TicRecord tic,
                       const std::string& file_at) {
  FileInfo info;
  if (ctx.disk.Stat(file_at, &info) && info.is_regular) tic.size = std::to_string(info.size);
  tic.crc = NormalizedTicCrc(tic.crc);
  TicDestination d;
  d.aka = link.Aka;
  d.address = link.Link;
  d.password = link.Password;
  const std::optional<size_t> area = ctx.config.FindArea(tic.area);
  d.area_description = area ? ctx.config.areas[*area].Description : tic.area_desc;
  d.utc = ctx.config.main.UTC;
  d.lfile = link.LFile;
  const int64_t now = ctx.clock.Now();
  return FormatTic(tic, d, {link.Link}, now, TicDateOf(ctx.clock, now));
}

// Puts text into the box under the path to, whole or not at all: written beside the boxes,
// where no mailer sends from, then renamed into the box.
Status WriteIntoBox(Context& ctx, const std::string& text, const std::string& to) {
  const std::string part = PartialCopyName(to, SettingText(ctx.config.main.BOXOUTBOUNDDIR));
  Status why;
  std::unique_ptr<OutputFile> f = ctx.disk.OpenWrite(part, WriteMode::kTruncate, &why);
  if (!f) return why;
  Status wrote = f->Write(text);
  Status closed = f->Close();
  if (wrote.ok()) wrote = closed;
  if (wrote.ok()) wrote = ctx.disk.Rename(part, to);
  if (!wrote.ok()) (void)ctx.disk.Remove(part);
  return wrote;
}

// Hands one TIC and its data file to the box. The TIC goes only after its data file, so a
// file whose move failed keeps its TIC in the inbound.
void SendOne(Context& ctx, const SendOptions& opt, const std::string& tic_name,
             const TicRecord& tic) {
  // The log names the files as the settings give them; the disk gets them absolute, taken from
  // the program's directory.
  const MainSettings& m = ctx.config.main;
  const std::string file_path = m.INBOUNDDIR + tic.file;
  const std::string tic_path = m.INBOUNDDIR + tic_name;
  const std::string box_dir = opt.boxes + opt.box;
  const std::string inbound = AbsoluteDir(ctx.program_dir, m.INBOUNDDIR);
  const std::string file_at = inbound + tic.file;
  const std::string tic_at = inbound + tic_name;
  const std::string box_at = *m.BOXOUTBOUNDDIR + opt.box;
  const bool file_there = ctx.disk.FileClass(file_at) != 0;
  if (!file_there) {
    ctx.log.Line('!', "file %s not found (tic: %s)", file_path.c_str(), tic_name.c_str());
  }
  MyMkDir(ctx.disk, ctx.log, box_at);
  const std::string file_dest = box_dir + "/" + tic.file;
  const std::string tic_dest = box_dir + "/" + tic_name;
  const std::string file_dest_at = box_at + "/" + tic.file;
  const std::string tic_dest_at = box_at + "/" + tic_name;

  if (opt.move) {
    if (MoveIntoBox(ctx, file_at, file_dest_at)) {
      ctx.log.Line('.', "file (%s) was moved to (%s)", file_path.c_str(), file_dest.c_str());
    } else if (file_there) {
      ctx.log.Line('!', "file (%s) can't be moved to (%s)", file_path.c_str(), file_dest.c_str());
      return;
    }
    if (opt.with_tic) {
      if (WriteIntoBox(ctx, TicForLink(ctx, *opt.link, tic, file_dest_at), tic_dest_at).ok()) {
        (void)ctx.disk.Remove(tic_at);
        ctx.log.Line('.', "tic (%s) was moved to (%s)", tic_path.c_str(), tic_dest.c_str());
      } else {
        ctx.log.Line('!', "tic (%s) can't be moved to (%s)", tic_path.c_str(), tic_dest.c_str());
      }
    } else {
      ctx.log.Line('.', "tic (%s) ignored and deleted", tic_name.c_str());
      (void)ctx.disk.Remove(tic_at);
    }
    return;
  }

  // Copies reach the box whole (staged beside the boxes), as the toss's do.
  if (StagedBoxCopy(ctx, file_at, file_dest_at).ok()) {
    ctx.log.Line('.', "file (%s) was copied to (%s)", file_path.c_str(), file_dest.c_str());
  } else if (file_there) {
    ctx.log.Line('!', "file (%s) can't be copied to (%s)", file_path.c_str(), file_dest.c_str());
  }
  if (opt.with_tic) {
    if (WriteIntoBox(ctx, TicForLink(ctx, *opt.link, tic, file_at), tic_dest_at).ok()) {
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
  // The boxes' root is where SEND writes; without it nothing can be sent.
  if (!main.BOXOUTBOUNDDIR) {
    Fatal("SEND", 0, /*show_line=*/false, "(BOXOUTBOUNDDIR) not defined, no file box to send to");
  }
  const bool direct = EqualsNoCase(flavour, "Direct");
  SendOptions opt;
  opt.move = EqualsNoCase(mode, "move");
  opt.with_tic = EqualsNoCase(tic_word, "no");
  opt.boxes = *main.BOXOUTBOUNDDIR;
  if (opt.with_tic) {
    // The TIC is written for the box's link: one that is no configured link has no password
    // and no Aka of ours, and its TICs would be refused there.
    const std::optional<size_t> link = ctx.config.FindLink(address);
    if (!link) {
      ctx.log.Line('!', " link (%s) not found, nothing sent", address.c_str());
      return;
    }
    opt.link = &ctx.config.links[*link];
  }
  // Every path of SEND is absolute from here on: INBOUNDDIR and BOXOUTBOUNDDIR are taken from
  // the program's directory when relative.
  const SettingDirs dirs(ctx.config.main, ctx.program_dir);

  ctx.log.Line('*', " scanning inbound directory for *.tic's");
  const std::string inbound = AbsoluteDir(ctx.program_dir, main.INBOUNDDIR);
  const std::vector<std::string> tics = ctx.disk.List(inbound, "*.tic");
  if (tics.empty()) {
    ctx.log.Line('*', " no one of (*.TIC's) not found");
    return;
  }
  for (const std::string& tic_name : tics) {
    TicRecord tic = ReadTic(ctx.disk, inbound + tic_name);
    for (const std::string& area : main.SENDAREA) {
      if (!EqualsNoCase(area, tic.area)) continue;
      opt.box = MakeFileBox(ctx.log, address, direct, long_box);
      LogTicBlock(ctx.log, tic_name, tic);
      const bool long_name = !tic.lfile.empty();
      const bool file_bad = !IsPlainFileName(tic.file) || tic.file_cut;
      if (file_bad || (long_name && (!IsPlainFileName(tic.lfile) || tic.lfile_cut))) {
        ctx.log.Line('!', "tic (%s) names no plain file (%s), left alone", tic_name.c_str(),
                     (file_bad ? tic.file : tic.lfile).c_str());
        break;
      }
      // A mailer that keeps long names received the file under the one LFile gives.
      if (long_name && ctx.disk.FileClass(inbound + tic.file) == 0 &&
          ctx.disk.FileClass(inbound + tic.lfile) != 0) {
        tic.file = tic.lfile;
      }
      SendOne(ctx, opt, tic_name, tic);
    }
  }
}

}  // namespace quvix
