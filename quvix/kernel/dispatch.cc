#include "quvix/kernel/dispatch.h"

#include "quvix/foundation/text.h"
#include "quvix/kernel/commands.h"

namespace quvix {

void Shutdown(Context& ctx, bool with_title) {
  if (with_title) ctx.log.Line('*', "--- ( Shutdown ) ---");
  if (ctx.busy_flag) ctx.busy_flag->Release();
  ctx.log.Line('K', "tovo offline.");
  ctx.log.Close();
}

void DispatchCommand(Context& ctx, const std::vector<std::string>& args) {
  const std::string& word = args[0];
  const Command* command = FindCommand(word);
  if (command == nullptr) {
    ctx.console.Write("[(tovo)->(error)] option (" + ToUpperAscii(word) +
                      ") is not declared in ..\\..\\Sources\\quvix\n");
    Shutdown(ctx, /*with_title=*/false);
    return;
  }
  if (args.size() - 1 < command->arguments) {
    ctx.console.Write("[(tovo)->(error)] wrong parameters in " + word + " command\n");
    Shutdown(ctx, /*with_title=*/false);
    return;
  }
  if (!command->run) {
    // Commands whose subsystem this build does not carry are refused, never faked.
    ctx.console.Write("[(tovo)->(error)] command (" + ToUpperAscii(word) +
                      ") is not available in this version\n");
    Shutdown(ctx, /*with_title=*/false);
    return;
  }
  ctx.log.Line('*', "%s", command->title);
  Shutdown(ctx, /*with_title=*/command->run(ctx, args));
}

}  // namespace quvix
