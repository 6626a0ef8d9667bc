/*
 * Builds the whole configuration from its four files and can tell later whether those files have
 * changed. LoadConfiguration runs the steps in an order that carries their dependencies: defaults,
 * tables, main settings, then the values passed from the main settings to the tables, and last the
 * checks across all of them. StampConfigFiles and ConfigFilesChanged stand apart from loading and
 * compare only what the disk reports about the files.
 */
#include "quvix/config/load.h"

#include "quvix/base/fatal.h"
#include "quvix/config/archivers.h"
#include "quvix/config/area_file.h"
#include "quvix/config/file_names.h"
#include "quvix/config/link_file.h"
#include "quvix/config/main_config.h"
#include "quvix/config/values.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"

namespace quvix {

void SetDefaults(ConfigIo& ctx) {
  MainSettings& m = ctx.config.main;
  // Drops whatever an earlier load left in the main settings. The record tables are not emptied
  // here, and ReadLinkFile appends to its table, so loading has to start from an empty one.
  m = MainSettings();
  m.ORIGIN = std::string(kProgramName) + " " + kVersionLong;
  m.UTC = LocalUtcOffset(ctx.clock);
}

// With kUp, "/srv/files/New/" becomes "/srv/files/NEW/": end stops at 14, before the final slash,
// the slash at 10 ends the parent, and the three characters from 11 are converted.
std::string ApplyDirCase(const std::string& path, NameCase mode) {
  if (mode == NameCase::kDontTouch) return path;
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  // A path without a slash before its last component is converted from its first character. For an
  // empty path or one of slashes only, end is 0; the guards keep end - 1 from wrapping round, and
  // the path comes back unchanged.
  const size_t start = path.find_last_of('/', end == 0 ? 0 : end - 1);
  const size_t from = (start == std::string::npos || end == 0) ? 0 : start + 1;
  const std::string name = path.substr(from, end - from);
  return path.substr(0, from) + (mode == NameCase::kUp ? ToUpperAscii(name) : ToLowerAscii(name)) +
         path.substr(end);
}

// Must run once per load: a second run over the same tables would put TEMPLATEDIR before the
// template names again.
void ApplyMainToTables(ConfigIo& ctx) {
  const MainSettings& m = ctx.config.main;
  for (AreaRecord& area : ctx.config.areas) {
    // ADDRESS can still be empty at this point; ValidateConfig refuses that afterwards.
    if (area.Aka.empty()) area.Aka = m.ADDRESS;
    if (!area.Path) continue;
    area.Path = ApplyDirCase(*area.Path, m.DIRCASE);
    // Comes after the case conversion, so that the directory is made under the name the area will
    // use. The area's block gives the place to report.
    MakeConfiguredDir(ctx, *area.Path, area.BlockFile, area.BlockLine);
  }
  for (LinkRecord& link : ctx.config.links) {
    if (!link.OldCheckTemplate) continue;
    if (!m.TEMPLATEDIR) {
      Fatal(kLinkFileNames.file, link.OldCheckTemplateLine, /*show_line=*/true,
            "(OLDCHECKTEMPLATE) defined, but (TEMPLATEDIR) not defined");
    }
    link.OldCheckTemplate = *m.TEMPLATEDIR + *link.OldCheckTemplate;
    // The room was checked for the bare name when the link file was read, but the prefix counts
    // too: a TEMPLATEDIR of 150 characters and a name of 60 each pass alone, yet make 210, above
    // the limit of 199.
    if (link.OldCheckTemplate->size() > kOldCheckTemplateChars) {
      Fatal(kLinkFileNames.file, link.OldCheckTemplateLine, /*show_line=*/true,
            "value of (OLDCHECKTEMPLATE) with (TEMPLATEDIR) too long, at most %zu characters",
            kOldCheckTemplateChars);
    }
  }
}

namespace {

// A link can only be sent to through its outbound: without the directory every file for it
// would go to a directory named after the unset setting, where no mailer looks.
void CheckLinkOutbounds(const MainSettings& m, const std::vector<LinkRecord>& links) {
  for (const LinkRecord& link : links) {
    // BSO links go through BINKOUTBOUNDDIR, BOX and LBOX links both through BOXOUTBOUNDDIR. LBOX
    // is the default, so a link that names no mode needs BOXOUTBOUNDDIR.
    const bool bso = link.OutboundMode == OutboundModeType::kBso;
    if (bso ? m.BINKOUTBOUNDDIR.has_value() : m.BOXOUTBOUNDDIR.has_value()) continue;
    const char* mode = bso ? "BSO" : link.OutboundMode == OutboundModeType::kBox ? "BOX" : "LBOX";
    Fatal(kLinkFileNames.file, link.BlockLine, /*show_line=*/link.BlockLine > 0,
          "link (%s) has (OUTBOUNDMODE) (%s), but (%s) not defined", link.Link.c_str(), mode,
          bso ? "BINKOUTBOUNDDIR" : "BOXOUTBOUNDDIR");
  }
}

}  // namespace

void ValidateConfig(ConfigIo& ctx, const std::string& name) {
  const MainSettings& m = ctx.config.main;
  // The message is passed as an argument of "%s", so a percent sign in it is not read as a format.
  auto fail = [&name](const char* message) { Fatal(name, 0, /*show_line=*/false, "%s", message); };
  for (const AreaRecord& area : ctx.config.areas) {
    // The fault is the area's as much as the main file's: it is named where its block is.
    if (area.Passthrough && !m.PASSTHROUGHOUTBOUNDDIR) {
      // An area without a recorded file is reported under the main file's name, without a line.
      const bool known = !area.BlockFile.empty();
      Fatal(known ? area.BlockFile : name, area.BlockLine, /*show_line=*/known,
            "FileEcho: ( %s ) is passthrough, but (PASSTHROUGHOUTBOUNDDIR) not defined.",
            area.Tag.c_str());
    }
  }
  if (m.HOMEDIR.empty()) fail("(HOMEDIR) not defined");
  if (m.ADDRESS.empty()) fail("(ADDRESS) not defined");
  if (m.INBOUNDDIR.empty()) fail("(INBOUNDDIR) not defined");
  // The two further directories are required only with BinkStyle New and BINKOUTBOUNDDIR set; with
  // Old, neither is asked for.
  bool bink_new = m.BINKOUTBOUNDDIR && m.BinkStyle == BinkStyleType::kNew;
  if (bink_new && !m.BINKTICOUTBOUNDDIR) {
    fail("(BINKOUTBOUNDDIR) defined, but (BINKTICOUTBOUNDDIR) not defined.");
  }
  if (bink_new && !m.BINKFILEOUTBOUNDDIR) {
    fail("(BINKBOXBOUNDDIR) defined, but (BINKFILEOUTBOUNDDIR) not defined.");
  }
  if (m.DUPEOPTION == DupeOptionType::kMove && !m.DUPEDIR) {
    fail("(DUPEOPTION) = (MOVE), but (DUPEDIR) not defined");
  }
  // The table refers to the settings instead of copying them. They are judged by their values at
  // the end of reading, whatever TEMPLATEDIR was when a template line was met.
  const struct {
    const OptionalSetting& value;
    const char* message;
  } templates[] = {
      {m.FILESTEMPLATE, "(FILESTEMPLATE) defined, but (TEMPLATEDIR) not defined"},
      {m.FECHOTEMPLATE, "(FECHOTEMPLATE) defined, but (TEMPLATEDIR) not defined"},
      {m.HELPTEMPLATE, "(HELPTEMPLATE) defined, but (TEMPLATEDIR) not defined"},
      {m.BADTEMPLATE, "(BADTEMPLATE) defined, but (TEMPLATEDIR) not defined"},
      {m.LISTTEMPLATE, "(LISTTEMPLATE) defined, but (TEMPLATEDIR) not defined"},
      {m.QUERYTEMPLATE, "(QUERYTEMPLATE) defined, but (TEMPLATEDIR) not defined"},
      {m.AVAILTEMPLATE, "(AVAILTEMPLATE) defined, but (TEMPLATEDIR) not defined"},
      {m.PAUSETEMPLATE, "(PAUSETEMPLATE) defined, but (TEMPLATEDIR) not defined"},
      {m.RESUMETEMPLATE, "(RESUMETEMPLATE) defined, but (TEMPLATEDIR) not defined"},
  };
  for (const auto& t : templates) {
    if (t.value && !m.TEMPLATEDIR) fail(t.message);
  }
  CheckLinkOutbounds(m, ctx.config.links);
  // The two netmail directories come as a pair: one without the other is refused, and neither is
  // needed when both are absent.
  bool in = m.NETMAILIN.has_value(), out = m.NETMAILOUT.has_value();
  if (in && !out) fail("(NETMAILIN) defined, but (NETMAILOUT) not defined");
  if (out && !in) fail("(NETMAILOUT) defined, but (NETMAILIN) not defined");
  // The emptiness test comes first, since element 0 exists only in a non-empty list.
  if (in && (m.ROBOTNAME.empty() || IsNull(m.ROBOTNAME[0]))) {
    fail("(NETMAILIN) defined, but no one of (ROBOTNAME) not defined");
  }
}

namespace {

// For a file that is not there, info keeps its initial values and has no meaning;
// ConfigFilesChanged does not compare it then.
ConfigFileStamp StampOf(ConfigIo& ctx, const std::string& name) {
  ConfigFileStamp stamp;
  stamp.name = name;
  stamp.exists = ctx.disk.Stat(name, &stamp.info);
  return stamp;
}

}  // namespace

// The names are relative, so both stamping and comparing must run in the same current directory.
// Stamps taken before loading also reveal a change made while the files are being read.
ConfigStamps StampConfigFiles(ConfigIo& ctx) {
  ConfigStamps stamps;
  for (const char* name :
       {kArchiverFileName, kAreaFileNames.file, kLinkFileNames.file, kMainConfigFileName})
    stamps.push_back(StampOf(ctx, name));
  return stamps;
}

bool ConfigFilesChanged(ConfigIo& ctx, const ConfigStamps& stamps) {
  for (const ConfigFileStamp& old : stamps) {
    const ConfigFileStamp now = StampOf(ctx, old.name);
    if (now.exists != old.exists) return true;
    // Missing then and missing now counts as unchanged.
    if (!now.exists) continue;
    // Inode and device reveal a file replaced by another one that happens to have the same size
    // and time.
    if (now.info.size != old.info.size || now.info.mtime != old.info.mtime ||
        now.info.inode != old.info.inode || now.info.device != old.info.device)
      return true;
  }
  return false;
}

void LoadConfiguration(ConfigIo& ctx) {
  SetDefaults(ctx);
  ReadArchiverFile(ctx, kArchiverFileName);
  ReadAreaFile(ctx, kAreaFileNames.file);
  ReadLinkFile(ctx, kLinkFileNames.file);
  // Has to follow ReadLinkFile: the Limitation lines of the main file set the Status of links
  // already in the table, and would find none otherwise.
  ReadMainConfig(ctx, kMainConfigFileName);
  ApplyMainToTables(ctx);
  ValidateConfig(ctx, kMainConfigFileName);
}

}  // namespace quvix
