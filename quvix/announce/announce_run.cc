#include "quvix/announce/announce_run.h"

#include <memory>

#include "quvix/announce/new_files_report.h"
#include "quvix/foundation/text.h"
#include "quvix/mail/packet.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// A kAll announcement receives both reports, each with its own text file name.
bool Wants(const AnnounceRecord& ann, AnnounceTypeCode report) {
  return ann.ANNOUNCETYPE == report || ann.ANNOUNCETYPE == AnnounceTypeCode::kAll;
}

void AppendToTextFile(Context& ctx, const std::string& path,
                      const std::vector<std::string>& lines) {
  Status why;
  std::unique_ptr<OutputFile> file =
      ctx.disk.OpenWrite(AbsolutePath(ctx.program_dir, path), WriteMode::kAppend, &why);
  if (file) {
    std::string text;
    for (const std::string& line : lines) text += line;
    why = file->Write(text);
    Status closed = file->Close();
    if (why.ok()) why = closed;
  }
  if (!why.ok() || !file)
    ctx.log.Line('!', " can't append report to (%s): %s", path.c_str(), why.message().c_str());
}

// Delivers one report by the announcement's kind. serial_offset sets PacketSerial from the
// clock for a packet.
void Deliver(Context& ctx, AnnounceRun& run, const AnnounceRecord& ann,
             const std::vector<std::string>& lines, const std::string& text_file,
             int64_t serial_offset) {
  switch (ann.Kind) {
    case AnnounceKind::kNetMail: {
      Status why;
      if (!AnnounceNewFiles(ctx, ann, lines, &why))
        ctx.log.Line('!', " can't write netmail message into (%s): %s",
                     SettingText(ann.NETMAILPATH).c_str(), why.message().c_str());
      break;
    }
    case AnnounceKind::kText:
      AppendToTextFile(ctx, text_file, lines);  // named in the log as configured
      break;
    case AnnounceKind::kPkt: {
      // The serial starts from the clock but never falls back into the serials of an earlier
      // packet of this run: a tosser drops a message whose MSGID it has already seen in the
      // same area as a duplicate.
      uint32_t from_clock = static_cast<uint32_t>(ctx.clock.Now() + serial_offset);
      if (!run.packet_written || from_clock > run.packet_serial) run.packet_serial = from_clock;
      run.packet_written = true;
      PostLinesToPacket(ctx, ann, run.packet_serial, lines);
      break;
    }
  }
}

std::string Cut(std::string s, size_t room) {
  CutToRoom(s, room);
  return s;
}

}  // namespace

void CountRunFile(AnnounceRun& run, const std::string& size_text) {
  // The file counts even when its size text has no digits and adds zero bytes.
  ++run.run_file_count;
  size_t i = 0;
  while (i < size_text.size() && (size_text[i] == ' ' || size_text[i] == '\t')) ++i;
  uint64_t n = 0;
  for (; i < size_text.size() && size_text[i] >= '0' && size_text[i] <= '9'; ++i) {
    uint64_t d = static_cast<uint64_t>(size_text[i] - '0');
    // The limit is tested before multiplying, so an oversized number sticks at UINT64_MAX instead
    // of wrapping; the running total below is clamped likewise. For example, " 1234 b" yields
    // 1234.
    n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
  }
  run.run_file_bytes = run.run_file_bytes > UINT64_MAX - n ? UINT64_MAX : run.run_file_bytes + n;
}

void AddNewFile(Context& ctx, AnnounceRun& run, NewFileEntry entry) {
  if (ctx.config.announces.empty()) return;
  // Checked before anything is stored: entry 901 is the first one dropped, and the flag keeps
  // later drops from repeating the message.
  if (run.new_files.size() >= kMaxNewFiles) {
    if (!run.list_full_logged)
      ctx.log.Line('!', " more than %zu new files in this run, (%s) and later files not announced",
                   kMaxNewFiles, entry.file.c_str());
    run.list_full_logged = true;
    return;
  }
  if (entry.desc.size() > kNewFileDescLines) {
    // Logged before the resize and before the name is cut, so the message shows the original line
    // count and the full file name.
    ctx.log.Line('!', " description of (%s) has %zu lines, only %zu announced", entry.file.c_str(),
                 entry.desc.size(), kNewFileDescLines);
    entry.desc.resize(kNewFileDescLines);
  }
  for (std::string& line : entry.desc) CutToRoom(line, kNewFileDescChars);
  entry.file = Cut(std::move(entry.file), kNewFileNameChars);
  entry.area = Cut(std::move(entry.area), kNewFileAreaChars);
  entry.area_desc = Cut(std::move(entry.area_desc), kNewFileAreaDescChars);
  entry.origin = Cut(std::move(entry.origin), kNewFileOriginChars);
  entry.size = Cut(std::move(entry.size), kNewFileSizeChars);
  entry.group = Cut(std::move(entry.group), kNewFileGroupChars);
  entry.from = Cut(std::move(entry.from), kNewFileFromChars);
  run.new_files.push_back(std::move(entry));
}

// Must run before the first AnnounceCreatedArea, since both write to the same reply_lines and the
// head belongs on top.
void StartNewEchoReport(Context& ctx, AnnounceRun& run) {
  if (ctx.config.announces.empty()) return;
  PrintBegin(ctx, ctx.config.main.FECHOTEMPLATE, run.reply_lines, PrintSubject{});
}

void AnnounceCreatedArea(Context& ctx, AnnounceRun& run, const TicValues& tic) {
  if (ctx.config.announces.empty()) return;
  PrintSubject subject;
  subject.tic = &tic;
  Gener(ctx, ctx.config.main.FECHOTEMPLATE, run.reply_lines, subject, kGenerTicMode);
}

void FinishTossAnnouncements(Context& ctx, AnnounceRun& run, bool tossed, bool area_created) {
  // With nothing tossed, no report goes out, even if area_created is set.
  if (ctx.config.announces.empty() || !tossed) return;
  if (area_created) {
    // The tail has to be in reply_lines before the next call delivers them. If no area was
    // created, the head written at the start is simply not sent.
    PrintEnd(ctx, ctx.config.main.FECHOTEMPLATE, run.reply_lines, PrintSubject{});
    CreateNewFechoReport(ctx, run);
  }
  CreateNewFilesReport(ctx, run);
}

void CreateNewFilesReport(Context& ctx, AnnounceRun& run) {
  ctx.log.Line('K', " (CreateNewFilesReport)");
  run.files_lines.Clear();
  for (const AnnounceRecord& ann : ctx.config.announces) {
    if (!Wants(ann, AnnounceTypeCode::kNewFiles)) continue;
    // Repeated for each announcement because they share one list, which an earlier pass may have
    // left in another order. The processing order of new_files is therefore not kept.
    SortAnnounce(ctx, ann, run.new_files);
    // Without this, the second announcement would also carry the lines generated for the first.
    run.files_lines.Clear();
    // A false result means this announcement gets no delivery; the loop goes on with the next one.
    if (!GenerateNewFiles(ctx, run, ctx.config.main.FILESTEMPLATE, ann.POSTGROUP, ann.POSTFECHO,
                          run.files_lines))
      continue;
    Deliver(ctx, run, ann, run.files_lines.lines(), ann.TEXTFILENAME, -3);
  }
}

void CreateNewFechoReport(Context& ctx, AnnounceRun& run) {
  ctx.log.Line('K', " (CreateNewFechoReport)");
  for (const AnnounceRecord& ann : ctx.config.announces) {
    if (!Wants(ann, AnnounceTypeCode::kNewFecho)) continue;
    // The same finished lines go to every announcement that wants them, unlike the new-files
    // report, which is generated anew per announcement from its POSTGROUP and POSTFECHO.
    Deliver(ctx, run, ann, run.reply_lines.lines(), ann.TEXTFECHONAME, 1);
  }
}

}  // namespace quvix
