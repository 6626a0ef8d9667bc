#include "quvix/kernel/startup.h"

#include <cstdio>
#include <exception>

#include "quvix/base/fatal.h"
#include "quvix/base/log.h"
#include "quvix/config/load.h"
#include "quvix/foundation/version.h"
#include "quvix/kernel/dispatch.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// A relative WORKFLAG names a file in the program's directory, whatever directory a command
// works in when it creates or deletes the flag.
void AnchorBusyFlag(Context& ctx) {
  std::string& flag = ctx.config.main.WORKFLAG;
  if (!flag.empty() && flag[0] != '/') flag = ctx.program_dir + flag;
}

bool BusyFlagPresent(Context& ctx) { return ctx.disk.FileClass(ctx.config.main.WORKFLAG) != 0; }

}  // namespace

std::string BannerText() {
  return std::string("\n") + kProgramName + " " + kVersionLong + " compiled on " + __DATE__ + " " +
         __TIME__ + "\n\n";
}

std::string UsageText() {
  static const char* const kLines[] = {
      "--- syntax: Quvix [mode1 [mode2 [mode3 ..]]]",
      "",
      " TOSS",
      "  - Toss files.",
      " MGR",
      "  - Subcribe manager.",
      " TOSSMGR",
      "  - TOSS & MGR",
      " HAND <link> <command>",
      "  - Hand subscribe manager.",
      " SORT <mode>",
      "  - Sort areas.ctl by mode.",
      " HATCH <area> <file:mask> <desc>",
      "  - hatch files.",
      " AUTOHATCH",
      "  - Autohatching",
      " OLDCHECK",
      "  - Oldcheck",
      " PURGE",
      "  - Delete files from passthrough fileechos.",
      " EXPORT <filename>",
      "  - Export from <filename>.",
  };
  std::string out;
  for (const char* line : kLines) out += std::string(line) + "\n";
  return out;
}

int RunQuvix(Platform& platform, const std::vector<std::string>& argv) {
  Log log(platform);
  Config config;
  Context ctx(platform, log, config);
  ctx.program_file = kProgramFile;
  try {
    platform.console.SetTitle(kProgramName);
    ctx.start_dir = platform.disk.CurrentDir();
    ctx.program_dir = ProgramDirectory(argv.empty() ? std::string() : argv[0]);
    (void)platform.disk.ChangeDir(ctx.program_dir);
    ctx.program_dir = platform.disk.CurrentDir();
    platform.console.Write(BannerText());

    LoadConfiguration(ctx);
    log.Configure(config.main.LOGCHARS, config.main.WRITEMODE);
    AnchorBusyFlag(ctx);

    if (BusyFlagPresent(ctx)) {
      platform.console.Write("[(tovo)->(error)] another copy already running\n");
      return 0;
    }
    if (argv.size() < 2) {
      platform.console.Write(UsageText());
      return 0;
    }
    log.Open(config.main.LOGFILE);
    log.Line('K', "tovo online.");
    log.Line('*', "- Quvix %s -", kVersionShort);
    DispatchCommand(ctx, std::vector<std::string>(argv.begin() + 1, argv.end()));
  } catch (const FatalError& error) {
    // "error.log" lives in the program's directory, wherever the failing step worked.
    if (!ctx.program_dir.empty()) (void)platform.disk.ChangeDir(ctx.program_dir);
    ReportFatal(error, platform);
  }
  return 0;
}

}  // namespace quvix
