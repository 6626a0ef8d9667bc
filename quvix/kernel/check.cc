#include "quvix/kernel/check.h"

#include <string>
#include <vector>

#include "quvix/config/file_names.h"

namespace quvix {
namespace {

std::string Where(const std::string& file, int line) {
  return line > 0 ? file + ", line " + std::to_string(line) : file;
}

void Warn(Context& ctx, const std::string& where, const std::string& text, size_t* count) {
  ctx.console.Write("warning: " + where + ": " + text + "\n");
  ++*count;
}

void WarnMissingDirs(Context& ctx, size_t* count) {
  if (ctx.missing_dirs == nullptr) return;
  for (const MissingDirectory& dir : *ctx.missing_dirs) {
    Warn(ctx, Where(dir.file, dir.line),
         "directory (" + dir.path + ") does not exist; a run will create it", count);
  }
}

void WarnUnknownLinks(Context& ctx, size_t* count) {
  for (const AreaRecord& area : ctx.config.areas) {
    for (const std::vector<std::string>* list : {&area.Link, &area.ReadOnly}) {
      for (const std::string& address : *list) {
        if (ctx.config.FindLink(address)) continue;
        Warn(ctx, Where(area.BlockFile, area.BlockLine),
             "area (" + area.Tag + ") names link (" + address + "), which " + kLinkFileNames.file +
                 " does not define",
             count);
      }
    }
  }
}

// A policy of Move sends refused files to BADDIR; without it they stay where they arrived and
// are refused again on every run.
void WarnMoveWithoutBadDir(Context& ctx, size_t* count) {
  const MainSettings& m = ctx.config.main;
  if (m.BADDIR) return;
  const struct {
    const char* name;
    const Policy& policy;
    bool used;
  } policies[] = {
      {"UNKNOWNLINK", m.UNKNOWNLINK, true},
      {"NOAUTOCREATE", m.NOAUTOCREATE, true},
      {"BADPASSWORD", m.BADPASSWORD, true},
      {"BADCRC", m.BADCRC, true},
      {"BADFIXPASSWORD", m.BADFIXPASSWORD, m.NETMAILIN.has_value()},
  };
  std::string names;
  for (const auto& p : policies) {
    if (!p.used || p.policy.action != PolicyAction::kMove) continue;
    names += (names.empty() ? "" : ", ") + std::string(p.name);
  }
  if (names.empty()) return;
  Warn(ctx, kMainConfigFileName,
       "(BADDIR) not defined, so what (" + names +
           ") would move there is left where it arrived, with a '!' line each run",
       count);
}

// The busy flag is made in a directory that must be there: one that is missing, and that no
// configured directory a run creates brings along, stops every run on a fatal error.
size_t CheckBusyFlagDir(Context& ctx) {
  const std::string& flag = ctx.config.main.WORKFLAG;
  const size_t slash = flag.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return 0;
  if (ctx.disk.FileClass(flag.substr(0, slash)) != 0) return 0;
  const std::string dir = flag.substr(0, slash + 1);
  if (ctx.missing_dirs != nullptr) {
    for (const MissingDirectory& made : *ctx.missing_dirs) {
      if (made.path.compare(0, dir.size(), dir) == 0) return 0;
    }
  }
  ctx.console.WriteError("error: " + std::string(kMainConfigFileName) + ": busy flag (" + flag +
                         ") cannot be created, its directory does not exist; every command "
                         "that changes files would stop\n");
  return 1;
}

std::string Counted(size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

bool CheckConfiguration(Context& ctx) {
  size_t warnings = 0;
  WarnMissingDirs(ctx, &warnings);
  WarnUnknownLinks(ctx, &warnings);
  WarnMoveWithoutBadDir(ctx, &warnings);
  const size_t errors = CheckBusyFlagDir(ctx);
  ctx.console.Write("configuration checked: " +
                    (errors == 0 ? std::string("no errors") : Counted(errors, "error")) + ", " +
                    Counted(warnings, "warning") + "\n");
  return errors == 0;
}

}  // namespace quvix
