#include "quvix/toss/autocreate.h"

#include <algorithm>

#include "quvix/announce/announce_run.h"
#include "quvix/config/area_file.h"
#include "quvix/config/file_names.h"
#include "quvix/config/limits.h"
#include "quvix/config/load.h"
#include "quvix/config/rewrite.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/platform/line_reader.h"
#include "quvix/run/context.h"
#include "quvix/run/waiting_requests.h"
#include "quvix/tic/tic_record.h"

namespace quvix {
namespace {

constexpr size_t kFechoListLineRoom = 255;
constexpr const char* kAreaFile = kAreaFileNames.file;

bool HasControlChar(const std::string& s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The area for tag from link, as its block in the area file gives it (Path without its final
// "/", in the case written).
AreaRecord NewArea(const std::string& tag, const LinkRecord& link, const std::string& description,
                   const std::string& from) {
  AreaRecord area;
  area.Tag = tag;
  area.Aka = link.Aka;
  // A link may create areas only with a Path and an AutoCreateGroup (loading refuses it
  // otherwise).
  area.Path = SettingText(link.Path) + tag;
  area.Group = SettingText(link.AutoCreateGroup);
  area.Description = description;
  area.ReadSecurity = link.DefaultReadSecurity;
  area.WriteSecurity = link.DefaultWriteSecurity;
  area.Link.push_back(from);
  area.Passthrough = false;
  return area;
}

// Why a value of an auto-created area does not fit the area file.
const char* TooLong(AreaField field) {
  switch (field) {
    case AreaField::kTag:
      return "tag is too long";
    case AreaField::kPath:
      return "path is too long";
    case AreaField::kGroup:
      return "group is too long";
    case AreaField::kAka:
      return "AKA is too long";
    case AreaField::kDescription:
      return "description is too long";
    case AreaField::kReadOnly:
    case AreaField::kLink:
      return "link is too long";
  }
  return "value is too long";
}

}  // namespace

std::optional<std::string> LookUpAreaDescription(Context& ctx, const std::string& home,
                                                 const std::string& tag) {
  const std::vector<std::string>& lists = ctx.config.main.FECHOLIST;
  if (lists.empty() || IsNull(lists.front())) return std::nullopt;
  for (const std::string& list : lists) {
    ctx.log.Line('*', " reading description for this fecho from (%s)", list.c_str());
    LineReader reader(ctx.disk.OpenRead(AbsolutePath(home, list)));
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
  // The area as the next start reads its block back: the reader adds the final "/" before it
  // checks the room, so that counts too. The description is cut to its room when the area is
  // created, and the sending link's address fits the room of a link entry.
  AreaRecord area = NewArea(tag, link, "", "");
  AddBackslash(*area.Path);
  if (std::optional<AreaValueFault> fault = FindAreaValueFault(area)) return TooLong(fault->field);
  if (ctx.config.areas.size() >= kMaxAreas) return "area table is full";
  return "";
}

size_t AutoCreateArea(Context& ctx, const std::string& home, AnnounceRun& run, TicRecord* tic,
                      const LinkRecord& link) {
  const MainSettings& m = ctx.config.main;
  if (std::optional<std::string> desc = LookUpAreaDescription(ctx, home, tic->area)) {
    tic->area_desc = desc->substr(0, kTicAreaDescRoom);
  }
  // The area file takes descriptions of its own room; a longer one would stop the next start.
  std::string description = tic->area_desc.substr(0, kAreaDescriptionChars);

  const std::string area_file = home + kAreaFile;
  if (m.BACKUPAREAS) {
    (void)ctx.disk.CopyFile(area_file, home + kAreaFileNames.backup, /*sync=*/false);
  }

  AreaRecord area = NewArea(tic->area, link, description, tic->from);
  // Links whose requests for this area the manager passed on to the uplink join it now.
  WaitingRequests waiting = ReadWaitingRequests(ctx, home);
  JoinWaitingRequesters(ctx, waiting, area);
  // One write for the whole block, so the file never holds half of one.
  const std::string block = FormatAreaBlock(area, ZeroSecurity::kWrite);
  Status error;
  std::unique_ptr<OutputFile> out = ctx.disk.OpenWrite(area_file, WriteMode::kAppend, &error);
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
    (void)SaveWaitingRequests(ctx, home, waiting);
  }

  // In the table the directory follows DIRCASE and ends in "/", as a start would read it.
  area.Path = ApplyDirCase(*area.Path, m.DIRCASE);
  AddBackslash(*area.Path);
  ctx.config.areas.push_back(area);

  MyMkDir(ctx.disk, ctx.log, AbsoluteDir(home, *area.Path));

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
