#include "quvix/maintenance/purge.h"

#include <optional>
#include <unordered_set>

#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/maintenance/maintenance_run.h"
#include "quvix/maintenance/queued_files.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/flow_file.h"
#include "quvix/tic/tic_record.h"

namespace quvix {
namespace {

bool EndsWithTic(std::string_view name) {
  return name.size() >= 4 && EqualsNoCase(name.substr(name.size() - 4), ".tic");
}

// The names of the chain, upper-cased, so a lookup ignores case and costs the same for any
// number of TICs.
using Chain = std::unordered_set<std::string>;

// The files that the flow files of the BSO outbound still queue, and, upper-cased, the files
// that deliveries the toss has still to make take their copies from.
struct Queued {
  QueuedFiles flows;
  std::unordered_set<std::string> delivery_sources;
};

// Whether an entry is a regular file (a link followed); the listing's kind answers without a
// look at the entry wherever it can.
bool IsRegularEntry(Context& ctx, const std::string& path, EntryKind kind) {
  if (kind == EntryKind::kRegular) return true;
  if (kind == EntryKind::kDirectory || kind == EntryKind::kOther) return false;
  FileInfo info;
  return ctx.disk.Stat(path, &info) && info.is_regular;
}

// The chain: the File of every TIC in tic_dir, in listing order.
Chain BuildChain(Context& ctx, const std::string& tic_dir) {
  Chain chain;
  const std::vector<ListedEntry> tics = ctx.disk.ListKinds(tic_dir, "*.tic");
  if (tics.empty()) return chain;
  ctx.log.Line('P', "  Listing (*.tic) files");
  // Reading the TICs changes nothing: their lines go out in a few large writes.
  Log::Batch held(ctx.log);
  for (const auto& [name, kind] : tics) {
    if (!IsRegularEntry(ctx, tic_dir + name, kind)) {
      ctx.log.Line('P', "    [%s] is no file, passed over", name.c_str());
      continue;
    }
    const TicRecord tic = ReadTic(ctx.disk, tic_dir + name);
    ctx.log.Line('*', "   \x10\x10\x10 Parsing [%s]: (%s)-(%s)", name.c_str(), tic.file.c_str(),
                 tic.crc.c_str());
    std::string file = tic.file;
    CutToRoom(file, kChainNameChars);
    chain.insert(ToUpperAscii(file));
    ctx.log.Line('P', "    Adding [%s] to chain collection.", file.c_str());
  }
  ctx.log.Line('P', "    Chain collection created.");
  return chain;
}

// Why a file that no TIC names is kept anyway; "" when it may go.
std::string KeepReason(Context& ctx, const std::string& dir, const std::string& name,
                       EntryKind kind, const Queued& queued) {
  if (queued.flows.Names(dir, name)) return "a flow file still names it";
  if (queued.delivery_sources.count(ToUpperAscii(dir + name)) > 0)
    return "a delivery still to be made needs it";
  if (name[0] == '.') return "hidden, a copy in progress";
  switch (kind) {
    case EntryKind::kRegular:
    case EntryKind::kSymlink:  // the link goes, not what it points to
      return "";
    case EntryKind::kDirectory:
      return "a directory";
    case EntryKind::kOther:
      return "no regular file";
    case EntryKind::kUnknown:
      break;
  }
  if (ctx.disk.IsSymlink(dir + name)) return "";
  FileInfo info;
  if (!ctx.disk.Stat(dir + name, &info)) return "";
  if (info.is_dir) return "a directory";
  if (!info.is_regular) return "no regular file";
  return "";
}

// The files of a listing looked at so far whose lines are not written yet: the kept ones with
// their reason, the ones that go with the index of their path in paths. The files that go are
// removed together, a group of up to kRemoveGroup at a time (the disk may remove a group on
// several threads), and the lines of a group are written in listing order once it is removed.
struct PurgeGroup {
  static constexpr size_t kRemoveGroup = 512;
  static constexpr size_t kHeldEntries = 4096;  // the lines a group holds at most
  struct Entry {
    std::string name;
    std::string reason;  // "" for a file that goes
  };
  std::vector<Entry> entries;
  std::vector<std::string> paths;

  void Finish(Context& ctx) {
    const std::vector<Status> removed = ctx.disk.RemoveAll(paths);
    Log::Batch held(ctx.log);
    size_t next = 0;
    for (const Entry& e : entries) {
      if (!e.reason.empty()) {
        ctx.log.Line('P', "   [%s] kept: %s", e.name.c_str(), e.reason.c_str());
      } else if (const Status& s = removed[next++]; s.ok()) {
        ctx.log.Line('*', "   [%s] Purged successfully", e.name.c_str());
      } else {
        ctx.log.Line('!', "   [%s] can't be purged: %s", e.name.c_str(), s.message().c_str());
      }
    }
    entries.clear();
    paths.clear();
  }
};

// Every file of file_dir that is neither a TIC nor named by the chain goes, unless KeepReason
// finds a reason to keep it.
void PurgeFiles(Context& ctx, const std::string& file_dir, const Chain& chain,
                const Queued& queued) {
  ctx.log.Line('P', "  Listing (*.*)-(!*.tic) files");
  PurgeGroup group;
  for (const auto& [name, kind] : ctx.disk.ListKinds(file_dir, "*.*")) {
    if (name == "." || name == ".." || EndsWithTic(name) || chain.count(ToUpperAscii(name)) > 0)
      continue;
    std::string reason = KeepReason(ctx, file_dir, name, kind, queued);
    if (reason.empty()) group.paths.push_back(file_dir + name);
    group.entries.push_back({name, std::move(reason)});
    if (group.paths.size() >= PurgeGroup::kRemoveGroup ||
        group.entries.size() >= PurgeGroup::kHeldEntries)
      group.Finish(ctx);
  }
  group.Finish(ctx);
}

// The lines of every flow file of the BSO outbound that still queue a file, and the sources of
// the pending deliveries of the station's delivery queue.
Queued QueuedFlowLines(Context& ctx, const std::string& base) {
  Queued queued;
  const MainSettings& m = ctx.config.main;
  if (!m.HOMEDIR.empty()) {
    const DeliveryQueue deliveries(ctx.disk, AbsoluteDir(base, m.HOMEDIR) + kDeliveryQueueFile);
    for (const QueuedDelivery& d : deliveries.Pending()) {
      queued.delivery_sources.insert(ToUpperAscii(d.source));
      queued.delivery_sources.insert(ToUpperAscii(d.sent_from));
    }
  }
  if (!m.BINKOUTBOUNDDIR) return queued;
  for (const std::string& flow :
       OutboundFlowFiles(ctx.disk, AbsoluteDir(base, *m.BINKOUTBOUNDDIR))) {
    ReadFlowFile(ctx.disk, flow, [&](const FlowLine& line) {
      // A purge never deletes a TIC, so the lines of TICs are never asked about.
      if (!EndsWithTic(PathName(line.path))) queued.flows.Add(line);
    });
  }
  return queued;
}

// What the outbound queues, read once for both purges of a run (neither changes a flow file).
using QueuedOnce = std::optional<Queued>;

void PurgeDirectory(Context& ctx, const std::string& base, const char* tic_key,
                    const OptionalSetting& tic_setting, const char* file_key,
                    const OptionalSetting& file_setting, QueuedOnce& queued) {
  std::string dirs[2];
  const char* keys[2] = {tic_key, file_key};
  const OptionalSetting* settings[2] = {&tic_setting, &file_setting};
  for (int i = 0; i < 2; ++i) {
    if (!*settings[i]) {
      // A station that has no such outbound has nothing to purge there: no trouble.
      ctx.log.Line('*', " purge skipped: (%s) not defined", keys[i]);
      return;
    }
    dirs[i] = AbsoluteDir(base, **settings[i]);
    FileInfo info;
    if (!ctx.disk.Stat(dirs[i], &info) || !info.is_dir) {
      ctx.log.Line('!', " purge skipped: can't enter directory (%s)", dirs[i].c_str());
      return;
    }
  }
  const Chain chain = BuildChain(ctx, dirs[0]);
  if (!queued) queued = QueuedFlowLines(ctx, base);
  PurgeFiles(ctx, dirs[1], chain, *queued);
}

void PurgePassthrough(Context& ctx, QueuedOnce& queued) {
  const std::string base = BaseDir(ctx);
  ctx.log.Line('*', " Purging sent passthrough files.");
  const OptionalSetting& dir = ctx.config.main.PASSTHROUGHOUTBOUNDDIR;
  PurgeDirectory(ctx, base, "PASSTHROUGHOUTBOUNDDIR", dir, "PASSTHROUGHOUTBOUNDDIR", dir, queued);
}

void PurgeSent(Context& ctx, QueuedOnce& queued) {
  const std::string base = BaseDir(ctx);
  ctx.log.Line('*', " Purging sent files.");
  const MainSettings& m = ctx.config.main;
  PurgeDirectory(ctx, base, "BINKTICOUTBOUNDDIR", m.BINKTICOUTBOUNDDIR, "BINKFILEOUTBOUNDDIR",
                 m.BINKFILEOUTBOUNDDIR, queued);
}

}  // namespace

void PurgePassthrough(Context& ctx) {
  QueuedOnce queued;
  PurgePassthrough(ctx, queued);
}

void PurgeSent(Context& ctx) {
  QueuedOnce queued;
  PurgeSent(ctx, queued);
}

void Purge(Context& ctx) {
  QueuedOnce queued;
  PurgePassthrough(ctx, queued);
  PurgeSent(ctx, queued);
}

}  // namespace quvix
