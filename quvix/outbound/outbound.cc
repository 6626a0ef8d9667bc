#include "quvix/outbound/outbound.h"

#include <cerrno>
#include <memory>
#include <string_view>
#include <variant>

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
// otherwise a complete copy renamed into place. An existing file of that name is left alone;
// one that is the same file already (an earlier link of a BSO destination) is that place.
Status ShareCopy(Context& ctx, const std::string& from, const std::string& to) {
  FileInfo info, source;
  if (ctx.disk.Stat(to, &info)) {
    if (ctx.disk.Stat(from, &source) && source.device == info.device &&
        source.inode == info.inode) {
      return Status::Ok();
    }
    return Status::Error("exists: " + to, EEXIST);
  }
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

// Has writer write the TIC for the destination into dir (absolute, ending in "/"): into the
// spare TIC waiting there, or into a file of its own under a fresh name. Returns the name and
// the write's number in *write.
std::string StartBsoTic(TicNamer& namer, ForwardedFile& file, const Destination& dest,
                        const std::string& dir, TicWriter& writer, uint64_t* write) {
  std::string text = file.tic_text(dest, file.destinations);
  SpareTic& spare = file.spare;
  if (!spare.dir.empty() && spare.dir == dir) {
    spare.dir.clear();
    *write = writer.Overwrite(dir + spare.name, spare.identity, std::move(text));
    return spare.name;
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

// Passthrough areas share one data file between all destinations: each links (or copies) it
// from where it lies, the inbound copy staying until every destination has it (the caller
// removes it): a destination that fails waits for it in the queue, since the copies of the
// others belong to their mailers, which delete them once sent. False (logged) when to does not
// hold it.
bool PlaceSharedFile(Context& ctx, const std::string& name, PassthroughData& data,
                     const std::string& to) {
  if (data.shared_copy.empty()) {
    Status linked = ShareCopy(ctx, data.path, to);
    if (!linked.ok()) {
      // Shown by its name, as the inbound's files are.
      ctx.log.Line('!', " can't copy file (%s) to (%s): %s", name.c_str(), to.c_str(),
                   linked.message().c_str());
      return false;
    }
    data.shared_copy = to;
    return true;
  }
  if (data.shared_copy == to) return true;
  Status copied = ShareCopy(ctx, data.shared_copy, to);
  if (!copied.ok()) {
    ctx.log.Line('!', " can't copy file (%s) to (%s): %s", data.shared_copy.c_str(), to.c_str(),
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

// The box of dest (a BOX or LBOX link), absolute and ending in "/".
std::string BoxOf(Context& ctx, const Destination& dest) {
  const bool direct = dest.link.BoxFlavour == BoxFlavourType::kDirect;
  const bool long_box = dest.link.OutboundMode == OutboundModeType::kLBox;
  return WithSlash(SettingText(ctx.config.main.BOXOUTBOUNDDIR) +
                   MakeFileBox(ctx.log, dest.address, direct, long_box));
}

// True when the file at path holds exactly text, read piece by piece.
bool FileHoldsText(Disk& disk, const std::string& path, std::string_view text) {
  std::unique_ptr<InputFile> in = disk.OpenRegular(path);
  if (!in) return false;
  char buf[4096];
  size_t at = 0;
  for (long n; (n = in->Read(buf, sizeof buf)) > 0; at += static_cast<size_t>(n)) {
    const size_t got = static_cast<size_t>(n);
    if (at + got > text.size() || text.compare(at, got, std::string_view(buf, got)) != 0)
      return false;
  }
  return at == text.size();
}

}  // namespace

ForwardedFile ForwardedFile::Filed(std::string name, std::string path, TicText tic_text,
                                   std::string scratch_dir) {
  ForwardedFile file;
  file.name = std::move(name);
  file.data = FiledData{path, path};
  file.tic_text = std::move(tic_text);
  file.scratch_dir = std::move(scratch_dir);
  return file;
}

ForwardedFile ForwardedFile::Passthrough(std::string name, std::string path,
                                         std::string received_tic, TicText tic_text,
                                         std::string scratch_dir) {
  ForwardedFile file;
  file.name = std::move(name);
  file.data = PassthroughData{std::move(path), "", std::move(received_tic)};
  file.tic_text = std::move(tic_text);
  file.scratch_dir = std::move(scratch_dir);
  return file;
}

ForwardedFile ForwardedFile::Queued(const QueuedDelivery& entry, std::string scratch_dir) {
  ForwardedFile file;
  file.name = entry.name;
  if (entry.passthrough) {
    file.data = PassthroughData{entry.source, entry.source, ""};
  } else {
    file.data = FiledData{entry.source, entry.sent_from};
  }
  file.tic_text = [tic = entry.tic](const Destination&, const std::vector<std::string>&) {
    return tic;
  };
  file.scratch_dir = std::move(scratch_dir);
  return file;
}

TicText ReceivedTicText(Context& ctx, const TicRecord& tic, const AreaRecord& area) {
  return [&ctx, &tic, description = area.Description](const Destination& dest,
                                                      const std::vector<std::string>& run) {
    TicDestination d;
    d.aka = dest.link.Aka;
    d.address = dest.address;
    d.password = dest.link.Password;
    d.area_description = description;
    d.utc = ctx.config.main.UTC;
    d.lfile = dest.link.LFile;
    const int64_t now = ctx.clock.Now();
    return FormatTic(tic, d, run, now, TicDateOf(ctx.clock, now));
  };
}

QueuedDelivery DeliveryOf(const ForwardedFile& file, const Destination& dest,
                          const FileInfo& stamp) {
  QueuedDelivery entry;
  entry.address = dest.address;
  entry.name = file.name;
  if (const auto* pass = std::get_if<PassthroughData>(&file.data)) {
    entry.passthrough = true;
    entry.source = pass->shared_copy.empty() ? pass->path : pass->shared_copy;
    entry.sent_from = entry.source;
  } else {
    const FiledData& filed = std::get<FiledData>(file.data);
    entry.source = filed.path;
    entry.sent_from = filed.sent_from;
  }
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
    Fatal("FILEBOX", 0, /*show_line=*/false, "invalid address (%s)", address.c_str());
  }
  if (long_box) return LongFileBoxName(zone, net, node, point, !direct);
  const std::string refusal = ShortFileBoxRefusal(zone, point);
  if (!refusal.empty()) Fatal("FILEBOX", 0, /*show_line=*/false, "%s", refusal.c_str());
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

bool BoxHoldsTic(Context& ctx, const Destination& dest, const std::string& tic) {
  const std::string box = BoxOf(ctx, dest);
  for (const std::string& name : ctx.disk.List(box, kBoxTicMask)) {
    FileInfo info;
    if (ctx.disk.Stat(box + name, &info) && info.size == tic.size() &&
        FileHoldsText(ctx.disk, box + name, tic)) {
      return true;
    }
  }
  return false;
}

bool SendToBox(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest,
               bool long_box) {
  const bool direct = dest.link.BoxFlavour == BoxFlavourType::kDirect;
  const std::string box = WithSlash(SettingText(ctx.config.main.BOXOUTBOUNDDIR) +
                                    MakeFileBox(ctx.log, dest.address, direct, long_box));
  MyMkDir(ctx.disk, ctx.log, box);

  // The data file first: a TIC without its file would only make the link wait for it.
  const std::string target = box + file.name;
  if (auto* pass = std::get_if<PassthroughData>(&file.data)) {
    if (!PlaceSharedFile(ctx, file.name, *pass, target)) return false;
  } else if (!CopyIntoBox(ctx, std::get<FiledData>(file.data).path, target)) {
    return false;
  }
  if (PlaceBoxTic(ctx, namer, file, dest, box).empty()) {
    // Taken back: a file left in the box would go without its TIC. A passthrough file is still
    // where it was shared from.
    auto* pass = std::get_if<PassthroughData>(&file.data);
    if (pass == nullptr || target != pass->path) (void)ctx.disk.Remove(target);
    if (pass != nullptr && pass->shared_copy == target) pass->shared_copy.clear();
    return false;
  }
  return true;
}

namespace {

// Places the data file and has the batch's writer make the TIC, and leaves the flow lines to
// the batch.
// False (logged) when the data file could not be placed.
bool PlaceInBatch(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest,
                  FlowBatch& batch, uint64_t delivery) {
  const MainSettings& main = ctx.config.main;
  const std::string base = batch.BaseFor(dest.address);
  const std::string flow = FlowFileName(base, ToBsoFlavour(dest.link.BSOFlavour));

  std::string file_path, tic_dir;
  if (auto* pass = std::get_if<PassthroughData>(&file.data)) {
    tic_dir = SettingText(main.PASSTHROUGHOUTBOUNDDIR);
    file_path = tic_dir + file.name;
    if (!PlaceSharedFile(ctx, file.name, *pass, file_path)) return false;
  } else if (main.BinkStyle == BinkStyleType::kNew) {
    tic_dir = BsoTicDir(main, base);
    file_path = SettingText(main.BINKFILEOUTBOUNDDIR) + file.name;
    if (!CopyDataFile(ctx, std::get<FiledData>(file.data).path, file_path)) return false;
  } else {
    tic_dir = BsoTicDir(main, base);
    file_path = std::get<FiledData>(file.data).sent_from;
  }

  // The TIC may be written while the caller goes on; the batch appends its lines once it is.
  uint64_t write = 0;
  const std::string tic_path =
      tic_dir + StartBsoTic(namer, file, dest, tic_dir, batch.writer(), &write);
  // Mailers resolve flow-file lines on their own: every path written there is absolute, as
  // every path of a command is.
  std::string lines = file_path + "\r\n^" + tic_path + "\r\n";
  batch.Add(flow, BusyFileName(base),
            FlowBatch::Lines{std::move(lines), tic_path, delivery, file.name, dest.address, write});
  return true;
}

// The BSO writer for a file that goes out at once: a batch of its own, appended before it
// returns. A passthrough file has left the inbound for good once one link has it queued; the
// received TIC goes then (later destinations find it gone).
bool SendThroughOwnBatch(Context& ctx, TicNamer& namer, ForwardedFile& file,
                         const Destination& dest) {
  FlowBatch one(ctx, nullptr, namer, TicWrites::kInline);
  if (!PlaceInBatch(ctx, namer, file, dest, one, 0) || one.FlushAll() == 0) return false;
  if (const auto* pass = std::get_if<PassthroughData>(&file.data)) {
    if (!pass->received_tic.empty() && ctx.disk.FileClass(pass->received_tic) != 0)
      (void)ctx.disk.Remove(pass->received_tic);
  }
  return true;
}

}  // namespace

void TakeOverReceivedTic(Context& ctx, TicNamer& namer, FlowBatch& batch, const Destination* first,
                         const ReceivedTic& received, SpareTic* spare) {
  if (first != nullptr && first->link.OutboundMode == OutboundModeType::kBso &&
      batch.reuses_tics()) {
    const std::string dir = BsoTicDir(ctx.config.main, batch.BaseFor(first->address));
    for (int attempt = 0; attempt < kTicPlaceAttempts; ++attempt) {
      const std::string name = namer.Draw();
      Status why = ctx.disk.RenameNoReplace(received.path, dir + name);
      if (why.ok()) {
        *spare = SpareTic{dir, name, received.identity};
        return;
      }
      // Another file system, or no such rename here: not tried again this run.
      if (why.code() == EXDEV || why.code() == ENOTSUP) batch.stop_reusing_tics();
      if (why.code() != EEXIST) break;
    }
  }
  (void)ctx.disk.Remove(received.path);
}

bool SendToBso(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest) {
  return SendThroughOwnBatch(ctx, namer, file, dest);
}

Handed HandToLink(Context& ctx, TicNamer& namer, ForwardedFile& file, const Destination& dest,
                  FlowBatch& batch, uint64_t delivery) {
  if (dest.link.OutboundMode != OutboundModeType::kBso)
    return SendToLink(ctx, namer, file, dest) ? Handed::kSent : Handed::kFailed;
  if (file.passthrough()) {
    // At once, through a batch of its own that marks the delivery in the queue, so that a run
    // killed after the append knows the link has it.
    FlowBatch one(ctx, batch.queue(), namer, TicWrites::kInline);
    const bool sent = PlaceInBatch(ctx, namer, file, dest, one, delivery) && one.FlushAll() > 0;
    return sent ? Handed::kSent : Handed::kFailed;
  }
  return PlaceInBatch(ctx, namer, file, dest, batch, delivery) ? Handed::kPending : Handed::kFailed;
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
