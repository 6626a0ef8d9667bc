/*
 * Runs one command between its title line and the shutdown and turns its bool result into the exit
 * code; the log is closed by the time DispatchCommand returns.
 */
#include "quvix/kernel/dispatch.h"

#include "quvix/foundation/text.h"
#include "quvix/kernel/exit_code.h"

namespace quvix {

void Shutdown(Context& ctx, bool with_title) {
  if (with_title) ctx.log.Line('*', "--- ( Shutdown ) ---");
  if (ctx.busy_flag) ctx.busy_flag->Release();
  ctx.log.Line('K', "tovo offline.");
  ctx.log.Close();
}

int DispatchCommand(Context& ctx, const Command& command, const std::vector<std::string>& args) {
  if (!command.run) {
    // Commands whose subsystem this build does not carry are refused, never faked.
    ctx.console.WriteError("[(tovo)->(error)] command (" + ToUpperAscii(args[0]) +
                           ") is not available in this version\n");
    Shutdown(ctx, /*with_title=*/false);
    return kExitUsage;
  }
  ctx.log.Line('*', "%s", command.title);
  const bool ran = command.run(ctx, args);
  // A FatalError thrown by the command skips this call; RunQuvix then releases the busy flag in
  // its catch block.
  Shutdown(ctx, /*with_title=*/ran);
  return ran ? kExitOk : kExitUsage;
}

}  // namespace quvix
