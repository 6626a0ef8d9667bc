#include "quvix/kernel/startup.h"

#include <cstdio>
#include <exception>

#include "quvix/base/fatal.h"
#include "quvix/base/log.h"
#include "quvix/config/file_names.h"
#include "quvix/config/load.h"
#include "quvix/foundation/version.h"
#include "quvix/kernel/commands.h"
#include "quvix/kernel/dispatch.h"
#include "quvix/platform/process.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// A relative WORKFLAG names a file in the program's directory, whatever directory a command
// works in when it creates or deletes the flag.
void AnchorBusyFlag(Context& ctx) {
  std::string& flag = ctx.config.main.WORKFLAG;
  if (!flag.empty() && flag[0] != '/') flag = ctx.program_dir + flag;
}

// Loads the configuration again when a file of it changed between the first reading and the
// moment this run took the busy flag (another copy may have appended an area meanwhile), so a
// command never writes back a table older than its file. A fatal error here leaves the flag
// to nobody: nothing was touched yet.
void ReloadIfChanged(Context& ctx, const ConfigStamps& stamps) {
  if (!ConfigFilesChanged(ctx, stamps)) return;
  try {
    ctx.config = Config{};
    LoadConfiguration(ctx);
    AnchorBusyFlag(ctx);
  } catch (const FatalError&) {
    ctx.busy_flag->Release();
    throw;
  }
}

// Takes the busy flag for a command that changes files, or tests it for one that does not.
// False when another copy runs.
bool ClaimBusyFlag(Context& ctx, const std::vector<std::string>& argv, BusyFlag::Outcome* outcome) {
  ctx.busy_flag.emplace(ctx.disk, ctx.config.main.WORKFLAG,
                        BusyFlagOwner{CurrentProcessId(), BootId()}, ProcessRunning);
  if (argv.size() >= 2 && CommandChangesFiles(argv[1])) {
    *outcome = ctx.busy_flag->Take();
    return *outcome != BusyFlag::Outcome::kBusy;
  }
  *outcome = BusyFlag::Outcome::kTaken;
  return !ctx.busy_flag->HeldByAnother();
}

void LogBusyFlag(Context& ctx, BusyFlag::Outcome outcome) {
  const BusyFlag& flag = *ctx.busy_flag;
  if (outcome == BusyFlag::Outcome::kReplacedStale) {
    ctx.log.Line('!', " busy flag (%s) of process %d, which no longer runs, replaced",
                 flag.path().c_str(), flag.stale_owner().pid);
  } else if (outcome == BusyFlag::Outcome::kNotWritten) {
    ctx.log.Line('!', " couldn't create busy flag (%s): %s", flag.path().c_str(),
                 flag.error().message().c_str());
  }
}

// The environment variable that names the station directory of an installed program.
constexpr char kStationVariable[] = "QUVIX_HOME";

// Makes the station directory the working directory and records it. The station is the
// directory that QUVIX_HOME names, when it is set; otherwise the program's own directory. A
// QUVIX_HOME that names no directory is fatal: a typing error must not run the program on
// whatever configuration lies beside the binary. This is the only change of directory: the
// configuration is read from here, and every command works by absolute paths that it takes
// from here (program_dir) and from the directories its settings name.
void EnterStation(Context& ctx, const std::string& argv0) {
  std::string home = EnvironmentValue(kStationVariable);
  if (home.empty()) {
    (void)ChangeWorkingDirectory(ProgramDirectory(argv0));
  } else {
    FileInfo info;
    if (!ctx.disk.Stat(home, &info) || !info.is_dir || !ChangeWorkingDirectory(home).ok()) {
      Fatal(kStationVariable, 0, /*show_line=*/false, "%s (%s) is not a directory",
            kStationVariable, home.c_str());
    }
    // The station holds no program file; HOMEDIR shows that it names the station by holding
    // the station's main configuration file instead.
    ctx.program_file = kMainConfigFileName;
  }
  ctx.program_dir = WorkingDirectory();
  if (ctx.program_dir.empty()) ctx.program_dir = "./";
}

}  // namespace

std::string BannerText() {
  return std::string("\n") + kProgramName + " " + kVersionLong + " compiled on " + __DATE__ + " " +
         __TIME__ + "\n\n";
}

int RunQuvix(Platform& platform, const std::vector<std::string>& argv) {
  Log log(platform);
  Config config;
  Context ctx(platform, log, config);
  ctx.program_file = kProgramFile;
  // The program runs on the real disk (main), which the TIC writer's thread may share.
  ctx.tic_writer_thread = true;
  try {
    platform.console.SetTitle(kProgramName);
    ctx.start_dir = WorkingDirectory();
    EnterStation(ctx, argv.empty() ? std::string() : argv[0]);
    platform.console.Write(BannerText());

    // The files are stamped before they are read: a change made while they are read (a toss
    // appending a created area) then shows as a change once the busy flag is held.
    const ConfigStamps stamps = StampConfigFiles(ctx);
    LoadConfiguration(ctx);
    AnchorBusyFlag(ctx);

    BusyFlag::Outcome outcome;
    if (!ClaimBusyFlag(ctx, argv, &outcome)) {
      platform.console.Write("[(tovo)->(error)] another copy already running\n");
      return 0;
    }
    if (argv.size() < 2) {
      platform.console.Write(UsageText());
      return 0;
    }
    if (ctx.busy_flag->held()) ReloadIfChanged(ctx, stamps);
    log.Configure(config.main.LOGCHARS, config.main.WRITEMODE);
    Status opened = log.Open(config.main.LOGFILE);
    if (!opened.ok()) {
      // A station that logs nothing must not look like one that did nothing.
      const std::string message =
          "couldn't open log file (" + config.main.LOGFILE + "): " + opened.message();
      platform.console.Write("[(tovo)->(error)] " + message + "\n");
      AppendErrorLog(platform, message);
    }
    log.Line('K', "tovo online.");
    log.Line('*', "- Quvix %s -", kVersionShort);
    LogBusyFlag(ctx, outcome);
    DispatchCommand(ctx, std::vector<std::string>(argv.begin() + 1, argv.end()));
  } catch (const FatalError& error) {
    // "error.log" lives in the program's directory, which is the working directory since
    // start-up entered it. Without a station directory there is no place for it.
    if (ctx.busy_flag) ctx.busy_flag->ClearOwner();
    ReportFatal(error, platform, !ctx.program_dir.empty());
  }
  return 0;
}

}  // namespace quvix
