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

}  // namespace

size_t CheckConfiguration(Context& ctx) {
  size_t count = 0;
  WarnMissingDirs(ctx, &count);
  WarnUnknownLinks(ctx, &count);
  ctx.console.Write("configuration checked: no errors, " + std::to_string(count) +
                    (count == 1 ? " warning\n" : " warnings\n"));
  return count;
}

}  // namespace quvix
