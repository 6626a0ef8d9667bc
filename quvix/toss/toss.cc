#include "quvix/toss/toss.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quvix/announce/announce_run.h"
#include "quvix/foundation/address.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/flow_batch.h"
#include "quvix/outbound/forward.h"
#include "quvix/outbound/outbound.h"
#include "quvix/outbound/stranded_tics.h"
#include "quvix/platform/memory.h"
#include "quvix/run/context.h"
#include "quvix/run/setting_dirs.h"
#include "quvix/tic/tic_format.h"
#include "quvix/tic/tic_namer.h"
#include "quvix/tic/tic_record.h"
#include "quvix/toss/autocreate.h"
#include "quvix/toss/desc_file.h"
#include "quvix/toss/dupe.h"
#include "quvix/toss/events.h"
#include "quvix/toss/look_ahead.h"
#include "quvix/toss/repack.h"
#include "quvix/toss/replaces.h"
#include "quvix/toss/scratch_dir.h"
#include "quvix/toss/tic_log.h"

namespace quvix {
namespace {

// What one toss run keeps from TIC to TIC.
struct TossRun {
  TossRun(Context& ctx) : namer(ctx.clock, ctx.serial) {}

  std::string inbound;  // INBOUNDDIR and HOMEDIR as absolute directories ending in "/"
  std::string home;
  int tic_count = 0;
  int file_count = 0;
  int total = 0;             // TICs listed, for the progress display
  int64_t start_millis = 0;  // on the steady clock
  bool tossed = false;
  bool area_created = false;
  size_t current_link = 0;
  size_t current_area = 0;
  std::vector<std::string> diz_lines;
  TicNamer namer;
  AnnounceRun announce;
  DeliveryQueue* queue = nullptr;  // the deliveries still to be made
  std::string queue_path;
  FlowBatch* flows = nullptr;       // the flow lines waiting to be appended
  LookAhead* look_ahead = nullptr;  // the data files of the next TICs, read meanwhile
  std::string tic_staging;          // where box TICs are written before they move into their box
};

// Writes the queue anew with the deliveries still to be made.
void CompactQueue(Context& ctx, TossRun& run) {
  Status s = run.queue->Compact();
  if (!s.ok()) {
    ctx.log.Line('!', " can't update queue (%s): %s", run.queue_path.c_str(), s.message().c_str());
  }
}

// The TIC being tossed, with the names its file operations use.
struct CurrentTic {
  std::string inbound;  // where the TIC and its file lie (absolute, ending in "/")
  std::string listed;   // as the listing gave it, and as logged in the TIC's own lines
  std::string path;     // inbound + listed: opens and deletes the file
  std::string lower;    // as logged and as given to moved copies
  TicRecord tic;
  std::optional<FileInfo> opened;  // the TIC file as it was read
  FileInfo data;                   // the data file as its check saw it
  std::optional<ReceivedCrc> crc;  // its reading, once CheckReceivedFile made it
  FileReader::Ahead ahead;         // the reading of the data file asked for ahead of its turn
  std::string DataPath() const { return inbound + tic.file; }
  RefusedTic Refused() const { return RefusedTic{path, lower, tic.file, inbound}; }
};

// The inbound must be a directory; the reason goes to the log when it is none.
bool InboundIsThere(Context& ctx, const std::string& dir) {
  std::string entry = dir;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  FileInfo info;
  int code = 0;
  if (!ctx.disk.Stat(entry, &info)) {
    code = ENOENT;
  } else if (!info.is_dir) {
    code = ENOTDIR;
  }
  if (code == 0) return true;
  ctx.log.Line('!', " couldn't change to directory (%s): %s", dir.c_str(),
               PosixError("chdir", dir, code).message().c_str());
  return false;
}

// The data file has not arrived: the TIC waits until it is KEEPDAYS days old. Then it goes to
// BADDIR when there is one, from where the sysop moves it back once the file has come (a
// session that broke between TIC and file, a sender that sends the TIC first); without BADDIR
// it is deleted. A TIC that cannot be moved stays in the inbound.
void HandleMissingFile(Context& ctx, const CurrentTic& cur) {
  const MainSettings& m = ctx.config.main;
  ctx.log.Line('*', " file (%s) not exist. testing tic date", cur.tic.file.c_str());
  FileInfo info;
  int64_t age_days = 0;
  if (ctx.disk.Stat(cur.path, &info)) age_days = (ctx.clock.Now() - info.mtime) / kSecondsPerDay;
  if (age_days < m.KEEPDAYS) return;
  if (!m.BADDIR) {
    ctx.log.Line('F', " tic (%s) is too old. unlinking.", cur.lower.c_str());
    (void)ctx.disk.Remove(cur.path);
    return;
  }
  const std::string dest = *m.BADDIR + cur.lower;
  Status error;
  if (!MyMoveFile(ctx.disk, ctx.log, cur.path, dest, "", &error)) {
    ctx.log.Line('!', " tic (%s) is too old, couldn't move it to (%s), left in inbound: %s",
                 cur.lower.c_str(), dest.c_str(), error.message().c_str());
    return;
  }
  ctx.log.Line('F', " tic (%s) is too old. moved to (%s)", cur.lower.c_str(), dest.c_str());
}

// The description lines of the file: the extracted file_id.diz, else LDesc, else Desc.
const std::vector<std::string>& DescriptionLines(const TossRun& run, const TicRecord& tic) {
  if (!run.diz_lines.empty()) return run.diz_lines;
  if (!tic.ldesc.empty()) return tic.ldesc;
  return tic.desc;
}

// The links of the area that get the received file: every other link that may read it and
// has not seen it (forwarded.destinations is filled). Logs why an entry is left out.
std::vector<Destination> ChooseForward(Context& ctx, const CurrentTic& cur, const AreaRecord& area,
                                       ForwardedFile& forwarded) {
  // The systems the received TIC says have seen the file already; they never get it again,
  // so a file does not go round in circles.
  std::unordered_set<std::string> seen;
  for (const std::string& entry : cur.tic.seen_by) seen.insert(AddressKey(entry));
  // The sender is known by its four numbers, however its TIC spelled them.
  const std::string sender = AddressKey(cur.tic.from);
  auto keep = [&](const std::string& entry, const LinkRecord* link) {
    if (AddressKey(entry) == sender) return false;
    if (link == nullptr) {
      ctx.log.Line('!', " link (%s) not found", entry.c_str());
      return false;
    }
    if (seen.count(AddressKey(entry)) != 0) {
      ctx.log.Line('*', " link (%s) is in seen-by, skipped", entry.c_str());
      return false;
    }
    if (link->Status == LinkStatus::kPassive) {
      ctx.log.Line('*', " link (%s) has passive status", entry.c_str());
      return false;
    }
    if (link->Security != 0 && area.ReadSecurity != 0 && link->Security < area.ReadSecurity) {
      ctx.log.Line('*',
                   " not enough security for link (%s), LinkSecurity = (%d), ReadSecurity = (%d)",
                   link->Link.c_str(), link->Security, area.ReadSecurity);
      return false;
    }
    return true;
  };
  return ChooseDestinations(ctx, forwarded, area, keep);
}

std::string AbsolutePath(const TossRun& run, const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : run.inbound + path;
}

// Queues the delivery of the file to each destination, the data file described as it lies at
// data (the inbound copy, or the shared copy of a passthrough file), or by known when the toss
// has just read it. Returns the entries in the order of dests; one that could not be written to
// the queue has id 0 (logged).
std::vector<QueuedDelivery> QueueDeliveries(Context& ctx, TossRun& run,
                                            const ForwardedFile& forwarded,
                                            const std::vector<Destination>& dests,
                                            const std::string& data,
                                            const FileInfo* known = nullptr) {
  FileInfo info;
  if (known != nullptr) {
    info = *known;
  } else {
    (void)ctx.disk.Stat(data, &info);
  }
  std::vector<QueuedDelivery> entries;
  entries.reserve(dests.size());
  for (const Destination& dest : dests) {
    QueuedDelivery entry = DeliveryOf(forwarded, dest, info);
    entry.source = AbsolutePath(run, entry.source);
    entry.sent_from = AbsolutePath(run, entry.sent_from);
    entries.push_back(std::move(entry));
  }
  Status added = run.queue->AddAll(&entries);
  if (!added.ok()) {
    for (QueuedDelivery& entry : entries) {
      ctx.log.Line('!', " can't queue file (%s) for link (%s): %s", entry.name.c_str(),
                   entry.address.c_str(), added.message().c_str());
      entry.id = 0;
    }
  }
  return entries;
}

// What became of one queued delivery: it leaves the queue once the link has the file, and
// stays there for the next run when it failed. Flow lines wait in the run's batch, which marks
// their deliveries done once they are appended.
void Delivered(Context& ctx, TossRun& run, const QueuedDelivery& entry, Handed handed) {
  switch (handed) {
    case Handed::kPending:
      return;
    case Handed::kSent:
      if (entry.id != 0) {
        Status done = run.queue->Done(entry.id);
        if (!done.ok()) {
          ctx.log.Line('!', " can't update queue (%s): %s", run.queue_path.c_str(),
                       done.message().c_str());
        }
      }
      return;
    case Handed::kFailed:
      break;
  }
  if (entry.id != 0) {
    ctx.log.Line('!', " file (%s) for link (%s) kept in queue for the next run", entry.name.c_str(),
                 entry.address.c_str());
  }
}

void DeliverQueued(Context& ctx, TossRun& run, const QueuedDelivery& entry,
                   const LinkRecord& link) {
  Delivered(ctx, run, entry, SendQueued(ctx, run.namer, entry, link, run.tic_staging, *run.flows));
}

bool FileIntoArea(Context& ctx, TossRun& run, const CurrentTic& cur, const AreaRecord& area,
                  bool keep_tic = false);

// Hands a filed file to every other link of its area that may read it and has not seen it,
// from its place in the area. Every delivery is queued before the file is filed (a run killed
// after the filing leaves them to the next run) and taken back when the filing fails, so a
// file that cannot be filed is handed to nobody. False when the filing failed.
bool FileAndForward(Context& ctx, TossRun& run, const CurrentTic& cur, const AreaRecord& area) {
  ForwardedFile forwarded = ForwardedFile::Filed(
      cur.tic.file, AbsoluteDir(run.inbound, SettingText(area.Path)) + cur.tic.file,
      ReceivedTicText(ctx, cur.tic, area), run.tic_staging);
  const std::vector<Destination> dests = ChooseForward(ctx, cur, area, forwarded);
  const FileDigest* read = cur.crc ? cur.crc->digest() : nullptr;
  const std::vector<QueuedDelivery> entries =
      QueueDeliveries(ctx, run, forwarded, dests, cur.DataPath(), read ? &read->info : nullptr);
  // A received TIC that is not kept in TICSDIR is handed to the outbound with the file.
  std::optional<ReceivedTic> received;
  if (cur.opened && !ctx.config.main.TICSDIR) received = ReceivedTic{cur.path, *cur.opened};
  if (!FileIntoArea(ctx, run, cur, area, received.has_value())) {
    for (const QueuedDelivery& entry : entries) {
      if (entry.id != 0) (void)run.queue->Done(entry.id);
    }
    return false;
  }
  SendQueuedFile(
      ctx, run.namer, *run.flows, entries, dests, run.tic_staging, received,
      [&](size_t i) { ctx.log.Line('*', " sending file to link: %s", dests[i].link.Link.c_str()); },
      [&](size_t i, Handed handed) { Delivered(ctx, run, entries[i], handed); });
  return true;
}

// Removes the passthrough files held in the inbound for queued deliveries once no pending
// delivery needs them any more.
void RemoveHeldPassthroughFiles(Context& ctx, TossRun& run, const std::vector<std::string>& held) {
  if (held.empty()) return;
  std::unordered_set<std::string> needed;
  for (const QueuedDelivery& entry : run.queue->Pending()) {
    if (entry.passthrough) needed.insert(entry.source);
  }
  for (const std::string& path : held) {
    if (needed.count(path) != 0 || path.compare(0, run.inbound.size(), run.inbound) != 0) continue;
    Status removed = ctx.disk.Remove(path);
    if (!removed.ok() && removed.code() != ENOENT) {
      ctx.log.Line('!', " passed file (%s) not deleted from inbound: %s", path.c_str(),
                   removed.message().c_str());
    }
  }
}

// Hands a passthrough file from the inbound to every other link of its area that may read it
// and has not seen it. Every delivery is queued first and the received TIC goes then: from
// there on the queue answers for the file, and a run killed in the middle leaves the rest to
// the next one. Each link gets a link (or copy) of the inbound file, which stays there until
// every delivery is made, so a link that fails gets the file later even when the others' mailers
// have sent and deleted their copies. When the queue cannot take the deliveries, the file and
// its TIC stay in the inbound unless a link got it. Returns how many destinations were chosen.
size_t ForwardPassthrough(Context& ctx, TossRun& run, const CurrentTic& cur,
                          const AreaRecord& area) {
  ForwardedFile forwarded = ForwardedFile::Passthrough(
      cur.tic.file, cur.DataPath(), "", ReceivedTicText(ctx, cur.tic, area), run.tic_staging);
  const std::vector<Destination> dests = ChooseForward(ctx, cur, area, forwarded);
  if (dests.empty()) return 0;
  const std::vector<QueuedDelivery> entries =
      QueueDeliveries(ctx, run, forwarded, dests, cur.DataPath());
  const bool queued = entries.empty() || entries[0].id != 0;
  if (queued) (void)ctx.disk.Remove(cur.path);
  bool any = false;
  for (size_t i = 0; i < dests.size(); ++i) {
    ctx.log.Line('*', " sending file to link: %s", dests[i].link.Link.c_str());
    const Handed handed =
        HandToLink(ctx, run.namer, forwarded, dests[i], *run.flows, entries[i].id);
    any = any || handed == Handed::kSent;
    Delivered(ctx, run, entries[i], handed);
  }
  if (queued) {
    RemoveHeldPassthroughFiles(ctx, run, {cur.DataPath()});
  } else if (any) {
    (void)ctx.disk.Remove(cur.path);
    (void)ctx.disk.Remove(cur.DataPath());
  }
  return dests.size();
}

// The deliveries that earlier runs could not make, made first; one that an earlier run made
// after all, or that can no longer be made, is marked done (QueuedDeliverySettled).
void RetryQueuedDeliveries(Context& ctx, TossRun& run, const FlowNames& flow_names) {
  const std::vector<QueuedDelivery> retried = run.queue->Pending();
  for (const QueuedDelivery& entry : retried) {
    const std::optional<size_t> found = ctx.config.FindLink(entry.address);
    const LinkRecord* link = found ? &ctx.config.links[*found] : nullptr;
    if (!QueuedDeliverySettled(ctx, entry, link, flow_names)) {
      ctx.log.Line('*', " sending queued file (%s) to link: %s", entry.name.c_str(),
                   link->Link.c_str());
      DeliverQueued(ctx, run, entry, *link);
      continue;
    }
    (void)run.queue->Done(entry.id);
  }
  run.flows->FlushAll();
  std::vector<std::string> held;
  for (const QueuedDelivery& entry : retried) {
    if (entry.passthrough) held.push_back(entry.source);
  }
  RemoveHeldPassthroughFiles(ctx, run, held);
  CompactQueue(ctx, run);
}

// The TIC as it is taken up from its opened file (nullptr when it could not be opened: it
// reads as empty), read, and shown in the log.
CurrentTic TakeUpTic(Context& ctx, const TossRun& run, const std::string& listed,
                     std::unique_ptr<InputFile> file) {
  CurrentTic cur;
  cur.inbound = run.inbound;
  cur.listed = listed;
  cur.path = run.inbound + listed;
  cur.lower = ToLowerAscii(listed);
  FileInfo opened;
  if (file && file->Info(&opened)) cur.opened = opened;
  cur.tic = ReadTic(std::move(file));
  ctx.log.Line('*', " \x10\x10\x10 %s: (%s) <-> (%s)", listed.c_str(), cur.tic.from.c_str(),
               cur.tic.crc.c_str());
  LogTicBlock(ctx.log, listed, cur.tic);
  return cur;
}

// The area's description file, which a received file must never replace.
bool IsDescFileName(const MainSettings& m, const std::string& name) {
  if (!m.DESCFILE) return false;
  const std::string& desc_file = *m.DESCFILE;
  const size_t slash = desc_file.find_last_of('/');
  return EqualsNoCase(name, slash == std::string::npos ? desc_file : desc_file.substr(slash + 1));
}

// A refusal that acts on the TIC only: its File names nothing the toss may touch.
void RefuseTicOnly(Context& ctx, const CurrentTic& cur, const char* reason) {
  ctx.log.Line('*', " testing tic status");
  ctx.log.Line('!', " bad tic detected. reason is (%s)", reason);
  DisposeBadTic(ctx, cur.Refused(), /*touch_file=*/false);
}

// The TIC names a safe file that has arrived and carries every required field. False when it
// was disposed of or waits for its file. The data file must be a regular file itself, not a
// link to one: a local user who can write to the inbound must not publish any file the sysop
// can read, and a fifo would hang the toss. One look without following a link tells (cur.data).
bool CheckTicStatus(Context& ctx, CurrentTic& cur) {
  const TicRecord& tic = cur.tic;
  // A name cut at its room is not the name of the file that was sent (and may be another's).
  if (tic.file_cut) {
    ctx.log.Line('!',
                 " file name in tic (%s) is longer than %d characters: cut there, it names no file "
                 "that can arrive",
                 cur.lower.c_str(), static_cast<int>(kTicFileRoom));
    RefuseTicOnly(ctx, cur, kBadFileCut);
    return false;
  }
  // The long name is held to the same rules: the file may have arrived, and is filed, under it.
  if (!tic.lfile.empty() && tic.lfile_cut) {
    ctx.log.Line('!',
                 " long file name in tic (%s) is longer than %d characters: cut there, it names "
                 "no file that can arrive",
                 cur.lower.c_str(), static_cast<int>(kTicFileRoom));
    RefuseTicOnly(ctx, cur, kBadFileCut);
    return false;
  }
  // A File that is no plain name never reaches a path operation.
  const MainSettings& m = ctx.config.main;
  if (!IsPlainFileName(tic.file) || IsDescFileName(m, tic.file) ||
      (!tic.lfile.empty() && (!IsPlainFileName(tic.lfile) || IsDescFileName(m, tic.lfile)))) {
    RefuseTicOnly(ctx, cur, kBadFileUnsafe);
    return false;
  }
  if (!ctx.disk.StatNoFollow(cur.DataPath(), &cur.data)) {
    // A mailer that keeps long names received the file under the one LFile gives.
    if (tic.lfile.empty() || !ctx.disk.StatNoFollow(cur.inbound + tic.lfile, &cur.data)) {
      HandleMissingFile(ctx, cur);
      return false;
    }
    cur.tic.file = cur.tic.lfile;
  }
  if (cur.data.is_link || !cur.data.is_regular) {
    RefuseTicOnly(ctx, cur, kBadFileNotRegular);
    return false;
  }
  ctx.log.Line('*', " testing tic status");
  if (!tic.valid) {
    ctx.log.Line('!', " bad tic detected. reason is (%s)", tic.bad_reason.c_str());
    DisposeBadTic(ctx, cur.Refused());
    return false;
  }
  return true;
}

// The first link in table order whose address names the sender's system: both compared by
// their four numbers, so "2:5020/1.0", "2:5020/1@fidonet" and "2:5020/01" are the link
// 2:5020/1 while the point 2:5020/1.5 is not. The hint's link is tried first.
std::optional<size_t> FindSenderLink(const Config& config, const std::string& from, size_t hint) {
  const std::string wanted = AddressKey(from);
  auto names_sender = [&](size_t i) { return AddressKey(config.links[i].Link) == wanted; };
  if (hint < config.links.size() && names_sender(hint)) return hint;
  for (size_t i = 0; i < config.links.size(); ++i) {
    if (names_sender(i)) return i;
  }
  return std::nullopt;
}

// The sender is a configured link and gave its password; nullptr when the TIC was refused.
const LinkRecord* CheckSender(Context& ctx, TossRun& run, const CurrentTic& cur) {
  const MainSettings& m = ctx.config.main;
  const TicRecord& tic = cur.tic;
  ctx.log.Line('*', " searching (%s)", tic.from.c_str());
  std::optional<size_t> link_index = FindSenderLink(ctx.config, tic.from, run.current_link);
  if (!link_index) {
    ctx.log.Line('!', " tic (%s) from unknown link (%s)", cur.lower.c_str(), tic.from.c_str());
    ApplyPolicy(ctx, m.UNKNOWNLINK, PolicyUse::kOther, cur.Refused());
    return nullptr;
  }
  run.current_link = *link_index;
  const LinkRecord& link = ctx.config.links[*link_index];
  ctx.log.Line('*', " link (%s) found", tic.from.c_str());

  if (!EqualsNoCase(tic.pw, link.Password)) {
    ctx.log.Line('!', " password (***) from link (%s) incorrect, must be (***)", link.Link.c_str());
    ApplyPolicy(ctx, m.BADPASSWORD, PolicyUse::kOther, cur.Refused());
    return nullptr;
  }
  return &link;
}

// The TIC's area, created when the sender may create it; nullptr when the TIC was refused. An
// area is created from HOMEDIR.
const AreaRecord* FindOrCreateArea(Context& ctx, TossRun& run, CurrentTic& cur,
                                   const LinkRecord& link) {
  TicRecord& tic = cur.tic;
  std::optional<size_t> area_index = ctx.config.FindArea(tic.area, run.current_area);
  if (!area_index) {
    ctx.log.Line('*', " fileecho (%s) not found", tic.area.c_str());
    ctx.log.Line('*', " try to creating fileecho (%s)", tic.area.c_str());
    std::string refusal = link.AutoCreate ? AutoCreateRefusal(ctx, tic.area, link) : "";
    if (!link.AutoCreate || !refusal.empty()) {
      if (!refusal.empty()) {
        ctx.log.Line('!', " fileecho (%s) can't be created: %s", tic.area.c_str(), refusal.c_str());
      }
      ctx.log.Line('*', " link (%s) can't make fecho (%s)", link.Link.c_str(), tic.area.c_str());
      ApplyPolicy(ctx, ctx.config.main.NOAUTOCREATE, PolicyUse::kOther, cur.Refused());
      return nullptr;
    }
    area_index = AutoCreateArea(ctx, run.home, run.announce, &tic, link);
    run.area_created = true;
  }
  run.current_area = *area_index;
  const AreaRecord& area = ctx.config.areas[*area_index];
  ctx.log.Line('*', " fileecho (%s) found", tic.area.c_str());

  if (link.Security != 0 && area.WriteSecurity != 0 && link.Security < area.WriteSecurity) {
    ctx.log.Line('*',
                 " not enough security for link (%s), LinkSecurity = (%d), WriteSecurity = (%d)",
                 link.Link.c_str(), link.Security, area.WriteSecurity);
    DisposeBadTic(ctx, cur.Refused());
    return nullptr;
  }
  return &area;
}

// The TIC's Size becomes the data file's true size (bytes), which every TIC written for it
// carries; a received Size that says otherwise is logged (the CRC decides whether the file is
// whole). A TIC without a Size line has nothing to disagree with.
void CheckReceivedSize(Context& ctx, TicRecord* tic, uint64_t bytes) {
  const std::string size = std::to_string(bytes);
  if (tic->size_given && !TicSizeIs(tic->size, bytes)) {
    ctx.log.Line('!', " file (%s) has %s bytes, tic says size (%s)", tic->file.c_str(),
                 size.c_str(), tic->size.c_str());
  }
  tic->size = size;
}

// The received file is no dupe, the sender may write it and its CRC is right; its Size is the
// file's (CheckReceivedSize). False when the TIC was refused or left alone (a data file that
// cannot be read stays in the inbound with its TIC for the next run).
bool CheckReceivedFile(Context& ctx, CurrentTic& cur, const LinkRecord& link,
                       const AreaRecord& area) {
  const TicRecord& tic = cur.tic;
  // One read of the received file serves the dupe check, the CRC test, the size and the
  // archive's signature.
  ReceivedCrc& crc = cur.crc.emplace(ctx.disk, ctx.file_reader, cur.DataPath());
  crc.ReadAheadAs(std::move(cur.ahead), cur.data);
  if (!area.Passthrough &&
      DupeCheck(ctx, link, AbsoluteDir(cur.inbound, SettingText(area.Path)), cur.Refused(), crc)) {
    return false;
  }

  if (ListedNoCase(area.ReadOnly, link.Link)) {
    ctx.log.Line('*', " link (%s) has readonly status for this fileecho", link.Link.c_str());
    return false;
  }
  // Read now when the CRC is tested, so that the size is that of the bytes it is taken of.
  if (link.TestCRC32) (void)crc.Get();
  CheckReceivedSize(ctx, &cur.tic, crc.digest() ? crc.digest()->info.size : cur.data.size);
  if (!link.TestCRC32) return true;
  const uint32_t received = crc.Get();
  if (crc.failed()) {
    // No wrong CRC: the file may be readable on the next run.
    ctx.log.Line('!', " file (%s) can't be read, tic (%s) left in inbound: %s", tic.file.c_str(),
                 cur.lower.c_str(), NamesIn(cur.inbound, crc.error().message()).c_str());
    return false;
  }
  if (ParseTicCrc(tic.crc) != received) {
    ctx.log.Line('!', " file (%s) has incorrect crc", tic.file.c_str());
    ApplyPolicy(ctx, ctx.config.main.BADCRC, PolicyUse::kBadCrc, cur.Refused());
    return false;
  }
  // Passed on in the one form strict readers take, whatever form the sender wrote it in.
  cur.tic.crc = TicCrcText(received);
  return true;
}

// A file that arrived under its short name while its TIC gives a long one takes the long one
// in the inbound, so that it is filed, described and passed on under it. A file of the long
// name already there is left alone, and the short name kept.
void TakeLongName(Context& ctx, CurrentTic& cur) {
  TicRecord& tic = cur.tic;
  if (tic.lfile.empty() || tic.lfile == tic.file) return;
  const std::string short_name = tic.file;
  Status why = ctx.disk.RenameNoReplace(cur.DataPath(), cur.inbound + tic.lfile);
  if (!why.ok()) {
    ctx.log.Line('!', " file (%s) can't take its long name (%s): %s", short_name.c_str(),
                 tic.lfile.c_str(), NamesIn(cur.inbound, why.message()).c_str());
    return;
  }
  ctx.log.Line('*', " file (%s) takes its long name (%s)", short_name.c_str(), tic.lfile.c_str());
  tic.file = tic.lfile;
}

// A passthrough file has already left with its links; one that no link was chosen for (all of
// them have seen it, or none may read it) has nowhere to go and is deleted with its TIC,
// instead of waiting in the inbound to be tossed and announced again by every run. False when
// it was not passed on: it is not announced.
bool PassOn(Context& ctx, TossRun& run, const CurrentTic& cur, size_t destinations) {
  const TicRecord& tic = cur.tic;
  if (destinations == 0) {
    ctx.log.Line('*', " no link to pass file (%s) to", tic.file.c_str());
    ctx.log.Line('F', " tic (%s) unlinked", cur.lower.c_str());
    (void)ctx.disk.Remove(cur.path);
    ctx.log.Line('F', " file (%s) unlinked", tic.file.c_str());
    (void)ctx.disk.Remove(cur.DataPath());
    return false;
  }
  run.tossed = true;
  return true;
}

// The area held the file under a name in another letter case (filed is the new file's path,
// existing that namesake's, both in the directory that area_path, as configured, names from the
// inbound; the log names them from area_path): the new file replaces it, so the area holds the
// name that the TICs, the flow files and the description file give, and no stale copy beside
// it.
void RemoveReplacedNamesake(Context& ctx, const std::string& inbound, const std::string& area_path,
                            const std::string& existing, const std::string& filed) {
  FileInfo old_info, new_info;
  if (!ctx.disk.Stat(existing, &old_info) || !ctx.disk.Stat(filed, &new_info)) return;
  if (old_info.device == new_info.device && old_info.inode == new_info.inode) return;
  const size_t dir = AbsoluteDir(inbound, area_path).size();
  const std::string shown = AbsoluteDir("", area_path);
  const std::string old_name = shown + existing.substr(dir);
  const std::string new_name = shown + filed.substr(dir);
  Status removed = ctx.disk.Remove(existing);
  if (removed.ok()) {
    ctx.log.Line('F', " file (%s) replaced by (%s), unlinked", old_name.c_str(), new_name.c_str());
  } else {
    ctx.log.Line('!', " file (%s) replaced by (%s) but not unlinked: %s", old_name.c_str(),
                 new_name.c_str(), NamesIn(inbound, removed.message()).c_str());
  }
}

// Files the data file into the area under exactly the name its TIC gives (its description
// extracted and the events run first) and moves or deletes the TIC. This comes before any link
// is handed the file, so a file that cannot be filed leaves no TIC or flow line behind: it
// stays in the inbound with its TIC (logged with the reason), is not announced, and the next
// run tries again. With keep_tic the received TIC is left where it is, for the caller.
bool FileIntoArea(Context& ctx, TossRun& run, const CurrentTic& cur, const AreaRecord& area,
                  bool keep_tic) {
  const MainSettings& m = ctx.config.main;
  const TicRecord& tic = cur.tic;
  if (m.EXTRACTDIZ) {
    ExtractDiz(ctx, run.inbound, tic, &run.diz_lines, cur.crc ? cur.crc->digest() : nullptr);
  }
  if (m.EVENTSFILE) RunEvents(ctx, run.home, *m.EVENTSFILE, tic.file);

  // Logged as configured; moved to the same place taken from the inbound.
  const std::string area_path = SettingText(area.Path);
  const std::string dest = area_path + tic.file;
  const std::string filed = AbsoluteDir(run.inbound, area_path) + tic.file;
  const std::string existing = ctx.disk.Resolve(filed);
  Status error;
  if (!MyMoveFile(ctx.disk, ctx.log, cur.DataPath(), filed, "", &error)) {
    ctx.log.Line('!', " couldn't move file (%s) to (%s), tic (%s) left in inbound: %s",
                 tic.file.c_str(), dest.c_str(), cur.lower.c_str(),
                 NamesIn(run.inbound, error.message()).c_str());
    return false;
  }
  ctx.log.Line('F', " file (%s) moved to (%s)", tic.file.c_str(), dest.c_str());
  if (existing != filed) RemoveReplacedNamesake(ctx, run.inbound, area_path, existing, filed);
  run.tossed = true;
  ++run.file_count;
  CountRunFile(run.announce, tic.size);
  if (keep_tic) return true;
  if (!m.TICSDIR) {
    (void)ctx.disk.Remove(cur.path);
  } else {
    MyMoveFile(ctx.disk, ctx.log, cur.path, AbsoluteDir(run.inbound, *m.TICSDIR) + cur.lower);
  }
  return true;
}

// The new-files entry of the announcements and the area's description file.
void RecordNewFile(Context& ctx, TossRun& run, const CurrentTic& cur, const AreaRecord& area) {
  const MainSettings& m = ctx.config.main;
  const TicRecord& tic = cur.tic;
  const std::vector<std::string>& lines = DescriptionLines(run, tic);
  NewFileEntry entry;
  entry.file = tic.file;
  entry.area = tic.area;
  entry.area_desc = area.Description;
  entry.desc = lines;
  entry.origin = tic.origin;
  entry.size = tic.size;
  entry.group = area.Group;
  entry.from = tic.from;
  AddNewFile(ctx, run.announce, std::move(entry));

  if (m.DESCFILE && !area.Passthrough) {
    ctx.log.Line('*', " description added");
    if (!lines.empty()) {
      (void)WriteDescFile(ctx.disk, ctx.log, m,
                          AbsoluteDir(run.inbound, SettingText(area.Path)) + *m.DESCFILE, tic.file,
                          lines);
    }
  }
}

// One listed TIC of the inbound, from reading it to its description. Each step logs and
// disposes of what it refuses.
void TossOne(Context& ctx, TossRun& run, const std::string& listed, std::unique_ptr<InputFile> file,
             FileReader::Ahead ahead) {
  run.diz_lines.clear();
  CurrentTic cur = TakeUpTic(ctx, run, listed, std::move(file));
  cur.ahead = std::move(ahead);
  if (!CheckTicStatus(ctx, cur)) return;
  const LinkRecord* link = CheckSender(ctx, run, cur);
  if (link == nullptr) return;
  TakeLongName(ctx, cur);
  const AreaRecord* area = FindOrCreateArea(ctx, run, cur, *link);
  if (area == nullptr) return;
  const bool received = CheckReceivedFile(ctx, cur, *link, *area);
  if (cur.crc && cur.crc->digest()) run.look_ahead->Saw(cur.crc->digest()->info.size);
  if (!received) return;
  if (!ctx.config.repacks.empty()) {
    const TicRecord before = cur.tic;
    RepackFile(ctx, run.inbound, &cur.tic, area, link);
    // A new archive is another file: what the reading kept of the received one is dropped.
    if (cur.tic.file != before.file || cur.tic.crc != before.crc || cur.tic.size != before.size) {
      cur.crc.reset();
    }
  }
  if (area->Passthrough) {
    if (!PassOn(ctx, run, cur, ForwardPassthrough(ctx, run, cur, *area))) return;
  } else if (!FileAndForward(ctx, run, cur, *area)) {
    return;
  } else {
    // Only once the new file is safe in the area do the older ones it replaces go.
    const std::string area_path = SettingText(area->Path);
    RemoveReplacedFiles(ctx, *area, AbsoluteDir(run.inbound, area_path), AbsoluteDir("", area_path),
                        cur.tic);
  }
  RecordNewFile(ctx, run, cur, *area);
}

// "q.r" as the statistics lines write it: the quotient and the remainder, not a fraction.
void LogRate(Context& ctx, const char* format, int count, int64_t seconds) {
  unsigned q = static_cast<unsigned>(count), r = 0;
  if (seconds >= 1) {
    q = static_cast<unsigned>(count) / static_cast<unsigned>(seconds);
    r = static_cast<unsigned>(count) % static_cast<unsigned>(seconds);
  }
  ctx.log.Line('*', format, count, q, r);
}

// How often the toss gives freed memory back at most.
constexpr int64_t kReleaseMillis = 1000;

}  // namespace

void Toss(Context& ctx) {
  const MainSettings& m = ctx.config.main;
  TossRun run(ctx);
  // Every path of the toss is absolute from here on. INBOUNDDIR and HOMEDIR are taken from the
  // program's directory when relative. The received files are worked on in the inbound: area
  // directories, the outbound directories, TICSDIR, BADDIR, DUPEDIR and the refusals' MoveTo
  // directories are taken from there. The event file, the created areas and the flag file
  // after the toss are taken from HOMEDIR.
  run.inbound = AbsoluteDir(ctx.program_dir, m.INBOUNDDIR);
  run.home = AbsoluteDir(ctx.program_dir, m.HOMEDIR);
  if (!InboundIsThere(ctx, run.inbound)) return;
  const SettingDirs dirs(ctx.config.main, run.inbound);

  run.queue_path = run.home + kDeliveryQueueFile;
  DeliveryQueue queue(ctx.disk, run.queue_path);
  run.queue = &queue;
  // Declared after the queue: whatever still waits is appended before the queue goes.
  FlowBatch flows(ctx, &queue, run.namer,
                  ctx.tic_writer_thread ? TicWrites::kOnThread : TicWrites::kInline);
  run.flows = &flows;
  run.tic_staging = run.inbound;
  if (m.BOXOUTBOUNDDIR) {
    run.tic_staging = *m.BOXOUTBOUNDDIR;
    AddBackslash(run.tic_staging);
  }
  ctx.log.Line('*', " scanning inbound directory for *.tic's");
  // Taken once: the TICs the writers create here meanwhile are not tossed.
  NameList tics = ctx.disk.ListNames(run.inbound, "*.tic");
  run.total = static_cast<int>(tics.size());
  if (!tics.empty() || !queue.empty()) {
    // Box TICs of a killed run, and forwarded TICs that older versions staged in the inbound.
    RemoveUnplacedTics(ctx.disk, run.inbound);
    if (run.tic_staging != run.inbound) RemoveUnplacedTics(ctx.disk, run.tic_staging);
    RemoveStaleScratchDirs(ctx.disk, run.inbound);
  }
  {
    // What the flow files name is kept only while the queue is worked through.
    const FlowNames flow_names = RemoveStrandedTics(ctx);
    if (!queue.empty()) RetryQueuedDeliveries(ctx, run, flow_names);
  }
  if (tics.empty()) {
    // An inbound that cannot be read is not an empty one.
    Status readable = ctx.disk.ReadError(run.inbound);
    if (!readable.ok()) {
      ctx.log.Line('!', " inbound directory (%s) can't be read: %s", run.inbound.c_str(),
                   readable.message().c_str());
      return;
    }
    ctx.log.Line('*', " no one of (*.TIC's) not found in (%s)", run.inbound.c_str());
    return;
  }
  run.start_millis = ctx.clock.MonotonicMillis();
  StartNewEchoReport(ctx, run.announce);

  // The listing's memory goes as its names are taken.
  NameList::Reader next_tic(std::move(tics));
  LookAhead look_ahead(ctx.disk, ctx.file_reader, run.inbound, next_tic, ctx.read_ahead);
  run.look_ahead = &look_ahead;
  int64_t released_millis = run.start_millis;
  std::string listed;
  for (FileReader::Ahead ahead; look_ahead.Next(&listed, &ahead);) {
    ++run.tic_count;
    if (m.PROGRESSBAR) {
      ctx.console.Write(StringPrintf("(%d%%) complete\r", run.tic_count * 100 / run.total));
    }
    Log::Batch batch(ctx.log);  // the log lines of one TIC go out with one write
    // Opened as a regular file itself or not at all (a link or a fifo is skipped); one that
    // merely cannot be read is tossed as an empty TIC.
    Status why;
    std::unique_ptr<InputFile> file = ctx.disk.OpenRegular(run.inbound + listed, &why);
    if (!file && (why.code() == ENOENT || why.code() == Disk::kNotRegularFile)) {
      ctx.log.Line('!', " tic (%s) is not a regular file, skipped", listed.c_str());
      continue;
    }
    TossOne(ctx, run, listed, std::move(file), std::move(ahead));
    // A batch's lines and their deliveries were freed amid what the run keeps; their pages go
    // back at most once a second (each time costs calls of its own).
    if (flows.FlushIfDue() && ctx.clock.MonotonicMillis() - released_millis >= kReleaseMillis) {
      ReleaseFreeMemory();
      released_millis = ctx.clock.MonotonicMillis();
    }
  }
  run.look_ahead = nullptr;

  flows.FlushAll();
  CompactQueue(ctx, run);
  FinishTossAnnouncements(ctx, run.announce, run.tossed, run.area_created);
  const int64_t seconds = (ctx.clock.MonotonicMillis() - run.start_millis) / 1000;
  ctx.log.Line('*', " running %d seconds.", static_cast<int>(seconds));
  LogRate(ctx, " processed %d files (%u.%u files/sec).", run.file_count, seconds);
  LogRate(ctx, " processed %d tic (%u.%u tics/sec).", run.tic_count, seconds);
  if (m.CREATEFLAGAFTERTOSS) {
    TouchFile(ctx.disk, AbsolutePath(run.home, *m.CREATEFLAGAFTERTOSS));
  }
}

}  // namespace quvix
