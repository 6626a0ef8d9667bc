#include "quvix/hatch/hatch.h"

#include <optional>

#include "quvix/base/fatal.h"
#include "quvix/foundation/crc.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/outbound/flow_batch.h"
#include "quvix/outbound/forward.h"
#include "quvix/outbound/local_file.h"
#include "quvix/outbound/outbound.h"
#include "quvix/outbound/stranded_tics.h"
#include "quvix/tic/tic_format.h"
#include "quvix/tic/tic_record.h"

namespace quvix {
namespace {

bool HasControlCharacters(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

// A name as a log line can show it: control characters written as \xNN.
std::string Printable(std::string_view name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += StringPrintf("\\x%02x", u);
    } else {
      out += c;
    }
  }
  return out;
}

// The name without its directory: everything up to the last "/" removed.
std::string FreeFile(Log& log, const std::string& name) {
  log.Line('K', " (FreeFile)");
  const size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

const char* ModeName(OutboundModeType mode) {
  switch (mode) {
    case OutboundModeType::kBox:
      return "T-Mail Box Style";
    case OutboundModeType::kLBox:
      return "T-Mail LongBox Style";
    case OutboundModeType::kBso:
      return "Bink Style Outbound";
  }
  return "";
}

// Only regular files are hatched (a symbolic link when it points to one); everything else is
// logged and left alone.
bool Hatchable(Context& ctx, const std::string& dir, const std::string& name) {
  const std::string shown = Printable(name);
  if (HasControlCharacters(name)) {
    // Such a name would break the TIC and flow-file lines it is written into.
    ctx.log.Line('!', " file name (%s) holds control characters, not hatched", shown.c_str());
    return false;
  }
  FileInfo info;
  if (name == "." || name == ".." || !ctx.disk.Stat(dir + name, &info)) {
    ctx.log.Line('!', " file (%s) not found, not hatched", shown.c_str());
    return false;
  }
  if (info.is_dir) {
    ctx.log.Line('*', " (%s) is a directory, not hatched", shown.c_str());
    return false;
  }
  if (!info.is_regular) {
    ctx.log.Line('!', " (%s) is no regular file, not hatched", shown.c_str());
    return false;
  }
  if (name.front() == '.') {
    ctx.log.Line('*', " (%s) is a hidden file, not hatched", shown.c_str());
    return false;
  }
  return true;
}

// The size and CRC-32 of the file; nullopt (logged) when it cannot be read.
struct FileSum {
  uint64_t size = 0;
  uint32_t crc = 0;
};

std::optional<FileSum> SumFile(Context& ctx, const std::string& path, const std::string& name) {
  ctx.log.Line('K', " (GetFileSize)");
  FileSum sum;
  Status s = FileSizeAndCrc32(ctx.disk, path, &sum.size, &sum.crc, &ctx.file_reader);
  if (!s.ok()) {
    ctx.log.Line('!', " can't read file (%s), not hatched", name.c_str());
    return std::nullopt;
  }
  return sum;
}

// How many destinations a file was handed to, how many of them got it, and how many that did
// not were queued for a later run.
struct Sent {
  int tried = 0;
  int got = 0;
  int queued = 0;
};

// Queues every delivery of the file before the first is made, with the TIC each link is to
// get, so that a run killed in the middle of the sends leaves the rest to the next toss. The
// entries come back in the order of dests; when the queue cannot take them (logged) their ids
// are 0 and the sends go ahead unqueued.
std::vector<QueuedDelivery> QueueHatchedFile(Context& ctx, HatchRun& run, const ForwardedFile& file,
                                             const LocalFile& local,
                                             const std::vector<Destination>& dests) {
  const std::string path = run.home + kDeliveryQueueFile;
  if (!run.queue) run.queue = std::make_unique<DeliveryQueue>(ctx.disk, path);
  FileInfo info;
  (void)ctx.disk.Stat(local.path, &info);
  std::vector<QueuedDelivery> entries;
  for (const Destination& dest : dests) {
    entries.push_back(DeliveryOf(file, dest, info));
    entries.back().hatched = true;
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

// Makes one queued delivery; true when the link has the file. One that failed stays queued
// (logged) for the next toss; flow lines are appended at once, marking the entry done.
bool MakeHatchDelivery(Context& ctx, HatchRun& run, const QueuedDelivery& entry,
                       const Destination& dest) {
  FlowBatch batch(ctx, run.queue.get(), run.namer, TicWrites::kInline);
  const Handed handed = SendQueued(ctx, run.namer, entry, dest.link, run.home, batch);
  // A batch whose append failed has said so itself.
  if (handed == Handed::kPending) return batch.FlushAll() > 0;
  if (handed == Handed::kSent) {
    Status done = run.queue->Done(entry.id);
    if (!done.ok()) {
      ctx.log.Line('!', " can't update queue (%s): %s", run.queue->path().c_str(),
                   done.message().c_str());
    }
    return true;
  }
  ctx.log.Line('!', " file (%s) for link (%s) kept in queue for the next run", entry.name.c_str(),
               entry.address.c_str());
  return false;
}

// AutoHatch: the file is remembered as hatched, in the run and in the block's hatch list.
void RememberHatched(HatchRun& run, const std::string& name) {
  if (run.already_hatched.Contains(name)) return;
  run.already_hatched.Add(name);
  if (run.list_appender) run.list_appender->Add(name);
}

// Hands one accepted file to every configured link of the area, whatever its status and
// security. With remember (AutoHatch) the file is remembered as hatched as soon as all its
// deliveries are queued: from there on the queue answers for them, and a run killed in the
// middle of the sends does not hand the file out again.
Sent SendHatchedFile(Context& ctx, HatchRun& run, const AreaRecord& area, const std::string& tag,
                     const std::string& path, const std::string& name,
                     const std::string& description, const FileSum& sum, bool remember) {
  LocalFile local;
  local.name = FreeFile(ctx.log, name);
  local.path = path;
  local.area_tag = tag;
  local.description = description;
  local.size = sum.size;
  local.crc = sum.crc;
  ForwardedFile file = ForwardedLocalFile(ctx, area, local, run.home);
  auto keep = [](const std::string&, const LinkRecord* link) { return link != nullptr; };
  const std::vector<Destination> dests = ChooseDestinations(ctx, file, area, keep);
  const std::vector<QueuedDelivery> entries = QueueHatchedFile(ctx, run, file, local, dests);
  if (remember && !entries.empty() && entries[0].id != 0) RememberHatched(run, name);
  Sent sent;
  for (size_t i = 0; i < dests.size(); ++i) {
    const Destination& dest = dests[i];
    const QueuedDelivery& entry = entries[i];
    ++sent.tried;
    ctx.log.Line('*', " sending hatch file to (%s) with using %s Mode", dest.link.Link.c_str(),
                 ModeName(dest.link.OutboundMode));
    // The file as chosen for all its links: each TIC names every destination in its SeenBy
    // (the queued TICs were made from it).
    const bool got = entry.id != 0 ? MakeHatchDelivery(ctx, run, entry, dest)
                                   : SendToLink(ctx, run.namer, file, dest);
    if (got) {
      ++sent.got;
      ctx.log.Line('*', " hatch complete");
    } else if (entry.id != 0) {
      ++sent.queued;
    }
  }
  return sent;
}

void AnnounceHatchedFile(Context& ctx, HatchRun& run, const AreaRecord& area,
                         const std::string& tag, const std::string& name,
                         const std::string& description, const FileSum& sum) {
  NewFileEntry entry;
  entry.file = name.substr(0, kTicFileRoom);
  entry.area = tag;
  entry.area_desc = area.Description;
  entry.desc = {description};
  entry.origin = area.Aka.substr(0, kTicAddressRoom);
  entry.size = std::to_string(sum.size);
  entry.group = area.Group;
  AddNewFile(ctx, run.announce, std::move(entry));
}

// AutoHatch: the file counts toward the block's portion and, when every link got it or has it
// queued, is remembered as hatched, in the run and in the block's hatch list (otherwise a
// later portion hands it out again). True when
// the portion is used up.
bool CountTowardBlock(Context& ctx, HatchRun& run, const std::string& name, uint64_t size,
                      bool everywhere) {
  const AutohatchRecord& block = *run.block;
  run.portion_files += 1;
  run.portion_bytes += static_cast<int64_t>(size);
  if (everywhere) {
    RememberHatched(run, name);
  } else {
    ctx.log.Line('!', " (%s) did not reach every link, hatched again next time", name.c_str());
  }
  if (run.portion_files > block.FILESLIMIT ||
      static_cast<uint64_t>(run.portion_bytes) > static_cast<uint32_t>(block.SIZELIMIT)) {
    run.limit_end = true;
    return true;
  }
  return false;
}

}  // namespace

void ResumeQueuedHatches(Context& ctx, HatchRun& run) {
  if (!run.queue) {
    run.queue = std::make_unique<DeliveryQueue>(ctx.disk, run.home + kDeliveryQueueFile);
  }
  std::vector<QueuedDelivery> hatched;
  for (QueuedDelivery& entry : run.queue->Pending()) {
    if (entry.hatched) hatched.push_back(std::move(entry));
  }
  if (hatched.empty()) return;
  const FlowNames flow_names = RemoveStrandedTics(ctx);
  {
    FlowBatch batch(ctx, run.queue.get(), run.namer, TicWrites::kInline);
    for (const QueuedDelivery& entry : hatched) {
      const std::optional<size_t> found = ctx.config.FindLink(entry.address);
      const LinkRecord* link = found ? &ctx.config.links[*found] : nullptr;
      if (QueuedDeliverySettled(ctx, entry, link, flow_names)) {
        (void)run.queue->Done(entry.id);
        continue;
      }
      ctx.log.Line('*', " sending queued hatch file (%s) to link: %s", entry.name.c_str(),
                   link->Link.c_str());
      const Handed handed = SendQueued(ctx, run.namer, entry, *link, run.home, batch);
      if (handed == Handed::kSent) {
        (void)run.queue->Done(entry.id);
      } else if (handed == Handed::kFailed) {
        ctx.log.Line('!', " file (%s) for link (%s) kept in queue for the next run",
                     entry.name.c_str(), entry.address.c_str());
      }
    }
    batch.FlushAll();
  }
  Status s = run.queue->Compact();
  if (!s.ok()) {
    ctx.log.Line('!', " can't update queue (%s): %s", run.queue->path().c_str(),
                 s.message().c_str());
  }
}

HatchRun::HatchRun(Context& ctx)
    : home(AbsoluteDir(ctx.program_dir, ctx.config.main.HOMEDIR)),
      dirs(ctx.config.main, home),
      namer(ctx.clock, ctx.serial) {
  RemoveUnplacedTics(ctx.disk, home);
}

void Hatch(Context& ctx, HatchRun& run, const HatchRequest& request) {
  const MainSettings& m = ctx.config.main;
  std::string tag = request.area_tag;
  CutToRoom(tag, kTicAreaRoom);
  const std::string description = HatchDescription(request.description);
  const bool with_list = request.is_auto && request.use_hatch_list && run.block != nullptr;

  // The file directory: the mask's directory part, taken from base_dir when relative.
  const std::string& mask = request.mask;
  const std::string mask_path = !mask.empty() && mask[0] == '/' ? mask : request.base_dir + mask;
  const size_t slash = mask_path.find_last_of('/');
  const std::string file_dir = mask_path.substr(0, slash + 1);
  const std::string name_mask = mask_path.substr(slash + 1);

  std::vector<std::string> names;
  if (!name_mask.empty()) names = ctx.disk.List(file_dir, name_mask);
  if (names.empty()) {
    ctx.log.Line('*', " no one of (%s) not found", mask.c_str());
    return;
  }
  ctx.log.Line('*', " Listing Files :: %s", mask.c_str());

  bool announced = false;
  for (const std::string& name : names) {
    if (with_list && run.already_hatched.Contains(name)) continue;
    if (ListedNoCase(run.own_files, name)) continue;
    ctx.log.Line('*', " trying to hatch (%s)", Printable(name).c_str());
    if (!Hatchable(ctx, file_dir, name)) continue;
    run.hatched = true;

    const std::optional<size_t> area_index = ctx.config.FindArea(tag);
    if (!area_index) Fatal("HATCH", 0, /*show_line=*/false, "filearea (%s) not found", tag.c_str());
    const AreaRecord& area = ctx.config.areas[*area_index];

    const std::string path = file_dir + name;
    const std::optional<FileSum> sum = SumFile(ctx, path, name);
    if (!sum) continue;
    const Sent sent =
        SendHatchedFile(ctx, run, area, tag, path, name, description, *sum, with_list);
    if (sent.got > 0) {
      if (!ctx.config.announces.empty()) {
        AnnounceHatchedFile(ctx, run, area, tag, name, description, *sum);
        announced = true;
      }
      CountRunFile(run.announce, std::to_string(sum->size));
    }
    if (with_list &&
        CountTowardBlock(ctx, run, name, sum->size, sent.got + sent.queued == sent.tried))
      break;
  }

  if (!ctx.config.announces.empty() && announced && request.build_announce) {
    ctx.log.Line('*', " building announces");
    CreateNewFilesReport(ctx, run.announce);
  }
  if (m.CREATEFLAGAFTERHATCH) {
    TouchFile(ctx.disk, AbsolutePath(run.home, *m.CREATEFLAGAFTERHATCH));
  }
}

void HatchCommand(Context& ctx, const std::string& area_tag, const std::string& mask,
                  const std::string& description) {
  HatchRun run(ctx);
  ResumeQueuedHatches(ctx, run);
  HatchRequest request;
  request.area_tag = area_tag;
  request.mask = mask;
  request.base_dir = ctx.start_dir.empty() ? ctx.program_dir : ctx.start_dir;
  request.description = description;
  Hatch(ctx, run, request);
}

}  // namespace quvix
