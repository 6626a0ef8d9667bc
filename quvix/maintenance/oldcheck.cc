#include "quvix/maintenance/oldcheck.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "quvix/announce/templates.h"
#include "quvix/config/rewrite.h"
#include "quvix/foundation/address.h"
#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"
#include "quvix/mail/message.h"
#include "quvix/maintenance/maintenance_run.h"
#include "quvix/maintenance/oldcheck_journal.h"
#include "quvix/maintenance/queued_files.h"
#include "quvix/outbound/busy_file.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/flow_file.h"
#include "quvix/outbound/names.h"
#include "quvix/outbound/outbound.h"
#include "quvix/tic/tic_record.h"

namespace quvix {
namespace {

// The name needs at least one character before the extension: "a.TIC" passes, a bare ".tic" does
// not.
bool EndsWithTic(std::string_view name) {
  return name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".tic");
}

// The symlink test also catches a link for which Stat fails, so UnlinkFile tries to remove it
// instead of reporting it gone.
bool Exists(Context& ctx, const std::string& path) {
  FileInfo info;
  return ctx.disk.Stat(path, &info) || ctx.disk.IsSymlink(path);
}

// The file name comes in separately because the caller passes it upper-cased, not as the TIC
// spells it.
TicValues ValuesOf(const TicRecord& tic, const std::string& file) {
  TicValues v;
  v.area = tic.area;
  v.area_desc = tic.area_desc;
  v.from = tic.from;
  v.file = file;
  v.first_desc = tic.DescEntry0();
  return v;
}

// The subject borrows its pointers, so link, tic and the area table must outlive it. tic is null
// for the opening and closing parts of a warning, which concern no single TIC.
PrintSubject SubjectFor(Context& ctx, const LinkRecord& link, const TicValues* tic) {
  PrintSubject s;
  s.area = ctx.config.areas.empty() ? nullptr : &ctx.config.areas[0];
  s.link = &link;
  s.tic = tic;
  return s;
}

// A File that the toss would refuse names nothing this check may delete.
bool NamesPlainFile(const std::string& file) { return IsPlainFileName(file) && !IsNull(file); }

void LogNoPlainFile(Context& ctx, const std::string& file, const std::string& upper_tic) {
  ctx.log.Line('!', " Tic ( %s ) names no plain file ( %s ), no file deleted", upper_tic.c_str(),
               file.c_str());
}

std::optional<std::string> DirSetting(const std::string& base, const OptionalSetting& setting) {
  if (!setting) return std::nullopt;
  return AbsoluteDir(base, *setting);
}

// The comparison is exact, including case and the closing slash. A flow file that spells a
// directory differently does not match, and its files stay.
bool Listed(const std::vector<std::string>& dirs, const std::string& dir) {
  for (const std::string& d : dirs) {
    if (d == dir) return true;
  }
  return false;
}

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

// What becomes of the data file of an old TIC once the TIC is gone.
enum class DataPlan {
  kNone,         // the TIC names no data file that goes with it
  kNotPlain,     // its File is no plain name: nothing is deleted
  kNotOutbound,  // it lies elsewhere than in the outbound's own copies: it stays
  kQueued,       // another flow line still queues it: it stays
  kRemove,
};

DataPlan BoxDataPlan(const RecordedTic& t) {
  return NamesPlainFile(t.file) ? DataPlan::kRemove : DataPlan::kNotPlain;
}

DataPlan BsoDataPlan(const BsoDirs& dirs, const QueuedFiles& queued, const RecordedTic& t) {
  if (t.data.empty()) return DataPlan::kNone;
  if (!NamesPlainFile(t.file)) return DataPlan::kNotPlain;
  const std::string dir = DirectoryOf(t.data);
  if (!Listed(dirs.files, dir)) return DataPlan::kNotOutbound;
  if (queued.Names(dir, std::string(PathName(t.data)))) return DataPlan::kQueued;
  return DataPlan::kRemove;
}

// The data file's line. A file already gone (the link collected it) is logged as unlinked: the
// outbound holds it no longer.
void LogData(Context& ctx, const RecordedTic& t, DataPlan plan, const Status* removed) {
  const std::string upper_tic = ToUpperAscii(PathName(t.tic));
  const std::string upper_file = ToUpperAscii(t.file);
  switch (plan) {
    case DataPlan::kNone:
      return;
    case DataPlan::kNotPlain:
      return LogNoPlainFile(ctx, t.file, upper_tic);
    case DataPlan::kNotOutbound:
      ctx.log.Line('F', " File ( %s ) kept: not a copy of the outbound", upper_file.c_str());
      return;
    case DataPlan::kQueued:
      ctx.log.Line('F', " File ( %s ) kept: still queued", upper_file.c_str());
      return;
    case DataPlan::kRemove:
      if (removed->ok() || !Exists(ctx, t.data)) {
        ctx.log.Line('F', " File ( %s ) unlinked", upper_file.c_str());
      } else {
        ctx.log.Line('!', " File ( %s ) can't be unlinked: %s", upper_file.c_str(),
                     removed->message().c_str());
      }
      return;
  }
}

// An old TIC a check found, with the values its warning line shows (all but its file, which
// shows as recorded).
struct OldTic {
  RecordedTic recorded;
  TicValues values;
};

OldTic OldTicOf(const std::string& path, std::string data, const TicRecord& tic) {
  return {{path, std::move(data), tic.file}, ValuesOf(tic, "")};
}

// The rest of the warning for a link that loses the old TICs (OldCheck printed its head): a
// line per TIC when the link is also set passive, then its tail, shown as the link will be.
std::vector<std::string> CompleteWarning(Context& ctx, IdleLinkCheck& check,
                                         const std::vector<OldTic>& old) {
  const LinkRecord& link = check.link;
  if (!link.OldCheckSendMessage) return {};
  LinkRecord shown = link;
  if (link.OldCheckSetPassive) {
    shown.Status = LinkStatus::kPassive;
    for (const OldTic& o : old) {
      TicValues values = o.values;
      values.file = ToUpperAscii(o.recorded.file);
      Gener(ctx, link.OldCheckTemplate, check.warning, SubjectFor(ctx, shown, &values),
            kGenerOldFileMode);
    }
  }
  PrintEnd(ctx, link.OldCheckTemplate, check.warning, SubjectFor(ctx, shown, nullptr));
  return check.warning.lines();
}

// The base path of a BSO link's flow files; "" without BINKOUTBOUNDDIR.
std::string NodeBase(Context& ctx, const std::string& base, const std::string& address) {
  const MainSettings& m = ctx.config.main;
  if (!m.BINKOUTBOUNDDIR) return "";
  return BsoBasePath(AbsoluteDir(base, *m.BINKOUTBOUNDDIR), ParseAddress(m.ADDRESS).zone,
                     ParseAddress(address));
}

// Takes the recorded TICs (and the data-file lines before them) out of the node's flow files.
// Returns the TICs that stay named because a flow file could not be rewritten.
std::unordered_set<std::string> DropFromFlowFiles(Context& ctx, const RecordedCheck& rec,
                                                  const std::string& node_base) {
  std::unordered_map<std::string, const RecordedTic*> recorded;
  for (const RecordedTic& t : rec.tics) recorded.emplace(t.tic, &t);
  std::unordered_set<std::string> still_named;
  for (const std::string& flow : NodeFlowFiles(ctx.disk, node_base)) {
    ctx.log.Line('*', " FlowFile: %s", flow.c_str());
    std::vector<std::string> here;
    auto filter = [&](const FlowLine& line, const FlowLine* previous, bool* drop_previous) {
      if (line.action != FlowAction::kDelete) return false;
      const auto found = recorded.find(line.path);
      if (found == recorded.end()) return false;
      const RecordedTic* t = found->second;
      if (previous && !t->data.empty() && previous->path == t->data) *drop_previous = true;
      here.push_back(t->tic);
      return true;
    };
    Status error;
    if (RewriteFlowFile(ctx.disk, flow, filter, &error) == FlowRewrite::kFailed) {
      ctx.log.Line('!', " flow file ( %s ) can't be rewritten: %s", flow.c_str(),
                   error.message().c_str());
      still_named.insert(here.begin(), here.end());
    }
  }
  return still_named;
}

// What is queued anywhere in the outbound, or is the source of a delivery the toss has still
// to make.
QueuedFiles QueuedEverywhere(Context& ctx, const std::string& base) {
  const MainSettings& m = ctx.config.main;
  QueuedFiles queued;
  if (!m.HOMEDIR.empty()) {
    const DeliveryQueue deliveries(ctx.disk, AbsoluteDir(base, m.HOMEDIR) + kDeliveryQueueFile);
    for (const QueuedDelivery& d : deliveries.Pending()) {
      for (const std::string* path : {&d.source, &d.sent_from}) {
        if (!path->empty()) queued.Add(ParseFlowLine(*path));
      }
    }
  }
  if (!m.BINKOUTBOUNDDIR) return queued;
  for (const std::string& flow :
       OutboundFlowFiles(ctx.disk, AbsoluteDir(base, *m.BINKOUTBOUNDDIR))) {
    ReadFlowFile(ctx.disk, flow, [&](const FlowLine& line) { queued.Add(line); });
  }
  return queued;
}

// A TIC that a resumed check finds gone was deleted by the run that recorded it.
bool AlreadyGone(Context& ctx, bool resumed, const std::string& path) {
  return resumed && !Exists(ctx, path);
}

void CountDeleted(Context& ctx, IdleLinkCheck& check, const RecordedCheck& rec) {
  ++check.deleted;
  if (rec.set_passive) ctx.log.Line('*', " setting passive mode");
}

// The recorded TICs go a group at a time: the TICs of the group are removed together (the disk
// may remove them on several threads), then the data files of those that went, and then the
// lines of the group are written in the record's order. A run killed within a group loses its
// lines, not its record: the next run finishes the check.
constexpr size_t kDeleteGroup = 128;

// How a check's TICs are deleted: which of them are left alone, what becomes of their data,
// and whether one that could not be deleted still counts.
struct DeletePolicy {
  std::function<bool(const RecordedTic&)> skip;
  std::function<DataPlan(const RecordedTic&)> data;
  bool count_kept_tics = false;
};

void DeleteGroup(Context& ctx, IdleLinkCheck& check, const RecordedCheck& rec, bool resumed,
                 const DeletePolicy& policy, size_t from, size_t to) {
  struct Item {
    const RecordedTic* t;
    bool gone = false;  // deleted by the run that recorded the check
    size_t tic = 0;     // its place among the TICs removed
    DataPlan plan = DataPlan::kNone;
    size_t data = 0;  // its data file's place among the files removed
  };
  std::vector<Item> items;
  std::vector<std::string> tic_paths, data_paths;
  for (size_t i = from; i < to; ++i) {
    const RecordedTic& t = rec.tics[i];
    if (policy.skip && policy.skip(t)) continue;
    Item item{&t};
    item.gone = AlreadyGone(ctx, resumed, t.tic);
    item.tic = tic_paths.size();
    if (!item.gone) tic_paths.push_back(t.tic);
    items.push_back(item);
  }
  const std::vector<Status> tics_removed = ctx.disk.RemoveAll(tic_paths);
  for (Item& item : items) {
    if (!item.gone && !tics_removed[item.tic].ok()) continue;
    item.plan = policy.data(*item.t);
    item.data = data_paths.size();
    if (item.plan == DataPlan::kRemove) data_paths.push_back(item.t->data);
  }
  const std::vector<Status> data_removed = ctx.disk.RemoveAll(data_paths);
  Log::Batch held(ctx.log);
  for (const Item& item : items) {
    const std::string upper_tic = ToUpperAscii(PathName(item.t->tic));
    if (!item.gone) {
      const Status& removed = tics_removed[item.tic];
      if (!removed.ok()) {
        ctx.log.Line('!', " Tic ( %s ) can't be unlinked: %s", upper_tic.c_str(),
                     removed.message().c_str());
        if (policy.count_kept_tics) CountDeleted(ctx, check, rec);
        continue;
      }
      ctx.log.Line('F', " Tic ( %s ) unlinked", upper_tic.c_str());
    }
    const bool removes = item.plan == DataPlan::kRemove;
    LogData(ctx, *item.t, item.plan, removes ? &data_removed[item.data] : nullptr);
    CountDeleted(ctx, check, rec);
  }
}

void DeleteTics(Context& ctx, IdleLinkCheck& check, const RecordedCheck& rec, bool resumed,
                const DeletePolicy& policy) {
  for (size_t from = 0; from < rec.tics.size(); from += kDeleteGroup)
    DeleteGroup(ctx, check, rec, resumed, policy, from,
                std::min(rec.tics.size(), from + kDeleteGroup));
}

void DeleteBoxTics(Context& ctx, IdleLinkCheck& check, const RecordedCheck& rec, bool resumed) {
  DeletePolicy policy;
  policy.data = BoxDataPlan;
  DeleteTics(ctx, check, rec, resumed, policy);
}

// REQUIRES: the caller holds the node's busy file.
void DeleteBsoTics(Context& ctx, IdleLinkCheck& check, const RecordedCheck& rec,
                   const std::string& node_base, bool resumed) {
  const std::unordered_set<std::string> still_named = DropFromFlowFiles(ctx, rec, node_base);
  const BsoDirs dirs = DirsFor(ctx, check.base, DirectoryOf(node_base));
  const QueuedFiles queued = QueuedEverywhere(ctx, check.base);
  DeletePolicy policy;
  policy.skip = [&](const RecordedTic& t) { return still_named.count(t.tic) > 0; };
  policy.data = [&](const RecordedTic& t) { return BsoDataPlan(dirs, queued, t); };
  // A TIC the flow files no longer name counts as gone even where it stays.
  policy.count_kept_tics = true;
  DeleteTics(ctx, check, rec, resumed, policy);
}

// Carries out a recorded check: the TICs and their files go, the link turns passive and is
// saved, the warning is written, and the record is removed. A resumed check (one that a killed
// run recorded) does all of it whatever is gone already. False, with the record kept for the
// next run, when the link file or the warning could not be written.
bool CarryOut(Context& ctx, IdleLinkCheck& check, const RecordedCheck& rec,
              const std::string& node_base, bool resumed) {
  if (rec.bso) {
    DeleteBsoTics(ctx, check, rec, node_base, resumed);
  } else {
    DeleteBoxTics(ctx, check, rec, resumed);
  }
  if (!resumed && check.deleted == 0) {
    if (!check.journal.empty()) (void)ctx.disk.Remove(check.journal);
    return true;
  }
  if (rec.set_passive) check.link.Status = LinkStatus::kPassive;
  if (check.journal.empty()) return true;
  const std::string home = AbsoluteDir(check.base, ctx.config.main.HOMEDIR);
  if (!WriteLinks(ctx, home)) {
    ctx.log.Line('!', " link file not saved: the check of ( %s ) stays recorded in ( %s )",
                 check.link.Link.c_str(), check.journal.c_str());
    return false;
  }
  if (!rec.warning.empty() && !GenerateAnswer(ctx, rec.warning, check.link)) return false;
  Status removed = ctx.disk.Remove(check.journal);
  if (!removed.ok()) {
    ctx.log.Line('!', " can't remove ( %s ): %s", check.journal.c_str(), removed.message().c_str());
    return false;
  }
  return true;
}

// Records the check of the old TICs found, then carries it out.
bool RecordAndCarryOut(Context& ctx, IdleLinkCheck& check, bool bso, const std::vector<OldTic>& old,
                       const std::string& node_base) {
  if (old.empty()) return true;
  RecordedCheck rec;
  rec.link = check.link.Link;
  rec.bso = bso;
  rec.set_passive = check.link.OldCheckSetPassive;
  for (const OldTic& o : old) rec.tics.push_back(o.recorded);
  rec.warning = CompleteWarning(ctx, check, old);
  if (!check.journal.empty()) {
    Status written = WriteRecordedCheck(ctx.disk, check.journal, rec);
    if (!written.ok()) {
      ctx.log.Line('!', " check of ( %s ) not recorded in ( %s ), nothing deleted: %s",
                   check.link.Link.c_str(), check.journal.c_str(), written.message().c_str());
      return true;
    }
  }
  return CarryOut(ctx, check, rec, node_base, /*resumed=*/false);
}

}  // namespace

// Part days are cut off: 604799 seconds, one short of seven days, gives 6. A modification time in
// the future gives zero or less, which is below any limit that OldCheck passes on.
int64_t AgeInDays(int64_t now, int64_t mtime) { return (now - mtime) / kSecondsPerDay; }

bool CheckFileBox(Context& ctx, IdleLinkCheck& check, BoxFlavourType flavour, bool long_box) {
  const OptionalSetting& boxes = ctx.config.main.BOXOUTBOUNDDIR;
  const std::string name =
      MakeFileBox(ctx.log, check.link.Link, flavour == BoxFlavourType::kDirect, long_box);
  ctx.log.Line('*', " FileBoxName: %s", name.c_str());
  if (!boxes) return true;
  const std::string box = AbsoluteDir(check.base, *boxes) + name + "/";
  if (ctx.disk.FileClass(box) != 7) return true;
  std::vector<OldTic> old;
  for (const std::string& listed : ctx.disk.List(box, kBoxTicMask)) {
    const std::string path = box + listed;
    FileInfo info;
    if (!ctx.disk.Stat(path, &info) || !info.is_regular) {
      ctx.log.Line('!', " Tic ( %s ) is no file, left alone", ToUpperAscii(listed).c_str());
      continue;
    }
    if (AgeInDays(check.now, info.mtime) < check.days) continue;
    const TicRecord tic = ReadTic(ctx.disk, path);
    old.push_back(OldTicOf(path, box + tic.file, tic));
  }
  return RecordAndCarryOut(ctx, check, /*bso=*/false, old, "");
}

bool CheckBsoLink(Context& ctx, IdleLinkCheck& check) {
  const std::string node_base = NodeBase(ctx, check.base, check.link.Link);
  if (node_base.empty()) return true;
  if (NodeFlowFiles(ctx.disk, node_base).empty()) return true;
  BusyFile busy(ctx, BusyFileName(node_base));
  if (!busy.held()) {
    ctx.log.Line('!', " flow files of ( %s ) left alone: the node is busy", node_base.c_str());
    return true;
  }
  const BsoDirs dirs = DirsFor(ctx, check.base, DirectoryOf(node_base));
  std::vector<OldTic> old;
  std::unordered_set<std::string> seen;  // the old TICs found so far
  for (const std::string& flow : NodeFlowFiles(ctx.disk, node_base)) {
    std::optional<FlowLine> previous;
    ReadFlowFile(ctx.disk, flow, [&](const FlowLine& line) {
      const std::optional<FlowLine> before = std::move(previous);
      previous = line;
      if (line.action != FlowAction::kDelete || line.path.empty() || line.path[0] != '/') return;
      const std::string name(PathName(line.path));
      if (!EndsWithTic(name) || !IsPlainFileName(name) ||
          !Listed(dirs.tics, DirectoryOf(line.path)))
        return;
      FileInfo info;
      if (!ctx.disk.Stat(line.path, &info) || !info.is_regular ||
          AgeInDays(check.now, info.mtime) < check.days)
        return;
      if (!seen.insert(line.path).second) return;  // named twice
      const TicRecord tic = ReadTic(ctx.disk, line.path);
      std::string data;
      if (before && before->Queued() && before->action != FlowAction::kDelete &&
          EqualsNoCase(PathName(before->path), tic.file))
        data = before->path;
      old.push_back(OldTicOf(line.path, std::move(data), tic));
    });
  }
  return RecordAndCarryOut(ctx, check, /*bso=*/true, old, node_base);
}

bool GenerateAnswer(Context& ctx, const std::vector<std::string>& lines, const LinkRecord& link) {
  ctx.log.Line('K', " (GenerateAnswer)");
  const MainSettings& m = ctx.config.main;
  if (!m.NETMAILOUT) {
    ctx.log.Line('!', " warning for link ( %s ) not written: (NETMAILOUT) not defined",
                 link.Link.c_str());
    return true;  // nothing a later run could do better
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
  Status why;
  if (!WriteNewMessage(ctx, msg, lines, dir, &why)) {
    ctx.log.Line('!', " warning for link ( %s ) can't be written to ( %s ): %s", link.Link.c_str(),
                 dir.c_str(), why.message().c_str());
    return false;
  }
  return true;
}

namespace {

// Finishes the check that a killed run recorded, if any. False when it could not be finished
// (it stays recorded).
bool ResumeRecordedCheck(Context& ctx, const std::string& base, int64_t now,
                         const std::string& journal, LineList& warning) {
  const std::optional<RecordedCheck> rec = ReadRecordedCheck(ctx.disk, journal);
  if (!rec) return true;
  ctx.log.Line('*', " finishing the check of link ( %s ) recorded in ( %s )", rec->link.c_str(),
               journal.c_str());
  const std::optional<size_t> index = ctx.config.FindLink(rec->link);
  LinkRecord gone;  // a link that has left the link file meanwhile is only cleaned up after
  gone.Link = rec->link;
  LinkRecord& link = index ? ctx.config.links[*index] : gone;
  IdleLinkCheck check{link, 1, warning, base, now, 0, index ? journal : ""};
  std::string node_base;
  std::optional<BusyFile> busy;
  if (rec->bso) {
    node_base = NodeBase(ctx, base, rec->link);
    busy.emplace(ctx, BusyFileName(node_base));
    if (!busy->held()) {
      ctx.log.Line('!', " flow files of ( %s ) left alone: the node is busy", node_base.c_str());
      return false;
    }
  }
  if (!CarryOut(ctx, check, *rec, node_base, /*resumed=*/true)) return false;
  if (!index) (void)ctx.disk.Remove(journal);
  return true;
}

}  // namespace

void OldCheck(Context& ctx) {
  const std::string base = BaseDir(ctx);
  const std::string home = AbsoluteDir(base, ctx.config.main.HOMEDIR);
  const std::string journal = home + kOldCheckJournalFile;
  const int64_t now = ctx.clock.Now();
  LineList warning(kFilesLinesRoom);
  if (!ResumeRecordedCheck(ctx, base, now, journal, warning)) {
    ctx.log.Line('!', " the check recorded in ( %s ) is not finished: no link checked",
                 journal.c_str());
    return;
  }
  for (LinkRecord& link : ctx.config.links) {
    ctx.log.Line('*', " Link: %s", link.Link.c_str());
    const int64_t days = link.OldCheckDays;
    // A negative number would make every file old at once; it switches the check off too.
    if (days <= 0) {
      ctx.log.Line('*', " OldCheckDays = 0, Link skipped.");
      continue;
    }
    warning.Clear();
    IdleLinkCheck check{link, days, warning, base, now, 0, journal};
    if (link.OldCheckSendMessage)
      PrintBegin(ctx, link.OldCheckTemplate, warning, SubjectFor(ctx, link, nullptr));
    bool finished = true;
    switch (link.OutboundMode) {
      case OutboundModeType::kBox:
        ctx.log.Line('*', " Outbound: FBoxes");
        finished = CheckFileBox(ctx, check, link.BoxFlavour, /*long_box=*/false);
        break;
      case OutboundModeType::kLBox:
        ctx.log.Line('*', " Outbound: Long FBoxes");
        finished = CheckFileBox(ctx, check, link.BoxFlavour, /*long_box=*/true);
        break;
      case OutboundModeType::kBso:
        ctx.log.Line('*', " Outbound: BSO");
        finished = CheckBsoLink(ctx, check);
        break;
    }
    // The record stays for the next run; a new check would replace it.
    if (!finished) return;
  }
  WriteLinks(ctx, home);
}

}  // namespace quvix
