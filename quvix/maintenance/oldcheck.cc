#include "quvix/maintenance/oldcheck.h"

#include <optional>

#include "quvix/announce/templates.h"
#include "quvix/config/rewrite.h"
#include "quvix/foundation/address.h"
#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"
#include "quvix/mail/message.h"
#include "quvix/maintenance/maintenance_run.h"
#include "quvix/outbound/busy_file.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/flow_file.h"
#include "quvix/outbound/names.h"
#include "quvix/outbound/outbound.h"
#include "quvix/tic/tic_record.h"

namespace quvix {
namespace {

bool EndsWithTic(std::string_view name) {
  return name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".tic");
}

bool Exists(Context& ctx, const std::string& path) {
  FileInfo info;
  return ctx.disk.Stat(path, &info) || ctx.disk.IsSymlink(path);
}

TicValues ValuesOf(const TicRecord& tic, const std::string& file) {
  TicValues v;
  v.area = tic.area;
  v.area_desc = tic.area_desc;
  v.from = tic.from;
  v.file = file;
  v.first_desc = tic.DescEntry0();
  return v;
}

PrintSubject SubjectFor(Context& ctx, const LinkRecord& link, const TicValues* tic) {
  PrintSubject s;
  s.area = ctx.config.areas.empty() ? nullptr : &ctx.config.areas[0];
  s.link = &link;
  s.tic = tic;
  return s;
}

// After an old TIC is gone: the link may turn passive, and its warning gets a line.
void CountOldTic(Context& ctx, IdleLinkCheck& check, const TicRecord& tic,
                 const std::string& upper_file) {
  ++check.deleted;
  LinkRecord& link = check.link;
  if (!link.OldCheckSetPassive) return;
  ctx.log.Line('*', " setting passive mode");
  link.Status = LinkStatus::kPassive;
  if (link.OldCheckSendMessage) {
    const TicValues values = ValuesOf(tic, upper_file);
    Gener(ctx, link.OldCheckTemplate, check.warning, SubjectFor(ctx, link, &values),
          kGenerOldFileMode);
  }
}

// Deletes one file, logging 'F' " File ( NAME ) unlinked", or why a file that is there stayed.
// A file already gone from the box (the link collected it) is logged the same way: the box
// holds it no longer.
void UnlinkFile(Context& ctx, const std::string& path, const std::string& upper_name) {
  if (!Exists(ctx, path)) {
    ctx.log.Line('F', " File ( %s ) unlinked", upper_name.c_str());
    return;
  }
  Status removed = ctx.disk.Remove(path);
  if (removed.ok()) {
    ctx.log.Line('F', " File ( %s ) unlinked", upper_name.c_str());
  } else {
    ctx.log.Line('!', " File ( %s ) can't be unlinked: %s", upper_name.c_str(),
                 removed.message().c_str());
  }
}

// Deletes an old TIC; false (logged) when it stays.
bool UnlinkTic(Context& ctx, const std::string& path, const std::string& upper_name) {
  Status removed = ctx.disk.Remove(path);
  if (!removed.ok()) {
    ctx.log.Line('!', " Tic ( %s ) can't be unlinked: %s", upper_name.c_str(),
                 removed.message().c_str());
    return false;
  }
  ctx.log.Line('F', " Tic ( %s ) unlinked", upper_name.c_str());
  return true;
}

// A File that the toss would refuse names nothing this check may delete.
bool NamesPlainFile(Context& ctx, const TicRecord& tic, const std::string& upper_tic) {
  if (IsPlainFileName(tic.file) && !IsNull(tic.file)) return true;
  ctx.log.Line('!', " Tic ( %s ) names no plain file ( %s ), no file deleted", upper_tic.c_str(),
               tic.file.c_str());
  return false;
}

std::optional<std::string> DirSetting(const std::string& base, const OptionalSetting& setting) {
  if (!setting) return std::nullopt;
  return AbsoluteDir(base, *setting);
}

bool Listed(const std::vector<std::string>& dirs, const std::string& dir) {
  for (const std::string& d : dirs) {
    if (d == dir) return true;
  }
  return false;
}

// An old TIC that a flow file no longer names: deleted after the rewrite.
struct DroppedTic {
  std::string path;
  TicRecord tic;
  std::string data_path;  // the data-file line taken out with it ("" when none)
};

// The directories whose files the BSO check may delete: the TIC directories of the BSO writer
// and the outbound's own copies of data files, never a file area.
struct BsoDirs {
  std::vector<std::string> tics;
  std::vector<std::string> files;
};

BsoDirs DirsFor(Context& ctx, const std::string& base, const std::string& node_dir) {
  const MainSettings& m = ctx.config.main;
  BsoDirs dirs;
  dirs.tics.push_back(node_dir);
  for (const OptionalSetting* s : {&m.BINKTICOUTBOUNDDIR, &m.PASSTHROUGHOUTBOUNDDIR}) {
    if (auto d = DirSetting(base, *s)) dirs.tics.push_back(*d);
  }
  for (const OptionalSetting* s : {&m.BINKFILEOUTBOUNDDIR, &m.PASSTHROUGHOUTBOUNDDIR}) {
    auto d = DirSetting(base, *s);
    if (!d) continue;
    bool area = false;
    for (const AreaRecord& a : ctx.config.areas) {
      if (!a.Passthrough && AbsoluteDir(base, SettingText(a.Path)) == *d) area = true;
    }
    if (!area) dirs.files.push_back(*d);
  }
  return dirs;
}

void DeleteDroppedData(Context& ctx, const BsoDirs& dirs, const DroppedTic& d,
                       const std::vector<FlowLine>& queued) {
  const std::string upper_tic = ToUpperAscii(PathName(d.path));
  if (d.data_path.empty() || !NamesPlainFile(ctx, d.tic, upper_tic)) return;
  const std::string upper_file = ToUpperAscii(d.tic.file);
  const std::string dir = DirectoryOf(d.data_path);
  const std::string name(PathName(d.data_path));
  if (!Listed(dirs.files, dir)) {
    ctx.log.Line('F', " File ( %s ) kept: not a copy of the outbound", upper_file.c_str());
    return;
  }
  for (const FlowLine& line : queued) {
    if (FlowLineNames(line, dir, name)) {
      ctx.log.Line('F', " File ( %s ) kept: still queued", upper_file.c_str());
      return;
    }
  }
  UnlinkFile(ctx, d.data_path, upper_file);
}

}  // namespace

int64_t AgeInDays(int64_t now, int64_t mtime) { return (now - mtime) / kSecondsPerDay; }

void CheckFileBox(Context& ctx, IdleLinkCheck& check, BoxFlavourType flavour, bool long_box) {
  const OptionalSetting& boxes = ctx.config.main.BOXOUTBOUNDDIR;
  const std::string name =
      MakeFileBox(ctx.log, check.link.Link, flavour == BoxFlavourType::kDirect, long_box);
  ctx.log.Line('*', " FileBoxName: %s", name.c_str());
  if (!boxes) return;
  const std::string box = AbsoluteDir(check.base, *boxes) + name + "/";
  if (ctx.disk.FileClass(box) != 7) return;
  for (const std::string& listed : ctx.disk.List(box, kBoxTicMask)) {
    const std::string path = box + listed;
    const std::string upper_tic = ToUpperAscii(listed);
    FileInfo info;
    if (!ctx.disk.Stat(path, &info) || !info.is_regular) {
      ctx.log.Line('!', " Tic ( %s ) is no file, left alone", upper_tic.c_str());
      continue;
    }
    if (AgeInDays(check.now, info.mtime) < check.days) continue;
    const TicRecord tic = ReadTic(ctx.disk, path);
    const std::string upper_file = ToUpperAscii(tic.file);
    if (!UnlinkTic(ctx, path, upper_tic)) continue;
    if (NamesPlainFile(ctx, tic, upper_tic)) UnlinkFile(ctx, box + tic.file, upper_file);
    CountOldTic(ctx, check, tic, upper_file);
  }
}

void CheckBsoLink(Context& ctx, IdleLinkCheck& check) {
  const MainSettings& m = ctx.config.main;
  if (!m.BINKOUTBOUNDDIR) return;
  const std::string base = BsoBasePath(AbsoluteDir(check.base, *m.BINKOUTBOUNDDIR),
                                       ParseAddress(m.ADDRESS).zone, ParseAddress(check.link.Link));
  const std::vector<std::string> flows = NodeFlowFiles(ctx.disk, base);
  if (flows.empty()) return;
  BusyFile busy(ctx, BusyFileName(base));
  if (!busy.held()) {
    ctx.log.Line('!', " flow files of ( %s ) left alone: the node is busy", base.c_str());
    return;
  }
  const BsoDirs dirs = DirsFor(ctx, check.base, DirectoryOf(base));

  std::vector<DroppedTic> dropped;
  for (const std::string& flow : flows) {
    ctx.log.Line('*', " FlowFile: %s", flow.c_str());
    std::vector<DroppedTic> here;
    auto filter = [&](const FlowLine& line, const FlowLine* previous, bool* drop_previous) {
      if (line.action != FlowAction::kDelete || line.path.empty() || line.path[0] != '/')
        return false;
      const std::string name(PathName(line.path));
      if (!EndsWithTic(name) || !IsPlainFileName(name) ||
          !Listed(dirs.tics, DirectoryOf(line.path)))
        return false;
      FileInfo info;
      if (!ctx.disk.Stat(line.path, &info) || !info.is_regular ||
          AgeInDays(check.now, info.mtime) < check.days)
        return false;
      DroppedTic d{line.path, ReadTic(ctx.disk, line.path), ""};
      if (previous && previous->Queued() && previous->action != FlowAction::kDelete &&
          EqualsNoCase(PathName(previous->path), d.tic.file)) {
        *drop_previous = true;
        d.data_path = previous->path;
      }
      here.push_back(std::move(d));
      return true;
    };
    Status error;
    const FlowRewrite result = RewriteFlowFile(ctx.disk, flow, filter, &error);
    if (result == FlowRewrite::kFailed) {
      ctx.log.Line('!', " flow file ( %s ) can't be rewritten: %s", flow.c_str(),
                   error.message().c_str());
      continue;
    }
    for (DroppedTic& d : here) dropped.push_back(std::move(d));
  }
  if (dropped.empty()) return;

  // Queued anywhere in the outbound once this node's flow files have lost their old lines, or
  // the source of a delivery that the toss has still to make.
  std::vector<FlowLine> queued;
  if (!m.HOMEDIR.empty()) {
    const DeliveryQueue deliveries(ctx.disk,
                                   AbsoluteDir(check.base, m.HOMEDIR) + kDeliveryQueueFile);
    for (const QueuedDelivery& d : deliveries.Pending()) {
      for (const std::string* path : {&d.source, &d.sent_from}) {
        if (!path->empty()) queued.push_back(ParseFlowLine(*path));
      }
    }
  }
  for (const std::string& flow :
       OutboundFlowFiles(ctx.disk, AbsoluteDir(check.base, *m.BINKOUTBOUNDDIR))) {
    ReadFlowFile(ctx.disk, flow, [&](const FlowLine& line) {
      if (line.Queued()) queued.push_back(line);
    });
  }
  for (const DroppedTic& d : dropped) {
    const std::string upper_tic = ToUpperAscii(PathName(d.path));
    if (UnlinkTic(ctx, d.path, upper_tic)) DeleteDroppedData(ctx, dirs, d, queued);
    CountOldTic(ctx, check, d.tic, ToUpperAscii(d.tic.file));
  }
}

void GenerateAnswer(Context& ctx, const std::vector<std::string>& lines, const LinkRecord& link) {
  ctx.log.Line('K', " (GenerateAnswer)");
  const MainSettings& m = ctx.config.main;
  if (!m.NETMAILOUT) {
    ctx.log.Line('!', " warning for link ( %s ) not written: (NETMAILOUT) not defined",
                 link.Link.c_str());
    return;
  }
  OutgoingMessage msg;
  msg.origin = ParseAddress(link.Aka);
  msg.destination = ParseAddress(link.Link);
  msg.from = m.ANSWERNAME;
  msg.to = "SysOp";
  msg.subject = "Warning!";
  msg.attributes = kMsgPrivate | kMsgKillSent | kMsgLocal;
  msg.tearline = std::string("--- ") + kProgramName + " " + kVersionLong;
  msg.origin_text = m.ORIGIN;
  msg.pid = std::string(kProgramName) + " " + kVersionLong;
  const std::string dir = AbsoluteDir(BaseDir(ctx), *m.NETMAILOUT);
  if (!WriteNewMessage(ctx, msg, lines, dir)) {
    ctx.log.Line('!', " warning for link ( %s ) can't be written to ( %s )", link.Link.c_str(),
                 dir.c_str());
  }
}

void OldCheck(Context& ctx) {
  const std::string base = BaseDir(ctx);
  const int64_t now = ctx.clock.Now();
  LineList warning(kFilesLinesRoom);
  for (LinkRecord& link : ctx.config.links) {
    ctx.log.Line('*', " Link: %s", link.Link.c_str());
    const int64_t days = link.OldCheckDays;
    // A negative number would make every file old at once; it switches the check off too.
    if (days <= 0) {
      ctx.log.Line('*', " OldCheckDays = 0, Link skipped.");
      continue;
    }
    warning.Clear();
    IdleLinkCheck check{link, days, warning, base, now, 0};
    if (link.OldCheckSendMessage)
      PrintBegin(ctx, link.OldCheckTemplate, warning, SubjectFor(ctx, link, nullptr));
    switch (link.OutboundMode) {
      case OutboundModeType::kBox:
        ctx.log.Line('*', " Outbound: FBoxes");
        CheckFileBox(ctx, check, link.BoxFlavour, /*long_box=*/false);
        break;
      case OutboundModeType::kLBox:
        ctx.log.Line('*', " Outbound: Long FBoxes");
        CheckFileBox(ctx, check, link.BoxFlavour, /*long_box=*/true);
        break;
      case OutboundModeType::kBso:
        ctx.log.Line('*', " Outbound: BSO");
        CheckBsoLink(ctx, check);
        break;
    }
    // One warning per link that lost files, sent right after its check.
    if (link.OldCheckSendMessage && check.deleted > 0) {
      PrintEnd(ctx, link.OldCheckTemplate, warning, SubjectFor(ctx, link, nullptr));
      if (warning.size() > 0) GenerateAnswer(ctx, warning.lines(), link);
    }
  }
  WriteLinks(ctx, AbsoluteDir(base, ctx.config.main.HOMEDIR));
}

}  // namespace quvix
