#include "quvix/hatch/hatch.h"

#include <optional>

#include "quvix/base/fatal.h"
#include "quvix/foundation/crc.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/hatch/hatch_look_ahead.h"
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
// logged and left alone. *info is the file as found.
bool Hatchable(Context& ctx, const std::string& dir, const std::string& name, FileInfo* info) {
  const std::string shown = Printable(name);
  if (HasControlCharacters(name)) {
    // Such a name would break the TIC and flow-file lines it is written into.
    ctx.log.Line('!', " file name (%s) holds control characters, not hatched", shown.c_str());
    return false;
  }
  if (name == "." || name == ".." || !ctx.disk.Stat(dir + name, info)) {
    ctx.log.Line('!', " file (%s) not found, not hatched", shown.c_str());
    return false;
  }
  if (info->is_dir) {
    ctx.log.Line('*', " (%s) is a directory, not hatched", shown.c_str());
    return false;
  }
  if (!info->is_regular) {
    ctx.log.Line('!', " (%s) is no regular file, not hatched", shown.c_str());
    return false;
  }
  if (name.front() == '.') {
    ctx.log.Line('*', " (%s) is a hidden file, not hatched", shown.c_str());
    return false;
  }
  return true;
}

// The size and CRC-32 of the file, from one reading, and the file as found before it;
// nullopt (logged) when it cannot be read.
struct FileSum {
  uint64_t size = 0;
  uint32_t crc = 0;
  FileInfo found;
};

// A reading made ahead of the file's turn is used when it read the file as found.
std::optional<FileSum> SumFile(Context& ctx, const std::string& path, const std::string& name,
                               const FileInfo& found, FileReader::Ahead ahead) {
  ctx.log.Line('K', " (GetFileSize)");
  FileSum sum;
  sum.found = found;
  if (std::optional<AheadRead> read = ctx.file_reader.Take(ahead, found)) {
    sum.size = read->sum.bytes;
    sum.crc = read->sum.crc;
    return sum;
  }
  Status s = FileSizeAndCrc32(ctx.disk, path, &sum.size, &sum.crc, &ctx.file_reader);
  if (!s.ok()) {
    ctx.log.Line('!', " can't read file (%s), not hatched", name.c_str());
    return std::nullopt;
  }
  return sum;
}

// How many destinations a file was handed to, how many of them got it (or have their flow
// lines waiting in the run's batch), and how many that did not were queued for a later run.
struct Sent {
  int tried = 0;
  int got = 0;
  int queued = 0;
};

// The run's delivery queue and batch of flow lines, made on first use.
FlowBatch& RunFlows(Context& ctx, HatchRun& run) {
  if (!run.queue) {
    run.queue = std::make_unique<DeliveryQueue>(ctx.disk, run.home + kDeliveryQueueFile);
  }
  if (!run.flows) {
    run.flows = std::make_unique<FlowBatch>(
        ctx, run.queue.get(), run.namer,
        ctx.tic_writer_thread ? TicWrites::kOnThread : TicWrites::kInline);
  }
  return *run.flows;
}

// Queues every delivery of the file before the first is made, with the TIC each link is to
// get, so that a run killed in the middle of the sends leaves the rest to the next toss. The
// entries come back in the order of dests, described by the file as found (stamp, with the
// size that was read); when the queue cannot take them (logged) their ids are 0 and the sends
// go ahead unqueued.
std::vector<QueuedDelivery> QueueHatchedFile(Context& ctx, HatchRun& run, const ForwardedFile& file,
                                             const FileInfo& stamp,
                                             const std::vector<Destination>& dests) {
  std::vector<QueuedDelivery> entries;
  entries.reserve(dests.size());
  for (const Destination& dest : dests) {
    entries.push_back(DeliveryOf(file, dest, stamp));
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

// What became of one queued delivery of a hatched file. A link whose flow lines wait in the
// batch has its TIC placed and counts as reached: the queue answers for the rest, the batch
// marking the delivery done once the lines are appended, or saying itself why they were not and
// leaving it queued.
void Delivered(Context& ctx, HatchRun& run, const QueuedDelivery& entry, Handed handed,
               Sent* sent) {
  if (handed == Handed::kFailed) {
    ++sent->queued;
    ctx.log.Line('!', " file (%s) for link (%s) kept in queue for the next run", entry.name.c_str(),
                 entry.address.c_str());
    return;
  }
  if (handed == Handed::kSent) {
    Status done = run.queue->Done(entry.id);
    if (!done.ok()) {
      ctx.log.Line('!', " can't update queue (%s): %s", run.queue->path().c_str(),
                   done.message().c_str());
    }
  }
  ++sent->got;
  ctx.log.Line('*', " hatch complete");
}

// AutoHatch: the file is remembered as hatched, in the run and in the block's hatch list.
void RememberHatched(HatchRun& run, const std::string& name) {
  if (run.already_hatched.Contains(name)) return;
  run.already_hatched.Add(name);
  if (run.list_appender) run.list_appender->Add(name);
}

// Hands one accepted file to every configured link of the area, whatever its status and
// security, through the outbound's send loop and the run's batch of flow lines. With remember
// (AutoHatch) the file is remembered as hatched as soon as all its deliveries are queued: from
// there on the queue answers for them, and a run killed in the middle of the sends does not
// hand the file out again.
Sent SendHatchedFile(Context& ctx, HatchRun& run, const AreaRecord& area, const std::string& tag,
                     const std::string& path, const std::string& name,
                     const std::string& description, const std::string& replaces,
                     const FileSum& sum, bool remember) {
  LocalFile local;
  local.name = FreeFile(ctx.log, name);
  local.path = path;
  local.area_tag = tag;
  local.description = description;
  local.replaces = replaces;
  local.size = sum.size;
  local.crc = sum.crc;
  ForwardedFile file = ForwardedLocalFile(ctx, area, local, run.home);
  auto keep = [](const std::string&, const LinkRecord* link) { return link != nullptr; };
  const std::vector<Destination> dests = ChooseDestinations(ctx, file, area, keep);
  FlowBatch& flows = RunFlows(ctx, run);
  FileInfo stamp = sum.found;
  stamp.size = sum.size;
  // Every TIC names every destination in its SeenBy: the queued TICs are made from the file as
  // chosen for all its links.
  const std::vector<QueuedDelivery> entries = QueueHatchedFile(ctx, run, file, stamp, dests);
  if (remember && !entries.empty() && entries[0].id != 0) RememberHatched(run, name);
  Sent sent;
  const auto before = [&](size_t i) {
    ++sent.tried;
    ctx.log.Line('*', " sending hatch file to (%s) with using %s Mode", dests[i].link.Link.c_str(),
                 ModeName(dests[i].link.OutboundMode));
  };
  if (entries.empty() || entries[0].id != 0) {
    SendQueuedFile(
        ctx, run.namer, flows, entries, dests, run.home, std::nullopt, before,
        [&](size_t i, Handed handed) { Delivered(ctx, run, entries[i], handed, &sent); });
    return sent;
  }
  // The queue could not take the deliveries: each is made at once, flow lines included, so that
  // a link that did not get the file is known here and the file goes out again later.
  for (size_t i = 0; i < dests.size(); ++i) {
    before(i);
    if (SendToLink(ctx, run.namer, file, dests[i])) {
      ++sent.got;
      ctx.log.Line('*', " hatch complete");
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
  FlowBatch& batch = RunFlows(ctx, run);
  std::vector<QueuedDelivery> hatched;
  for (QueuedDelivery& entry : run.queue->Pending()) {
    if (entry.hatched) hatched.push_back(std::move(entry));
  }
  if (hatched.empty()) return;
  const FlowNames flow_names = RemoveStrandedTics(ctx);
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

  // What the loop below passes over without reading is not read ahead either.
  auto wanted = [&](const std::string& name) {
    return !(with_list && run.already_hatched.Contains(name)) &&
           !ListedNoCase(run.own_files, name) && !HasControlCharacters(name) && name != "." &&
           name != ".." && name.front() != '.';
  };
  HatchLookAhead look_ahead(ctx.disk, ctx.file_reader, file_dir, names, wanted, ctx.read_ahead);
  bool announced = false;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    FileReader::Ahead ahead = look_ahead.Take(i);
    if (with_list && run.already_hatched.Contains(name)) continue;
    if (ListedNoCase(run.own_files, name)) continue;
    Log::Batch log_batch(ctx.log);  // the log lines of one file go out with one write
    ctx.log.Line('*', " trying to hatch (%s)", Printable(name).c_str());
    FileInfo found;
    if (!Hatchable(ctx, file_dir, name, &found)) continue;
    run.hatched = true;

    const std::optional<size_t> area_index = ctx.config.FindArea(tag);
    if (!area_index) Fatal("HATCH", 0, /*show_line=*/false, "filearea (%s) not found", tag.c_str());
    const AreaRecord& area = ctx.config.areas[*area_index];

    const std::string path = file_dir + name;
    const std::optional<FileSum> sum = SumFile(ctx, path, name, found, std::move(ahead));
    if (!sum) continue;
    look_ahead.Saw(sum->size);
    const Sent sent = SendHatchedFile(ctx, run, area, tag, path, name, description,
                                      request.replaces, *sum, with_list);
    if (sent.got > 0) {
      if (!ctx.config.announces.empty()) {
        AnnounceHatchedFile(ctx, run, area, tag, name, description, *sum);
        announced = true;
      }
      CountRunFile(run.announce, std::to_string(sum->size));
    }
    if (run.flows) run.flows->FlushIfDue();
    if (with_list &&
        CountTowardBlock(ctx, run, name, sum->size, sent.got + sent.queued == sent.tried))
      break;
  }
  // The flow lines are in place before the command's report and flag say it is done.
  if (run.flows) run.flows->FlushAll();

  if (!ctx.config.announces.empty() && announced && request.build_announce) {
    ctx.log.Line('*', " building announces");
    CreateNewFilesReport(ctx, run.announce);
  }
  if (m.CREATEFLAGAFTERHATCH) {
    TouchFile(ctx.disk, AbsolutePath(run.home, *m.CREATEFLAGAFTERHATCH));
  }
}

void HatchCommand(Context& ctx, const std::string& area_tag, const std::string& mask,
                  const std::string& description, const std::string& replaces) {
  HatchRun run(ctx);
  ResumeQueuedHatches(ctx, run);
  HatchRequest request;
  request.area_tag = area_tag;
  request.mask = mask;
  request.base_dir = ctx.start_dir.empty() ? ctx.program_dir : ctx.start_dir;
  request.description = description;
  request.replaces = replaces;
  Hatch(ctx, run, request);
}

std::string RefusedHatchWords(const std::vector<std::string>& words) {
  if (words.size() == 4) return "";
  const std::string wrong = "wrong parameters in " + words[0] + " command";
  if (words.size() != 6 || !EqualsNoCase(words[4], "REPLACES")) return wrong;
  const std::string& mask = words[5];
  if (!IsPlainReplacesMask(mask)) {
    return "REPLACES mask (" + Printable(mask) + ") is no plain file mask";
  }
  if (mask.size() > kTicReplacesRoom) {
    return StringPrintf("REPLACES mask (%s) is longer than %zu characters", mask.c_str(),
                        kTicReplacesRoom);
  }
  return "";
}

}  // namespace quvix
