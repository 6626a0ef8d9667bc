#include "quvix/maintenance/maintenance_run.h"

#include "quvix/foundation/text.h"

namespace quvix {

std::string BaseDir(Context& ctx) { return ctx.program_dir; }

}  // namespace quvix
