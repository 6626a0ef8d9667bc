// SORT: reorders the area table by group (mode 0) or by tag (mode 1) and writes "areas.ctl"
// anew in the program's directory.
#pragma once

#include <vector>

#include "quvix/config/area_record.h"
#include "quvix/run/context.h"

namespace quvix {

inline constexpr int kSortByGroup = 0;
inline constexpr int kSortByName = 1;

// The exchange sort of the command, in place: byte-wise comparison with regard to case.
void SortAreaTable(std::vector<AreaRecord>& areas, int mode);

void SortAreas(Context& ctx, int mode);

}  // namespace quvix
