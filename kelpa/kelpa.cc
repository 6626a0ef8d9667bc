/*
 * Carries one run from the arguments to the exit code. Run prints the banner and parses the
 * command line; help, or find mode without a root, ends there, before any file is opened.
 * Otherwise it reads the configuration line by line into a Config and passes that to FindNewAreas
 * or to Scan, whose result becomes the exit code.
 */
#include "kelpa/kelpa.h"

#include <memory>

#include "kelpa/config.h"
#include "kelpa/find_areas.h"
#include "kelpa/scan.h"
#include "kelpa/text.h"
#include "kelpa/version.h"

namespace kelpa {
namespace {

constexpr std::string_view kDefaultConfig = "Kelpa.Cfg";
constexpr int kExitNoConfig = 255;

constexpr std::string_view kUsage[] = {
    "  usage: Kelpa.Exe [-k] [-f <RootDir>] [<config file>]",
    "          -k, -- kill/remove files ( default = report only)",
    "          -f, -- search directories in <RootDir> with all subdirs",
    "                 and update config",
    "          -h, -- display this help and exit",
};

enum class Mode { kHelp, kFind, kKill, kReport };

struct CommandLine {
  Mode mode = Mode::kReport;
  std::string root;         // find mode
  std::string config_name;  // empty: the default
};

// Only the first argument is looked at for an option; options cannot be combined.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // A missing argument reads as an empty text, so "-f" alone leaves root empty, which Run then
  // reports.
  auto arg = [&args](size_t i) { return i < args.size() ? args[i] : std::string(); };
  CommandLine cl;
  const std::string first = UpCase(arg(0));
  if (first == "-H") {
    cl.mode = Mode::kHelp;
  } else if (first == "-F") {
    cl.mode = Mode::kFind;
    cl.root = arg(1);
    cl.config_name = arg(2);
  } else if (first == "-K") {
    cl.mode = Mode::kKill;
    cl.config_name = arg(1);
  } else {
    // Whatever is not a known option is taken as the configuration name, so "-x" would be looked
    // for as a file.
    cl.config_name = arg(0);
  }
  return cl;
}

void PrintBanner(System& system) {
  system.Print(std::string(kProgramName) + " " + std::string(kVersion) + " for " +
               std::string(kPlatformName));
  system.Print(kCredit);
  system.Print("started at " + DateTimeText(system.Now()));
  system.Print("");
}

}  // namespace

int Run(const std::vector<std::string>& args, const std::string& program_dir, System& system) {
  PrintBanner(system);
  CommandLine cl = ParseCommandLine(args);
  if (cl.mode == Mode::kHelp) {
    for (std::string_view line : kUsage) system.Print(line);
    return 0;
  }
  if (cl.mode == Mode::kFind && cl.root.empty()) {
    system.Print("error! the root dir to search is not given");
    system.Print("use -h key for help");
    return 0;
  }
  // The default is looked for beside the program, not in the current directory; a name given by
  // the user is used as it stands.
  if (cl.config_name.empty()) cl.config_name = program_dir + "/" + std::string(kDefaultConfig);

  std::unique_ptr<LineSource> file = system.OpenText(cl.config_name, kTextRoom);
  if (!file) {
    system.Print("error! can't open config file \"" + cl.config_name + "\" for read");
    system.Print("use -h key for help");
    return kExitNoConfig;
  }
  system.Print("reading confiduration file...");
  Config config;
  std::vector<std::string> warnings;
  std::string line;
  while (file->ReadLine(&line)) {
    ReadConfigLine(line, &config, &warnings);
    // Warnings are shown right after the line that caused them, and the list is emptied so that
    // the next line does not repeat them.
    for (const std::string& warning : warnings) system.Print(warning);
    warnings.clear();
  }
  // Closes the configuration file before find mode opens the same file for appending.
  file.reset();

  if (cl.mode == Mode::kFind) return FindNewAreas(cl.root, cl.config_name, config, system);
  return Scan(config, cl.mode == Mode::kKill, system);
}

}  // namespace kelpa
