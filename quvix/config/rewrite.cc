#include "quvix/config/rewrite.h"

#include "quvix/foundation/fresh_file.h"
#include "quvix/foundation/text.h"

namespace quvix {
namespace {

constexpr char kEol[] = "\r\n";

void Put(std::string& out, const std::string& line) {
  out += line;
  out += kEol;
}

std::string Header() {
  std::string out;
  Put(out, "// Quvix Tic");
  Put(out, "// ~~~~~~~~ ~~~ ~~~ ~~~~~~~ ~~ ~~~~~ ~~~~~ ~~~~~~~~~~~~~~~~~~~");
  Put(out, "");
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

const char* YesNoWord(bool on) { return on ? "Yes" : "No"; }

// The template name as configured: the stored path without the TEMPLATEDIR it was given.
std::string TemplateName(const std::string& path, const std::string& template_dir) {
  // With the directory `/q/tpl/`, the path `/q/tpl/sub/a.tpl` becomes `sub/a.tpl`. Keeping the
  // full path would put the directory in twice when the setting is read again.
  if (!template_dir.empty() && path.compare(0, template_dir.size(), template_dir) == 0) {
    return path.substr(template_dir.size());
  }
  // A path from elsewhere keeps only its last part: `/x/y/a.tpl` becomes `a.tpl`.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PutLink(std::string& out, const LinkRecord& l, const std::string& template_dir) {
  static const char* const kModes[] = {"Box", "LBox", "BSO"};
  static const char* const kBsoFlavours[] = {"Normal", "Direct", "Hold", "Crash", "Immediate"};
  Put(out, "Link " + l.Link);
  Put(out, " {");
  Put(out, "  AKA " + l.Aka);
  for (const std::string& group : l.Group) Put(out, "  Group " + Quoted(group));
  Put(out, "  Password " + Quoted(l.Password));
  Put(out, l.Status == LinkStatus::kPassive ? "  Status Passive" : "  Status Active");
  if (l.Path) Put(out, "  Path " + Quoted(*l.Path));
  Put(out, std::string("  OutboundMode ") + kModes[static_cast<int>(l.OutboundMode)]);
  if (l.OutboundMode == OutboundModeType::kBso) {
    Put(out, std::string("  BSOFlavour ") + kBsoFlavours[static_cast<int>(l.BSOFlavour)]);
  } else {
    Put(out, l.BoxFlavour == BoxFlavourType::kHold ? "  BoxFlavour Hold" : "  BoxFlavour Direct");
  }
  Put(out, l.TestCRC32 ? "  TestCRC32 Yes" : " TestCrc32 No");
  if (l.Security != 0) Put(out, "  Security" + std::to_string(l.Security));
  if (l.DefaultReadSecurity != 0) {
    Put(out, "  DefaultReadSecurity " + std::to_string(l.DefaultReadSecurity));
  }
  if (l.DefaultWriteSecurity != 0) {
    Put(out, "  DefaultWriteSecurity " + std::to_string(l.DefaultWriteSecurity));
  }
  if (l.AutoCreate) {
    Put(out, "  AutoCreate Yes");
    Put(out, "  AutoCreateGroup " + Quoted(SettingText(l.AutoCreateGroup)));
  } else {
    Put(out, "  AutoCreate No");
  }
  if (l.OverWriteFiles) Put(out, "  OverWriteFiles Yes");
  if (l.LFile) Put(out, "  LFile Yes");
  if (l.OldCheckDays > 0) {
    Put(out, "  OldCheckDays " + std::to_string(l.OldCheckDays));
    Put(out, std::string("  OldCheckSetPassive ") + YesNoWord(l.OldCheckSetPassive));
    Put(out, std::string("  OldCheckSendMessage ") + YesNoWord(l.OldCheckSendMessage));
    if (l.OldCheckTemplate) {
      Put(out, "  OldCheckTemplate " + Quoted(TemplateName(*l.OldCheckTemplate, template_dir)));
    }
  }
  // Forwarding settings, written only where they differ from the reader's defaults.
  if (l.ForwardRequests) Put(out, "  ForwardRequests Yes");
  const LinkRecord defaults;
  if (l.ForwardFechoList != defaults.ForwardFechoList) {
    Put(out, "  ForwardFechoList " + Quoted(SettingText(l.ForwardFechoList)));
  }
  if (l.ForwardRobot != defaults.ForwardRobot) {
    Put(out, "  ForwardRobot " + Quoted(SettingText(l.ForwardRobot)));
  }
  if (l.ForwardPassword != defaults.ForwardPassword) {
    Put(out, "  ForwardPassword " + Quoted(SettingText(l.ForwardPassword)));
  }
  Put(out, " }");
  Put(out, "");
}

OldFile BackupWhen(bool backup_setting) {
  return backup_setting ? OldFile::kKeepAsBackup : OldFile::kDrop;
}

// Joins a directory ("" for the current one) and a name.
std::string InDir(const std::string& dir, const std::string& name) {
  // The empty case must come first, since back() needs at least one character. `/q` and `/q/` both
  // give `/q/name`.
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string FormatAreaBlock(const AreaRecord& a, ZeroSecurity zero_security) {
  std::string out;
  Put(out, "FileArea " + Quoted(a.Tag));
  Put(out, " {");
  Put(out, "  AKA " + a.Aka);
  Put(out, "  Description " + Quoted(a.Description));
  if (a.Path) Put(out, "  Path " + Quoted(*a.Path));
  Put(out, "  Group " + Quoted(a.Group));
  // Any security other than 0, negative ones included, is kept so that a rewrite never
  // changes what the area allows.
  const bool write_zero = zero_security == ZeroSecurity::kWrite;
  if (write_zero || a.ReadSecurity != 0) {
    Put(out, "  ReadSecurity " + std::to_string(a.ReadSecurity));
  }
  if (write_zero || a.WriteSecurity != 0) {
    Put(out, "  WriteSecurity " + std::to_string(a.WriteSecurity));
  }
  if (a.Replace) Put(out, "  Replace Yes");
  for (const std::string& entry : a.ReadOnly) Put(out, "  ReadOnly " + entry);
  for (const std::string& entry : a.Link) Put(out, "  Link " + entry);
  Put(out, " }");
  Put(out, "");
  return out;
}

std::string FormatAreas(const Config& config) {
  std::string out = Header();
  for (const AreaRecord& a : config.areas) out += FormatAreaBlock(a, ZeroSecurity::kLeaveOut);
  return out;
}

std::string FormatLinks(const Config& config) {
  std::string out = Header();
  // The prefix that loading put in front of each OldCheckTemplate.
  const std::string template_dir = SettingText(config.main.TEMPLATEDIR);
  for (const LinkRecord& l : config.links) PutLink(out, l, template_dir);
  return out;
}

bool ReplaceConfigFile(ConfigIo& ctx, const std::string& dir, const TableFileNames& names,
                       OldFile old_file, const std::string& content) {
  const std::string target = InDir(dir, names.file);
  std::string temp_path = InDir(dir, names.temp);
  const std::string backup_path = InDir(dir, names.backup);
  auto give_up = [&](const Status& why) {
    (void)ctx.disk.Remove(temp_path);
    ctx.log.Line('!', " can't rewrite (%s): %s; the old file stays", target.c_str(),
                 why.message().c_str());
    return false;
  };

  FileInfo old;
  bool had_old = ctx.disk.Stat(target, &old) && old.is_regular;

  // A file that holds passwords allows at most kPrivateFileBits, whatever the umask or the
  // old file allowed; bits the sysop took away stay away.
  const unsigned allowed = names.holds_passwords ? kPrivateFileBits : 07777;
  Status status;
  std::unique_ptr<OutputFile> file =
      CreateTemporary(ctx.disk, InDir(dir, names.temp), &temp_path, &status,
                      names.holds_passwords ? WriteMode::kExclusivePrivate : WriteMode::kExclusive);
  if (!file) {
    if (status.ok()) status = Status::Error("can't create (" + temp_path + ")");
    return give_up(status);
  }
  // The old file's permission bits are given to the new one before anything is written, so
  // a table holding passwords is never readable by more users than before, not even for a
  // moment.
  if (had_old) status = ctx.disk.SetMode(temp_path, old.mode & allowed);
  if (status.ok()) status = file->Write(content);
  if (status.ok()) status = file->Sync();
  Status closed = file->Close();
  if (status.ok()) status = closed;
  if (!status.ok()) return give_up(status);

  if (old_file == OldFile::kKeepAsBackup && had_old) {
    (void)ctx.disk.Remove(backup_path);
    status = ctx.disk.HardLink(target, backup_path);
    if (!status.ok()) status = ctx.disk.CopyFile(target, backup_path, /*sync=*/true);
    if (status.ok() && (old.mode & ~allowed) != 0) {
      status = ctx.disk.SetMode(backup_path, old.mode & allowed);
    }
    if (!status.ok()) return give_up(status);
  }
  status = ctx.disk.Rename(temp_path, ctx.disk.Resolve(target));
  if (!status.ok()) return give_up(status);
  return true;
}

bool ReplaceAreaFile(ConfigIo& ctx, const std::string& dir) {
  return ReplaceConfigFile(ctx, dir, kAreaFileNames, BackupWhen(ctx.config.main.BACKUPAREAS),
                           FormatAreas(ctx.config));
}

bool WriteAreas(ConfigIo& ctx, const std::string& home) {
  ctx.log.Line('K', " (WriteAreas)");
  return ReplaceAreaFile(ctx, home);  // a failure is logged and leaves the old file
}

bool WriteLinks(ConfigIo& ctx, const std::string& home) {
  ctx.log.Line('K', " (WriteLinks)");
  return ReplaceConfigFile(ctx, home, kLinkFileNames, BackupWhen(ctx.config.main.BACKUPLINKS),
                           FormatLinks(ctx.config));
}

}  // namespace quvix
