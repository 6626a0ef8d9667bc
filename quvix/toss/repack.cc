#include "quvix/toss/repack.h"

#include <cstdio>
#include <string>

#include "quvix/announce/templates.h"
#include "quvix/config/archivers.h"
#include "quvix/foundation/text.h"
#include "quvix/platform/line_reader.h"
#include "quvix/tic/tic_format.h"
#include "quvix/toss/command_output.h"
#include "quvix/toss/dupe.h"
#include "quvix/toss/scratch_dir.h"

namespace quvix {

namespace {

// Appended at the end of the finished command; it silences standard output only, so error messages
// still show.
constexpr char kQuietSuffix[] = " >/dev/null";

// A received name as one shell word that no archiver takes for an option.
std::string NameWord(const std::string& name) {
  // A name such as -x.zip becomes './-x.zip': the quotes stop the shell, and the ./ stops the
  // archiver from reading an option.
  return ShellQuote(!name.empty() && name[0] == '-' ? "./" + name : name);
}

void LogFailedCommand(Log& log, const std::string& command, int rc) {
  log.Line('!', " execute command \"%s\" failed, rc=%d\n", command.c_str(), rc);
}

// Writes the block's DIZTEMPLATE head into file_id.diz in the scratch directory, byte for byte.
bool WriteDizFromTemplate(Context& ctx, const std::string& dir, const std::string& scratch,
                          const RepackRecord& block, const TicRecord& tic, const AreaRecord* area,
                          const LinkRecord* link) {
  LineList lines(kDizTemplateLinesRoom);
  TicValues values;
  values.area = tic.area;
  values.area_desc = tic.area_desc;
  values.from = tic.from;
  values.file = tic.file;
  values.first_desc = tic.DescEntry0();
  PrintSubject subject;
  subject.area = area;
  subject.link = link;
  subject.tic = &values;
  const OptionalSetting& templ = block.DIZTEMPLATE;
  PrintBegin(ctx, templ ? AbsolutePath(dir, *templ) : templ, lines, subject);

  auto out = ctx.disk.OpenWrite(scratch + kDizFileName, WriteMode::kExclusive);
  if (!out) return false;
  Status written;
  for (const std::string& line : lines.lines()) {
    if (written.ok()) written = out->Write(line);
  }
  Status closed = out->Close();
  return written.ok() && closed.ok();
}

// After an archiver has run: the new archive under exactly the expected name (archivers
// choose the case of the extension themselves). False when it is not there.
bool SettleArchiveName(Disk& disk, const std::string& name) {
  const std::string found = disk.Resolve(name);
  if (disk.FileClass(found) == 0) return false;
  return found == name || disk.Rename(found, name).ok();
}

// Makes the scratch directory of one archiver run; false (logged) when it cannot be made.
bool MakeScratch(Context& ctx, ScratchDir& scratch) {
  Status error;
  if (scratch.Make(&error)) return true;
  ctx.log.Line('!', " can't make a scratch directory: %s", error.message().c_str());
  return false;
}

}  // namespace

std::string GetExtension(Log& log, const std::string& name) {
  log.Line('K', " (GetExtension)");
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting opened again: it's becomes 'it'\''s'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

// Goes over the template once and never over the inserted values, so a file name that contains %s
// is not filled in turn. A percent sign that starts neither %s nor %%, or that ends the template,
// is copied.
std::string FillTemplate(const std::string& templ, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '%' && i + 1 < templ.size()) {
      if (templ[i + 1] == 's' && next < values.size()) {
        out += values[next++];
        ++i;
        continue;
      }
      // Both signs are taken together, so %%s gives the text %s and uses up no value.
      if (templ[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += templ[i];
  }
  return out;
}

void RepackFile(Context& ctx, const std::string& dir, TicRecord* tic, const AreaRecord* area,
                const LinkRecord* link) {
  const std::string name = tic->file;
  const std::string extension = GetExtension(ctx.log, name);
  for (const RepackRecord& block : ctx.config.repacks) {
    if (!EqualsNoCase(extension, block.Extension)) continue;
    ctx.log.Line('*', " try to repacking file (%s)", name.c_str());
    int index = FindArchiverByName(ctx.config.archivers, block.ARCHIVER);
    if (index < 0) continue;
    const ArchiverRecord& archiver = ctx.config.archivers[static_cast<size_t>(index)];
    if (archiver.Add.empty()) {
      ctx.log.Line('!', " add command nod specified");
      return;
    }
    const std::string base = name.substr(0, name.find('.'));
    const std::string packed = base + "." + archiver.Name;
    if (EqualsNoCase(packed, name)) {
      // Deleting the received file afterwards would delete the new archive with it.
      ctx.log.Line('!', " repacking (%s) into itself skipped", name.c_str());
      return;
    }
    // The archive and its file_id.diz are made in a scratch directory, the archiver reading the
    // received file where it lies: nothing of the repack takes a name in the inbound until the
    // finished archive moves there.
    ScratchDir scratch(ctx.disk, dir);
    if (!MakeScratch(ctx, scratch)) return;
    std::string command = FillTemplate(archiver.Add, {NameWord(base), NameWord(dir + name)});
    // A received file_id.diz is the archive's description itself.
    if (block.ADDDIZ && !EqualsNoCase(name, kDizFileName)) {
      ctx.log.Line('*', " try to adding file_id.diz file");
      WriteDizFromTemplate(ctx, dir, scratch.path(), block, *tic, area, link);
      ctx.log.Line('*', " file_id.diz writed");
      command += " ";
      command += kDizFileName;
    }
    if (ctx.config.main.QUIETARC) command += kQuietSuffix;

    std::string output;
    int rc = ctx.disk.RunCommand(command, scratch.path(), &output);
    LogCommandOutput(ctx.log, command, output);
    if (rc != 0) {
      LogFailedCommand(ctx.log, command, rc);
      return;
    }
    if (!SettleArchiveName(ctx.disk, scratch.path() + packed)) {
      ctx.log.Line('!', " repacked file (%s) not found", packed.c_str());
      return;
    }
    // Another received file of the archive's name is never replaced.
    const std::string target = dir + packed;
    Status moved = ctx.disk.Resolve(target) != target || ctx.disk.FileClass(target) != 0
                       ? Status::Error("(" + packed + ") exists", EEXIST)
                       : ctx.disk.RenameNoReplace(scratch.path() + packed, target);
    if (!moved.ok()) {
      ctx.log.Line('!', " repacked file (%s) not placed in inbound: %s", packed.c_str(),
                   NamesIn(dir, moved.message()).c_str());
      return;
    }
    (void)ctx.disk.Remove(dir + name);
    tic->file = packed;
    tic->crc = TicCrcText(FileCrc32(ctx.disk, target, &ctx.file_reader));
    FileInfo info;
    if (ctx.disk.Stat(target, &info)) tic->size = std::to_string(info.size);
    ctx.log.Line('*', " repacking complte");
    return;
  }
}

void ExtractDiz(Context& ctx, const std::string& dir, const TicRecord& tic,
                std::vector<std::string>* diz_lines, const FileDigest* digest) {
  if (!ctx.config.main.EXTRACTDIZ) return;
  ctx.log.Line('*', " try to extracting description");
  const std::vector<ArchiverRecord>& archivers = ctx.config.archivers;
  const std::string path = dir + tic.file;
  int index = digest != nullptr ? FindArchiverForFile(ctx.disk, archivers, path, *digest)
                                : FindArchiverForFile(ctx.disk, archivers, path);
  if (index < 0) return;
  const ArchiverRecord& archiver = archivers[static_cast<size_t>(index)];
  FileInfo info;
  long long size = 0;
  if (digest != nullptr) {
    size = static_cast<long long>(digest->info.size);
  } else if (ctx.disk.Stat(path, &info)) {
    size = static_cast<long long>(info.size);
  }
  ctx.log.Line('*', " decompressing %s bundle %s (%lld)", archiver.Name.c_str(), tic.file.c_str(),
               size);
  if (archiver.Extract.empty()) {
    ctx.log.Line('!', " extract command nod specified");
    return;
  }
  // Taken out in a scratch directory: an archive's file_id.diz, in whatever letter case it is
  // stored, never lands on a received file.
  ScratchDir scratch(ctx.disk, dir);
  if (!MakeScratch(ctx, scratch)) return;
  std::string command = FillTemplate(archiver.Extract, {NameWord(path)});
  if (ctx.config.main.QUIETARC) command += kQuietSuffix;
  std::string output;
  int rc = ctx.disk.RunCommand(command, scratch.path(), &output);
  LogCommandOutput(ctx.log, command, output);
  if (rc != 0) {
    LogFailedCommand(ctx.log, command, rc);
    return;
  }
  const std::string diz_path = ctx.disk.Resolve(scratch.path() + kDizFileName);
  if (ctx.disk.FileClass(diz_path) == 0) return;
  // The archive decides what the archiver leaves: a link to another file of the system (or a
  // FIFO) named file_id.diz must not become a published description.
  FileInfo diz;
  if (ctx.disk.IsSymlink(diz_path) || !ctx.disk.Stat(diz_path, &diz) || !diz.is_regular) {
    ctx.log.Line('!', " %s is not a plain file, ignored", kDizFileName);
    return;
  }
  ctx.log.Line('*', " extracting complete");
  if (auto in = ctx.disk.OpenRead(diz_path)) {
    LineReader reader(std::move(in));
    std::string line;
    while (reader.Next(&line, kDizLineRoom)) {
      if (diz_lines->size() < kDizLinesRoom) diz_lines->push_back(line);
    }
  }
}

}  // namespace quvix
