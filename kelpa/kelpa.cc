/*
 * Turns the arguments into a mode with its names, reads the configuration line by line into one
 * Config, and hands that to find mode or to the scan, whose exit code becomes the result of the
 * run. The parser reports nothing itself: it leaves an unknown option or an empty root for Run to
 * refuse. Those refusals come before the configuration is opened, and the configuration is closed
 * again before the last step, because find mode appends to the same file.
 */
#include "kelpa/kelpa.h"

#include <memory>

#include "kelpa/config.h"
#include "kelpa/exit_code.h"
#include "kelpa/find_areas.h"
#include "kelpa/scan.h"
#include "kelpa/text.h"
#include "kelpa/version.h"

namespace kelpa {
namespace {

constexpr std::string_view kDefaultConfig = "Kelpa.Cfg";

constexpr std::string_view kUsage[] = {
    "  usage: Kelpa.Exe [-k] [-f <RootDir>] [<config file>]",
    "          -k, -- kill/remove files ( default = report only)",
    "          -f, -- search directories in <RootDir> with all subdirs",
    "                 and update config",
    "          -h, --help     display this help and exit",
    "          -V, --version  print the version and exit",
};

enum class Mode { kHelp, kVersion, kUnknownOption, kFind, kKill, kReport };

struct CommandLine {
  Mode mode = Mode::kReport;
  std::string root;         // find mode
  std::string config_name;  // empty: the default
  std::string option;       // as given, for kUnknownOption
};

// Only the first argument is looked at for an option, in any letter case; options cannot be
// combined. A first argument that begins with "-" and is no option is refused rather than
// taken as a file name, so that a mistyped option never runs a scan.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // A missing argument reads as empty, so the branches need no count checks: "-k" alone leaves
  // config_name empty for the default, and "-f" alone leaves the root empty, which Run refuses.
  auto arg = [&args](size_t i) { return i < args.size() ? args[i] : std::string(); };
  CommandLine cl;
  const std::string first = UpCase(arg(0));
  if (first == "-H" || first == "--HELP") {
    cl.mode = Mode::kHelp;
  } else if (first == "-V" || first == "--VERSION") {
    cl.mode = Mode::kVersion;
  } else if (first == "-F") {
    cl.mode = Mode::kFind;
    cl.root = arg(1);
    cl.config_name = arg(2);
  } else if (first == "-K") {
    cl.mode = Mode::kKill;
    cl.config_name = arg(1);
  } else if (first.starts_with("-")) {
    // This test must stay behind the known options, which begin with "-" too. The option keeps its
    // typed case for the message.
    cl.mode = Mode::kUnknownOption;
    cl.option = arg(0);
  } else {
    cl.config_name = arg(0);
  }
  return cl;
}

void PrintVersion(System& system) {
  system.Print(std::string(kProgramName) + " " + std::string(kVersion) + " for " +
               std::string(kPlatformName));
  system.Print(kCredit);
}

void PrintBanner(System& system) {
  PrintVersion(system);
  system.Print("started at " + DateTimeText(system.Now()));
  system.Print("");
}

// A wrong command line: what is wrong, and where help is.
int UsageError(System& system, const std::string& what) {
  system.Print("error! " + what);
  system.Print("use -h key for help");
  return kExitUsage;
}

}  // namespace

int Run(const std::vector<std::string>& args, const std::string& program_dir, System& system) {
  CommandLine cl = ParseCommandLine(args);
  // Comes before the banner, which prints the same version lines itself.
  if (cl.mode == Mode::kVersion) {
    PrintVersion(system);
    return kExitOk;
  }
  PrintBanner(system);
  if (cl.mode == Mode::kHelp) {
    for (std::string_view line : kUsage) system.Print(line);
    return kExitOk;
  }
  if (cl.mode == Mode::kUnknownOption)
    return UsageError(system, "unknown option \"" + cl.option + "\"");
  if (cl.mode == Mode::kFind && cl.root.empty()) {
    return UsageError(system, "the root dir to search is not given");
  }
  // Only the default is looked for beside the program; a given name is used as typed, so a
  // relative one starts at the working directory.
  if (cl.config_name.empty()) cl.config_name = program_dir + "/" + std::string(kDefaultConfig);

  std::unique_ptr<LineSource> file = system.OpenText(cl.config_name, kTextRoom);
  if (!file) {
    system.Print("error! can't open config file \"" + cl.config_name + "\" for read");
    system.Print("use -h key for help");
    return kExitFailed;
  }
  system.Print("reading confiduration file...");
  Config config;
  std::vector<std::string> warnings;
  std::string line;
  while (file->ReadLine(&line)) {
    ReadConfigLine(line, &config, &warnings);
    // Warnings are shown right after the line that caused them and then cleared, or the next round
    // would print them again.
    for (const std::string& warning : warnings) system.Print(warning);
    warnings.clear();
  }
  file.reset();

  if (cl.mode == Mode::kFind) return FindNewAreas(cl.root, cl.config_name, config, system);
  return Scan(config, cl.mode == Mode::kKill, system);
}

}  // namespace kelpa
