// The configuration check (quvix CHECK): the configuration has been read and validated as
// every start does; what is left to tell the sysop is what a run would meet without it being
// an error of the files themselves.
#pragma once

#include "quvix/run/context.h"

namespace quvix {

// Prints on standard output a warning line for every configured directory that does not
// exist (ctx.missing_dirs; a run creates it) and for every LINK and READONLY entry of the area
// file that names no link of the link file; on standard error an error line when the busy
// flag cannot be created (its directory is missing and no setting creates it), which would
// stop every command that changes files; then a summary line. True when there is no error.
bool CheckConfiguration(Context& ctx);

}  // namespace quvix
