#include "quvix/outbound/outbound.h"

#include <cerrno>
#include <optional>

#include "quvix/base/fatal.h"
#include "quvix/foundation/address.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/outbound/busy_file.h"
#include "quvix/outbound/flow_batch.h"
#include "quvix/outbound/node_dirs.h"

namespace quvix {

namespace {

// A clash with a namesake in the target directory draws a new name; a few draws are plenty.
constexpr int kTicPlaceAttempts = 16;

std::string WithSlash(std::string dir) {
  AddBackslash(dir);
  return dir;
}

// Mailers resolve flow-file lines on their own, so every path written there is absolute.
std::string Absolute(Disk& disk, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return disk.CurrentDir() + path;
}

// Where a copy into the outbound is completed: beside the boxes for a box, since a mailer
// sends whatever appears in one; in the target's own directory otherwise (a BSO mailer sends
// only what a flow file names).
std::string StagingDirFor(const Context& ctx, const std::string& to) {
  const std::string boxes = WithSlash(ctx.config.main.BOXOUTBOUNDDIR.value_or(""));
  if (ctx.config.main.BOXOUTBOUNDDIR && to.compare(0, boxes.size(), boxes) == 0) return boxes;
  return DirectoryOf(to);
}

// Moves a file without replacing an existing one, across file systems too (a complete copy,
// flushed to disk, renamed into place, then the source removed). EEXIST when the destination
// is taken.
Status MoveNoReplace(Context& ctx, const std::string& from, const std::string& to) {
  Status moved = ctx.disk.RenameNoReplace(from, to);
  if (moved.ok() || moved.code() != EXDEV) return moved;
  FileInfo info;
  if (ctx.disk.Stat(to, &info)) return Status::Error("exists: " + to, EEXIST);
  Status copied = CopyIntoPlace(ctx.disk, from, to, StagingDirFor(ctx, to), CopySync::kToDisk,
                                OnExisting::kFail);
  if (!copied.ok()) return copied;
  (void)ctx.disk.Remove(from);
  return Status::Ok();
}

// Gives a second place the same data file: a hard link where the file system allows it,
// otherwise a complete copy renamed into place. An existing file of that name is left alone.
Status ShareCopy(Context& ctx, const std::string& from, const std::string& to) {
  FileInfo info;
  if (ctx.disk.Stat(to, &info)) return Status::Error("exists: " + to, EEXIST);
  if (ctx.disk.HardLink(from, to).ok()) return Status::Ok();
  return CopyIntoPlace(ctx.disk, from, to, StagingDirFor(ctx, to), CopySync::kNone,
                       OnExisting::kFail);
}

// Writes the TIC for the destination in the scratch directory, under its name followed by
// kUnplacedTicSuffix so that no toss lists it, and moves it into the box under its name without
// replacing anything. Returns the TIC's name in the box, or "" (logged) when it could not be
// placed; no TIC is left behind in the scratch directory either way.
std::string PlaceBoxTic(Context& ctx, TicNamer& namer, const ForwardedFile& file,
                        const Destination& dest, const std::string& box) {
  const std::string text = file.tic_text(dest, file.destinations);
  for (int attempt = 0; attempt < kTicPlaceAttempts; ++attempt) {
    std::string name =
        WriteTicFile(ctx.disk, ctx.log, namer, text, file.scratch_dir, kUnplacedTicSuffix);
    if (name.empty()) return "";
    const std::string written = file.scratch_dir + name + kUnplacedTicSuffix;
    ctx.log.Line('K', " (MyMoveFile)");
    Status moved = MoveNoReplace(ctx, written, box + name);
    if (moved.ok()) return name;
    (void)ctx.disk.Remove(written);
    if (moved.code() != EEXIST) {
      ctx.log.Line('!', " can't move tic (%s) to (%s): %s", name.c_str(), box.c_str(),
                   moved.message().c_str());
      return "";
    }
  }
  ctx.log.Line('!', " can't find a free tic name in (%s)", box.c_str());
  return "";
}

// Creates the TIC for the destination in dir under its final name (exclusively: a clash draws
// a new name). Returns the name, or "" (logged).
std::string CreateBsoTic(Context& ctx, TicNamer& namer, const ForwardedFile& file,
                         const Destination& dest, const std::string& dir) {
  return WriteTicFile(ctx.disk, ctx.log, namer, file.tic_text(dest, file.destinations), dir);
}

// Has writer write the TIC for the destination into dir (absolute, ending in "/"): into the
// spare TIC waiting there, or into a file of its own under a fresh name. Returns the name and
// the write's number in *write.
std::string StartBsoTic(TicNamer& namer, const ForwardedFile& file, const Destination& dest,
                        const std::string& dir, TicWriter& writer, uint64_t* write) {
  std::string text = file.tic_text(dest, file.destinations);
  SpareTic* spare = file.spare;
  if (spare != nullptr && !spare->dir.empty() && spare->dir == dir) {
    spare->dir.clear();
    *write = writer.Overwrite(dir + spare->name, spare->identity, std::move(text));
    return spare->name;
  }
  std::string name = namer.Draw();
  *write = writer.Create(dir + name, std::move(text));
  return name;
}

// Where the BSO writer puts the TIC for dest (not passthrough), given the node's base name.
std::string BsoTicDir(const MainSettings& main, const std::string& base) {
  return main.BinkStyle == BinkStyleType::kNew ? SettingText(main.BINKTICOUTBOUNDDIR)
                                               : DirectoryOf(base);
}

// Passthrough areas keep one data file for all destinations: the first takes it out of the
// inbound, later ones link or copy it from there. False (logged) when to does not hold it.
bool PlaceSharedFile(Context& ctx, ForwardedFile& file, const std::string& to) {
  if (file.shared_copy.empty()) {
    Status moved = MoveNoReplace(ctx, file.source, to);
    if (!moved.ok()) {
      ctx.log.Line('!', " can't move file (%s) to (%s): %s", file.source.c_str(), to.c_str(),
                   moved.message().c_str());
      return false;
    }
    file.shared_copy = to;
    return true;
  }
  if (file.shared_copy == to) return true;
  Status copied = ShareCopy(ctx, file.shared_copy, to);
  if (!copied.ok()) {
    ctx.log.Line('!', " can't copy file (%s) to (%s): %s", file.shared_copy.c_str(), to.c_str(),
                 copied.message().c_str());
    return false;
  }
  return true;
}

// The shared copy in BINKFILEOUTBOUNDDIR may already be named by waiting flow files (of an
// earlier destination or an earlier run), so it is replaced by a rename, never rewritten in
// place under a mailer that is sending it.
bool CopyDataFile(Context& ctx, const std::string& from, const std::string& to) {
  Status copied = CopyIntoPlace(ctx.disk, from, to, "", CopySync::kNone, OnExisting::kReplace);
  if (copied.ok()) return true;
  ctx.log.Line('!', " can't copy file (%s) to (%s): %s", from.c_str(), to.c_str(),
               copied.message().c_str());
  return false;
}

// A mailer sends whatever lies in a box as soon as it appears there, so a copy is made beside
// the boxes, in BOXOUTBOUNDDIR itself (no mailer sends from there), and renamed into the box
// once it is complete: the link never receives a part of a file.
bool CopyIntoBox(Context& ctx, const std::string& from, const std::string& to) {
  Status copied = StagedBoxCopy(ctx, from, to);
  if (copied.ok()) return true;
  ctx.log.Line('!', " can't copy file (%s) to (%s): %s", from.c_str(), to.c_str(),
               copied.message().c_str());
  return false;
}

}  // namespace

ForwardedFile ForwardedReceivedFile(Context& ctx, const TicRecord& tic, const AreaRecord& area,
                                    std::string received_tic) {
  ForwardedFile file;
  file.name = tic.file;
  file.source = tic.file;
  file.sent_from = SettingText(area.Path) + tic.file;
  file.passthrough = area.Passthrough;
  file.received_tic = std::move(received_tic);
  file.tic_text = [&ctx, &tic, description = area.Description](
                      const Destination& dest, const std::vector<std::string>& run) {
    TicDestination d;
    d.aka = dest.link.Aka;
    d.address = dest.address;
    d.password = dest.link.Password;
    d.area_description = description;
    d.utc = ctx.config.main.UTC;
    const int64_t now = ctx.clock.Now();
    return FormatTic(tic, d, run, now, TicDateOf(ctx.clock, now));
  };
  return file;
}

QueuedDelivery DeliveryOf(const ForwardedFile& file, const Destination& dest, std::string source,
                          std::string sent_from, const FileInfo& stamp) {
  QueuedDelivery entry;
  entry.address = dest.address;
  entry.name = file.name;
  entry.passthrough = file.passthrough;
  entry.source = std::move(source);
  entry.sent_from = std::move(sent_from);
  entry.size = stamp.size;
  entry.mtime = stamp.mtime;
  entry.tic = file.tic_text(dest, file.destinations);
  return entry;
}

Status StagedBoxCopy(Context& ctx, const std::string& from, const std::string& to) {
  return CopyIntoPlace(ctx.disk, from, to, SettingText(ctx.config.main.BOXOUTBOUNDDIR),
                       CopySync::kNone, OnExisting::kReplace);
}

bool MoveIntoBox(Context& ctx, const std::string& from, const std::string& to) {
  return MyMoveFile(ctx.disk, ctx.log, from, to, SettingText(ctx.config.main.BOXOUTBOUNDDIR));
}

void RemoveUnplacedTics(Disk& disk, const std::string& dir) {
  for (const std::string& name : disk.List(dir, UnplacedTicMask())) (void)disk.Remove(dir + name);
}

std::string MakeFileBox(Log& log, const std::string& address, bool direct, bool long_box) {
  log.Line('K', " (MakeFileBox)");
  int16_t zone = 0, net = 0, node = 0, point = 0;
  if (!StrToAddr(log, address, &zone, &net, &node, &point)) {
    Fatal("FILEBOX", 0, false, "invalid address (%s)", address.c_str());
  }
  if (long_box) return LongFileBoxName(zone, net, node, point, !direct);
  const std::string refusal = ShortFileBoxRefusal(zone, point);
  if (!refusal.empty()) Fatal("FILEBOX", 0, false, "%s", refusal.c_str());
  if (!direct) log.Line('K', " (GetHoldFileBoxName)");
  log.Line('K', " (GetFileBoxName)");
  for (int i = 0; i < 4; ++i) log.Line('K', " (Duotricenary)");
  return ShortFileBoxName(zone, net, node, point, !direct);
}

BsoFlavour ToBsoFlavour(BsoFlavourType type) {
  switch (type) {
    case BsoFlavourType::kNormal:
      return BsoFlavour::kNormal;
    case BsoFlavourType::kDirect:
      return BsoFlavour::kDirect;
    case BsoFlavourType::kHold:
      return BsoFlavour::kHold;
    case BsoFlavourType::kCrash:
      return BsoFlavour::kCrash;
    case BsoFlavourType::kImmediate:
      return BsoFlavour::kImmediate;
  }
  return BsoFlavour::kDirect;
}

bool SendToBox(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest,
               bool long_box) {
  const bool direct = dest.link.BoxFlavour == BoxFlavourType::kDirect;
  const std::string box = WithSlash(SettingText(ctx.config.main.BOXOUTBOUNDDIR) +
                                    MakeFileBox(ctx.log, dest.address, direct, long_box));
  MyMkDir(ctx.disk, ctx.log, box);

  // The data file first: a TIC without its file would only make the link wait for it.
  const std::string target = box + file.name;
  if (file.passthrough) {
    if (!PlaceSharedFile(ctx, file, target)) return false;
  } else if (!CopyIntoBox(ctx, file.source, target)) {
    return false;
  }
  if (PlaceBoxTic(ctx, namer, file, dest, box).empty()) {
    if (!file.passthrough) (void)ctx.disk.Remove(target);
    return false;
  }
  return true;
}

namespace {

// The BSO writer; with batch (and not passthrough) the flow lines are left to it.
Handed HandToBso(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest,
                 FlowBatch* batch, uint64_t delivery) {
  const MainSettings& main = ctx.config.main;
  if (file.passthrough) batch = nullptr;
  const std::string base =
      batch != nullptr ? batch->BaseFor(dest.address)
                       : BsoBaseName(ctx.disk, ctx.log, SettingText(main.BINKOUTBOUNDDIR),
                                     ParseAddress(main.ADDRESS).zone, ParseAddress(dest.address));
  const std::string flow = FlowFileName(base, ToBsoFlavour(dest.link.BSOFlavour));
  std::optional<BusyFile> busy;
  if (batch == nullptr) busy.emplace(ctx, BusyFileName(base));

  std::string file_path, tic_dir;
  if (file.passthrough) {
    tic_dir = SettingText(main.PASSTHROUGHOUTBOUNDDIR);
    file_path = tic_dir + file.name;
    if (!PlaceSharedFile(ctx, file, file_path)) return Handed::kFailed;
  } else if (main.BinkStyle == BinkStyleType::kNew) {
    tic_dir = BsoTicDir(main, base);
    file_path = SettingText(main.BINKFILEOUTBOUNDDIR) + file.name;
    if (!CopyDataFile(ctx, file.source, file_path)) return Handed::kFailed;
  } else {
    tic_dir = BsoTicDir(main, base);
    file_path = file.sent_from;
  }

  TicWriter* writer = batch != nullptr ? batch->writer() : nullptr;
  uint64_t write = 0;
  std::string tic_path;
  if (writer != nullptr) {
    // The TIC is written while the toss goes on; the batch appends its lines once it is.
    tic_dir = Absolute(ctx.disk, tic_dir);
    tic_path = tic_dir + StartBsoTic(namer, file, dest, tic_dir, *writer, &write);
  } else {
    const std::string tic_name = CreateBsoTic(ctx, namer, file, dest, tic_dir);
    if (tic_name.empty()) return Handed::kFailed;
    tic_path = Absolute(ctx.disk, tic_dir + tic_name);
  }
  std::string lines = Absolute(ctx.disk, file_path) + "\r\n^" + tic_path + "\r\n";

  if (batch != nullptr) {
    batch->Add(
        Absolute(ctx.disk, flow), Absolute(ctx.disk, BusyFileName(base)),
        FlowBatch::Lines{std::move(lines), tic_path, delivery, file.name, dest.address, write});
    return Handed::kPending;
  }
  Status written;
  auto out = ctx.disk.OpenWrite(flow, WriteMode::kAppend, &written);
  if (out) {
    written = out->Write(lines);
    Status closed = out->Close();
    if (written.ok()) written = closed;
  }
  if (!out || !written.ok()) {
    // A TIC that no flow file names would wait forever; take it back.
    (void)ctx.disk.Remove(tic_path);
    ctx.log.Line('!', " can't write flow file (%s): %s", flow.c_str(), written.message().c_str());
    return Handed::kFailed;
  }
  // A passthrough file has left the inbound for good once one link has it queued; the
  // received TIC goes then (later destinations find it gone).
  if (file.passthrough && !file.received_tic.empty() &&
      ctx.disk.FileClass(file.received_tic) != 0) {
    (void)ctx.disk.Remove(file.received_tic);
  }
  return Handed::kSent;
}

}  // namespace

bool MoveTicForReuse(Context& ctx, TicNamer& namer, FlowBatch& batch, const Destination& dest,
                     const std::string& received, const FileInfo& identity, SpareTic* spare,
                     Status* why) {
  const std::string dir =
      Absolute(ctx.disk, BsoTicDir(ctx.config.main, batch.BaseFor(dest.address)));
  for (int attempt = 0; attempt < kTicPlaceAttempts; ++attempt) {
    const std::string name = namer.Draw();
    *why = ctx.disk.RenameNoReplace(received, dir + name);
    if (why->ok()) {
      *spare = SpareTic{dir, name, identity};
      return true;
    }
    if (why->code() != EEXIST) return false;
  }
  return false;
}

bool SendToBso(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest) {
  return HandToBso(ctx, namer, file, dest, nullptr, 0) == Handed::kSent;
}

Handed HandToLink(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest,
                  FlowBatch& batch, uint64_t delivery) {
  if (dest.link.OutboundMode == OutboundModeType::kBso)
    return HandToBso(ctx, namer, file, dest, &batch, delivery);
  return SendToLink(ctx, namer, file, dest) ? Handed::kSent : Handed::kFailed;
}

bool SendToLink(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest) {
  switch (dest.link.OutboundMode) {
    case OutboundModeType::kBox:
      return SendToBox(ctx, namer, file, dest, false);
    case OutboundModeType::kLBox:
      return SendToBox(ctx, namer, file, dest, true);
    case OutboundModeType::kBso:
      return SendToBso(ctx, namer, file, dest);
  }
  return false;
}

}  // namespace quvix
