#include "quvix/kernel/startup.h"

#include <cstdio>
#include <exception>

#include "quvix/base/fatal.h"
#include "quvix/base/log.h"
#include "quvix/config/file_names.h"
#include "quvix/config/load.h"
#include "quvix/foundation/text.h"
#include "quvix/foundation/version.h"
#include "quvix/kernel/commands.h"
#include "quvix/kernel/dispatch.h"
#include "quvix/kernel/exit_code.h"
#include "quvix/outbound/busy_file.h"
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
// command never writes back a table older than its file.
void ReloadIfChanged(Context& ctx, const ConfigStamps& stamps) {
  if (!ConfigFilesChanged(ctx, stamps)) return;
  ctx.config = Config{};
  LoadConfiguration(ctx);
  AnchorBusyFlag(ctx);
}

// Takes the busy flag for a command that changes files, or tests it otherwise. False when
// another copy runs. A flag that cannot be made is fatal: no run works unguarded.
bool ClaimBusyFlag(Context& ctx, const Command* command, BusyFlag::Outcome* outcome) {
  ctx.busy_flag.emplace(ctx.disk, ctx.config.main.WORKFLAG,
                        BusyFlagOwner{CurrentProcessId(), BootId()}, ProcessRunning);
  BusyFlag& flag = *ctx.busy_flag;
  if (command != nullptr && command->changes_files) {
    *outcome = flag.Take();
    if (*outcome == BusyFlag::Outcome::kNotWritten) {
      Fatal("WORKFLAG", 0, /*show_line=*/false, "couldn't create busy flag (%s): %s",
            flag.path().c_str(), flag.error().message().c_str());
    }
    return *outcome != BusyFlag::Outcome::kBusy;
  }
  *outcome = BusyFlag::Outcome::kTaken;
  return !flag.HeldByAnother();
}

// The flag of a live run is an ordinary event (the next run catches up) and goes to standard
// output; a flag that names no run stays until someone removes it, so it goes to standard
// error, where cron and systemd show it.
void ReportBusy(Context& ctx) {
  const BusyFlag& flag = *ctx.busy_flag;
  std::string text =
      "[(tovo)->(error)] another copy already running: busy flag (" + flag.path() + ")";
  if (flag.holder()) {
    ctx.console.Write(text + " of process " + std::to_string(flag.holder()->pid) + "\n");
  } else {
    ctx.console.WriteError(text + " names no process; remove it when no copy runs\n");
  }
}

void LogBusyFlag(Context& ctx, BusyFlag::Outcome outcome) {
  const BusyFlag& flag = *ctx.busy_flag;
  if (outcome == BusyFlag::Outcome::kReplacedStale) {
    ctx.log.Line('!', " busy flag (%s) of process %d, which no longer runs, replaced",
                 flag.path().c_str(), flag.stale_owner().pid);
  }
}

// A run killed while it took the busy flag or a node's busy file leaves the working file it
// wrote first. The run that holds the flag removes those of processes that are gone.
void RemoveOrphanedWorkingFiles(Context& ctx) {
  if (!ctx.busy_flag->held()) return;
  for (const std::string& path : ctx.busy_flag->RemoveOrphans()) {
    ctx.log.Line('!', " working file (%s) of a run that no longer runs, removed", path.c_str());
  }
  // A relative outbound is taken from the directory of the command that uses it; only an
  // absolute one names the same directory for every command.
  const OptionalSetting& setting = ctx.config.main.BINKOUTBOUNDDIR;
  if (!setting || setting->empty() || (*setting)[0] != '/') return;
  std::string outbound = *setting;
  AddBackslash(outbound);
  RemoveOrphanedBusyWorkingNames(ctx, outbound);
}

// The environment variable that names the station directory of an installed program.
constexpr char kStationVariable[] = "QUVIX_HOME";

// Makes the station directory the working directory and records it. The station is the
// directory that QUVIX_HOME names, when it is set; otherwise the program's own directory,
// which must then hold the station's QUVIX.CTL. A QUVIX_HOME that names no directory is fatal:
// a typing error must not run the program on whatever configuration lies beside the binary.
// An installed program's directory (/usr/bin) is no station: the message says where it
// looked and what to set, and no error.log is written there. This is the only change of
// directory: the configuration is read from here, and every command works by absolute paths
// that it takes from here (program_dir) and from the directories its settings name.
void EnterStation(Context& ctx, const std::string& argv0) {
  std::string home = EnvironmentValue(kStationVariable);
  if (home.empty()) {
    const std::string dir = ProgramDirectory(argv0);
    if (ctx.disk.FileClass(dir + kMainConfigFileName) == 0) {
      Fatal(kStationVariable, 0, /*show_line=*/false,
            "no station in (%s): it holds no %s; set %s to the station directory", dir.c_str(),
            kMainConfigFileName, kStationVariable);
    }
    (void)ChangeWorkingDirectory(dir);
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

// A command line that quvix refuses: the message on standard error, nothing read or written.
int UsageError(Platform& platform, const std::string& message) {
  platform.console.WriteError("[(tovo)->(error)] " + message + "\n");
  return kExitUsage;
}

// An option is only ever the first word (later words are a command's arguments, and a HAND
// request may begin with "-"). It is answered before anything is read.
int RunOption(Platform& platform, const std::string& option) {
  if (option == "-h" || option == "--help") {
    platform.console.Write(UsageText());
    return kExitOk;
  }
  if (option == "-V" || option == "--version") {
    platform.console.Write(VersionText());
    return kExitOk;
  }
  return UsageError(platform, "unknown option (" + option + "); quvix --help lists the options");
}

// Start-up after the command line was accepted: the station, the configuration, the busy
// flag and the log, then the command. command is nullptr when no command word was given.
int RunCommandLine(Context& ctx, const std::vector<std::string>& argv, const Command* command) {
  Platform& platform = ctx.platform;
  platform.console.SetTitle(kProgramName);
  ctx.start_dir = WorkingDirectory();
  EnterStation(ctx, argv.empty() ? std::string() : argv[0]);
  platform.console.Write(BannerText());

  // The files are stamped before they are read: a change made while they are read (a toss
  // appending a created area) then shows as a change once the busy flag is held.
  const ConfigStamps stamps = StampConfigFiles(ctx);
  LoadConfiguration(ctx);
  AnchorBusyFlag(ctx);
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  if (command != nullptr && command->checks_configuration) {
    return command->run(ctx, args) ? kExitOk : kExitFatal;
  }

  BusyFlag::Outcome outcome;
  if (!ClaimBusyFlag(ctx, command, &outcome)) {
    ReportBusy(ctx);
    return kExitBusy;
  }
  if (command == nullptr) {
    platform.console.Write(UsageText());
    return kExitOk;
  }
  if (ctx.busy_flag->held()) ReloadIfChanged(ctx, stamps);
  ctx.log.Configure(ctx.config.main.LOGCHARS, ctx.config.main.WRITEMODE);
  Status opened = ctx.log.Open(ctx.config.main.LOGFILE);
  if (!opened.ok()) {
    // A station that logs nothing must not look like one that did nothing.
    const std::string message =
        "couldn't open log file (" + *ctx.config.main.LOGFILE + "): " + opened.message();
    platform.console.WriteError("[(tovo)->(error)] " + message + "\n");
    AppendErrorLog(platform, ctx.program_dir, message);
  }
  ctx.log.Line('K', "tovo online.");
  ctx.log.Line('*', "- Quvix %s -", kVersionShort);
  LogBusyFlag(ctx, outcome);
  RemoveOrphanedWorkingFiles(ctx);
  const int code = DispatchCommand(ctx, *command, args);
  // A run whose log could not be written did not finish as the sysop can see.
  return code == kExitOk && ctx.log.failed() ? kExitFatal : code;
}

}  // namespace

std::string BannerText() {
  return std::string("\n") + kProgramName + " " + kVersionLong + " compiled on " + __DATE__ + " " +
         __TIME__ + "\n\n";
}

std::string VersionText() { return std::string(kProgramName) + " " + kVersionLong + "\n"; }

int RunQuvix(Platform& platform, const std::vector<std::string>& argv) {
  const std::string word = argv.size() >= 2 ? argv[1] : std::string();
  if (!word.empty() && word[0] == '-') return RunOption(platform, word);
  const Command* command = nullptr;
  if (argv.size() >= 2) {
    command = FindCommand(word);
    if (command == nullptr) {
      return UsageError(platform, "option (" + ToUpperAscii(word) +
                                      ") is not declared in ..\\..\\Sources\\quvix");
    }
    if (argv.size() - 2 < command->arguments) {
      return UsageError(platform, "wrong parameters in " + word + " command");
    }
    if (command->refused_words) {
      const std::string refused =
          command->refused_words(std::vector<std::string>(argv.begin() + 1, argv.end()));
      if (!refused.empty()) return UsageError(platform, refused);
    }
  }

  Log log(platform);
  Config config;
  Context ctx(platform, log, config);
  ctx.program_file = kProgramFile;
  // The program runs on the real disk (main), which the TIC writer's thread may share.
  ctx.tic_writer_thread = true;
  ctx.read_ahead = true;
  // Without a command word, as for CHECK, the configuration is read without creating the
  // directories it names.
  std::vector<MissingDirectory> missing_dirs;
  if (command == nullptr || command->checks_configuration) ctx.missing_dirs = &missing_dirs;
  try {
    return RunCommandLine(ctx, argv, command);
  } catch (const FatalError& error) {
    // The flag this run holds goes, so a fatal error never blocks the next run. error.log
    // lives in the station directory; before one was found there is no place for it.
    if (ctx.busy_flag) ctx.busy_flag->Release();
    ReportFatal(error, platform, log, ctx.program_dir);
    return kExitFatal;
  }
}

}  // namespace quvix
