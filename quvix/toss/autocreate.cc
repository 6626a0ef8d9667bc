#include "quvix/toss/autocreate.h"

#include <algorithm>

#include "quvix/announce/announce_run.h"
#include "quvix/config/limits.h"
#include "quvix/config/load.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/outbound/tic.h"
#include "quvix/platform/line_reader.h"
#include "quvix/run/context.h"
#include "quvix/run/waiting_requests.h"

namespace quvix {
namespace {

constexpr size_t kFechoListLineRoom = 255;
constexpr char kAreaFile[] = "areas.ctl";
constexpr char kAreaBackup[] = "areas.bak";

bool HasControlChar(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

std::optional<std::string> LookUpAreaDescription(Context& ctx, const std::string& tag) {
  const std::vector<std::string>& lists = ctx.config.main.FECHOLIST;
  if (lists.empty() || IsNull(lists.front())) return std::nullopt;
  for (const std::string& list : lists) {
    ctx.log.Line('*', " reading description for this fecho from (%s)", list.c_str());
    LineReader reader(ctx.disk.OpenRead(list));
    std::string line;
    while (reader.Next(&line, kFechoListLineRoom)) {
      if (line.empty() || line.front() == ';') continue;
      size_t at = line.find(tag);
      if (at == std::string::npos) continue;
      std::string desc = line.substr(at + tag.size());
      TrimLeft(desc);
      std::replace(desc.begin(), desc.end(), '_', ' ');
      return desc;
    }
  }
  return std::nullopt;
}

std::string AutoCreateRefusal(const Context& ctx, const std::string& tag, const LinkRecord& link) {
  // The tag becomes a directory name and a quoted value in the area file.
  if (!IsPlainFileName(tag) || HasControlChar(tag)) return "tag is not a plain name";
  if (tag.size() > kAreaTagChars) return "tag is too long";
  // The reader adds the final "/" before it checks the room, so that counts too.
  if (link.Path.size() + tag.size() + 1 > kAreaPathChars) return "path is too long";
  if (link.AutoCreateGroup.size() > kAreaGroupChars) return "group is too long";
  if (ctx.config.areas.size() >= kMaxAreas) return "area table is full";
  return "";
}

size_t AutoCreateArea(Context& ctx, AnnounceRun& run, TicRecord* tic, const LinkRecord& link) {
  const MainSettings& m = ctx.config.main;
  if (std::optional<std::string> desc = LookUpAreaDescription(ctx, tic->area)) {
    tic->area_desc = desc->substr(0, kTicAreaDescRoom);
  }
  // The area file takes descriptions of its own room; a longer one would stop the next start.
  std::string description = tic->area_desc.substr(0, kAreaDescriptionChars);

  AreaRecord area;
  area.Tag = tic->area;
  area.Aka = link.Aka;
  area.Path = ApplyDirCase(link.Path + tic->area, m.DIRCASE);
  AddBackslash(area.Path);
  area.Group = link.AutoCreateGroup;
  area.Description = description;
  area.ReadSecurity = link.DefaultReadSecurity;
  area.WriteSecurity = link.DefaultWriteSecurity;
  area.Link.push_back(tic->from);
  area.Passthrough = false;
  // Links whose requests for this area the manager passed on to the uplink join it now.
  WaitingRequests waiting = ReadWaitingRequests(ctx, "");
  JoinWaitingRequesters(ctx, waiting, area);

  if (m.BACKUPAREAS) ctx.disk.CopyFile(kAreaFile, kAreaBackup, false);

  // One write for the whole block, so the file never holds half of one.
  std::string block;
  block += "FileArea \"" + tic->area + "\"\r\n";
  block += " {\r\n";
  block += "  AKA " + link.Aka + "\r\n";
  block += "  Description \"" + description + "\"\r\n";
  block += "  Path \"" + link.Path + tic->area + "\"\r\n";
  block += "  Group \"" + link.AutoCreateGroup + "\"\r\n";
  block += "  ReadSecurity " + std::to_string(link.DefaultReadSecurity) + "\r\n";
  block += "  WriteSecurity " + std::to_string(link.DefaultWriteSecurity) + "\r\n";
  for (const std::string& subscriber : area.Link) block += "  Link " + subscriber + "\r\n";
  block += " }\r\n\r\n";
  Status error;
  std::unique_ptr<OutputFile> out = ctx.disk.OpenWrite(kAreaFile, WriteMode::kAppend, &error);
  Status written = out ? out->Write(block) : error;
  if (out) {
    Status closed = out->Close();
    if (written.ok()) written = closed;
  }
  if (!written.ok()) {
    ctx.log.Line('!', " couldn't append fecho (%s) to (%s): %s", tic->area.c_str(), kAreaFile,
                 written.message().c_str());
  } else {
    // Only once the block holds the waiting links are their entries forgotten; a run killed
    // before keeps them, and they expire.
    (void)SaveWaitingRequests(ctx, "", waiting);
  }
  ctx.config.areas.push_back(area);

  MyMkDir(ctx.disk, ctx.log, area.Path);

  TicValues values;
  values.area = tic->area;
  values.area_desc = tic->area_desc;
  values.from = tic->from;
  values.file = tic->file;
  values.first_desc = tic->DescEntry0();
  AnnounceCreatedArea(ctx, run, values);
  return ctx.config.areas.size() - 1;
}

}  // namespace quvix
