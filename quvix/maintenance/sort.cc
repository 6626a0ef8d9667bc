#include "quvix/maintenance/sort.h"

#include <string_view>
#include <utility>

#include "quvix/config/rewrite.h"
#include "quvix/maintenance/maintenance_run.h"

namespace quvix {
namespace {

// Byte-wise, unsigned, with regard to case; a prefix sorts first.
bool KeyLess(const std::string& a, const std::string& b) {
  return std::string_view(a).compare(std::string_view(b)) < 0;
}

}  // namespace

void SortAreaTable(std::vector<AreaRecord>& areas, int mode) {
  auto key = [mode](const AreaRecord& a) -> const std::string& {
    return mode == kSortByGroup ? a.Group : a.Tag;
  };
  for (size_t i = 0; i + 1 < areas.size(); ++i) {
    for (size_t j = i + 1; j < areas.size(); ++j) {
      if (KeyLess(key(areas[j]), key(areas[i]))) std::swap(areas[i], areas[j]);
    }
  }
}

void SortAreas(Context& ctx, int mode) {
  ctx.log.Line('K', " (SortAreas)");
  SortAreaTable(ctx.config.areas, mode);
  (void)ReplaceAreaFile(ctx, BaseDir(ctx));  // a failure is logged and leaves the old file
}

}  // namespace quvix
