// Scenarios of the command line, the banner, the configuration file and find mode, run with
// the real binary.
#include <gtest/gtest.h>

#include <regex>

#include "kelpa_station.h"

namespace kelpa::testing {
namespace {

const std::vector<std::string> kUsage = {
    "  usage: Kelpa.Exe [-k] [-f <RootDir>] [<config file>]",
    "          -k, -- kill/remove files ( default = report only)",
    "          -f, -- search directories in <RootDir> with all subdirs",
    "                 and update config",
    "          -h, --help     display this help and exit",
    "          -V, --version  print the version and exit",
};

// Help and version come before the configuration is looked at: with a default configuration
// beside the program that would report and delete, they touch nothing.
TEST(CommandLineTest, HelpAndVersionReadAndWriteNothing) {
  Station s;
  s.LinkBinary();
  s.File("area/old.zip", 1, 40);
  s.Write("Kelpa.Cfg", "LOG report.log\nFILEAREA " + s.Path("area") + " /AGE:30\n");
  const std::regex banner(
      "^Kelparan v\\.1\\.1c for OS/2\n[^\n]+\nstarted at "
      "\\d\\d/\\d\\d/\\d{4}, \\d\\d:\\d\\d:\\d\\d\n\n");
  for (const std::string help : {"-h", "-H", "--help", "--HELP"}) {
    SCOPED_TRACE(help);
    const RunResult r = s.Run({help, "-k"}, s.Path("kelpa"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(std::regex_search(r.out, banner)) << r.out;
    EXPECT_EQ(r.Lines(), kUsage);
  }
  for (const std::string version : {"-V", "-v", "--version"}) {
    SCOPED_TRACE(version);
    const RunResult r = s.Run({version}, s.Path("kelpa"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Kelparan v\\.1\\.1c for OS/2\n[^\n]+\n")))
        << r.out;
  }
  EXPECT_TRUE(s.Exists("area/old.zip"));
  EXPECT_FALSE(s.Exists("report.log"));
}

// 0: the run did what it was asked; 1: the configuration could not be read or an error line was
// printed; 2: a wrong command line, named.
TEST(CommandLineTest, ErrorsAndTheirExitCodes) {
  Station s;
  s.Dir("dir.cfg");
  s.File("area/old.zip", 1, 40);
  s.Write("k.cfg", "FILEAREA " + s.Path("area") + " /AGE:30\n");
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> lines;
  } cases[] = {
      {{"-f"}, 2, {"error! the root dir to search is not given", "use -h key for help"}},
      {{"-f", "", "k.cfg"},
       2,
       {"error! the root dir to search is not given", "use -h key for help"}},
      {{"--kill", "k.cfg"}, 2, {"error! unknown option \"--kill\"", "use -h key for help"}},
      {{"-kx"}, 2, {"error! unknown option \"-kx\"", "use -h key for help"}},
      {{"-", "k.cfg"}, 2, {"error! unknown option \"-\"", "use -h key for help"}},
      {{"-k", "missing.cfg"},
       1,
       {"error! can't open config file \"missing.cfg\" for read", "use -h key for help"}},
      {{"dir.cfg"},
       1,
       {"error! can't open config file \"dir.cfg\" for read", "use -h key for help"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const RunResult r = s.Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.Lines(), c.lines);
  }
  EXPECT_TRUE(s.Exists("area/old.zip"));
}

TEST(CommandLineTest, DefaultConfigurationBesideTheProgram) {
  Station s;
  s.LinkBinary();
  RunResult r = s.Run({}, s.Path("kelpa"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.Lines().front(),
            "error! can't open config file \"" + s.Path("Kelpa.Cfg") + "\" for read");

  // The name is found in any letter case; an empty argument means the default too.
  s.File("area/old.zip", 1, 40);
  s.Write("kelpa.cfg", "FILEAREA " + s.Path("area") + " /AGE:30\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-k", ""}}) {
    r = s.Run(args, s.Path("kelpa"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("reading confiduration file...\nscanning directories...\n"),
              std::string::npos)
        << r.out;
  }
  EXPECT_FALSE(s.Exists("area/old.zip"));
}

TEST(CommandLineTest, OnlyTheFirstArgumentSelectsAMode) {
  Station s;
  s.File("area/old.zip", 1, 40);
  s.Write("x.cfg", "FILEAREA " + s.Path("area") + " /AGE:30\n");
  // "x.cfg -k" reads x.cfg in report mode.
  EXPECT_EQ(s.Run({"x.cfg", "-k"}).exit_code, 0);
  EXPECT_TRUE(s.Exists("area/old.zip"));
  EXPECT_EQ(s.Run({"-K", "x.cfg"}).exit_code, 0);
  EXPECT_FALSE(s.Exists("area/old.zip"));
}

// Each piece of the configuration tests one reading rule, and the fate of the two old files shows
// the outcome: area/old.zip must go and cut/old.zip must stay.
TEST(ConfigFileTest, TextFileRulesAndDamagedLines) {
  Station s;
  s.File("area/old.zip", 1, 40);
  s.File("cut/old.zip", 1, 40);
  std::string cfg;
  // The explicit length of 24 is needed because the text starts with a NUL byte; built from the
  // literal alone, the string would be empty.
  cfg += std::string("\x00\xff\x01 garbage \"\"\" /AGE:1\r\n", 24);
  cfg += std::string(1 << 20, 'x') + "\n";                               // one very long line
  // If the CR stayed attached to the option, its value would be "30\r", which is not a number, and
  // the area would have no age limit. The deletion of area/old.zip below shows that it is
  // stripped.
  cfg += "LOG report.log\nFILEAREA " + s.Path("area") + " /AGE:30\r\n";  // CR LF line end
  // Options beyond the first 255 characters of a line are cut off.
  cfg += "FILEAREA " + s.Path("cut") + std::string(300, ' ') + "/AGE:30\n";
  cfg += "FILEAREA\n";
  cfg += "\x1a";
  cfg += "KILL-FILE *\n";  // after Ctrl-Z: never read
  s.Write("k.cfg", cfg);
  const RunResult r = s.Run({"-k", "k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  // Exactly these three lines are expected, so the damaged lines and the bare FILEAREA are passed
  // over without a warning.
  EXPECT_EQ(r.Lines(), (std::vector<std::string>{"reading confiduration file...",
                                                 "scanning directories...", "Done."}));
  EXPECT_FALSE(s.Exists("area/old.zip"));
  // Two rules keep this file: its /AGE option lies behind 300 spaces and is cut off, and the
  // KILL-FILE * after Ctrl-Z has no effect. Breaking either one would delete it.
  EXPECT_TRUE(s.Exists("cut/old.zip"));
}

// The five new areas are b, b/c, link, link/x and "my dir". The root itself, the hidden directory
// and the plain file are not added. Neither is known/below, so the search does not go below an
// area that is already configured, here matched in spite of its different case.
TEST(FindModeTest, AddsUnknownDirectoriesOnce) {
  Station s;
  s.Dir("root/known/below");
  s.Dir("root/b/c");
  s.Dir("root/my dir");
  s.Dir("root/.hidden");
  s.Dir("elsewhere/x");
  s.File("root/file.txt", 1);
  std::filesystem::create_symlink(s.Path("elsewhere"), s.Path("root/link"));
  // The configuration ends without a line end; the appended lines still start on their own.
  const std::string cfg = "LOG report.log\nFILEAREA " + s.Path("root/KNOWN") + " /AGE:30";
  s.Write("k.cfg", cfg);

  RunResult r = s.Run({"-f", s.Path("root"), "k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.Lines(),
            (std::vector<std::string>{"reading confiduration file...", "searching directories...",
                                      "done. new 5 filearea(s) found"}));
  const std::string after = s.Read("k.cfg");
  // The old text must be kept byte for byte, followed by the line end it lacked. A fatal check is
  // used because substr() below throws when the file is shorter than that offset.
  ASSERT_EQ(after.compare(0, cfg.size() + 1, cfg + "\n"), 0) << after;
  // regex_match must cover the whole appended text, so an extra entry fails too. Parents come
  // before their subdirectories, and the name with a space is quoted because an unquoted value
  // ends at the first space.
  EXPECT_TRUE(std::regex_match(
      after.substr(cfg.size() + 1),
      std::regex(";\n; Auto-found directories at \\d\\d/\\d\\d/\\d{4}, \\d\\d:\\d\\d:\\d\\d\n;\n"
                 "FileArea  " +
                 s.Path("root/b") + "\nFileArea  " + s.Path("root/b/c") + "\nFileArea  " +
                 s.Path("root/link") + "\nFileArea  " + s.Path("root/link/x") + "\nFileArea  \"" +
                 s.Path("root/my dir") + "\"\n")))
      << after;

  // The slash at the end of the root must not make the known directories look new. With nothing
  // found, not even the comment header is appended.
  r = s.Run({"-F", s.Path("root/"), "k.cfg"});
  EXPECT_EQ(r.Lines().back(), "nothing to do.");
  EXPECT_EQ(s.Read("k.cfg"), after);

  // The added lines read back as the same directories.
  r = s.Run({"k.cfg"});
  EXPECT_EQ(r.out.find("does not exist"), std::string::npos) << r.out;
}

// Links to directories are followed, but no directory is added or entered twice: not through
// a loop back to the root or to itself, not through a second link, and not when it is a
// configured area under another name.
TEST(FindModeTest, FollowsLinksToDirectoriesOnceEach) {
  Station s;
  s.Dir("root/a");
  s.Dir("root/d");
  s.Dir("outside/e/f");
  s.Dir("known");
  // Both names are relative to the station, and the link stores an absolute target, so it resolves
  // the same from any depth.
  const auto link = [&s](const std::string& target, const std::string& name) {
    std::filesystem::create_symlink(s.Path(target), s.Path(name));
  };
  link("root", "root/a/up");
  link("root/a", "root/a/self");
  // root/b is the first way into outside/e, so the directory is added under this name;
  // root/d/e-again and the "back" link inside it lead to the same place and add nothing.
  link("outside/e", "root/b");
  link("outside/e", "outside/e/back");
  link("known", "root/c");
  link("outside/e", "root/d/e-again");
  // The target is not created, so this link leads to no directory and must be passed over.
  link("nowhere", "root/dangling");
  s.Write("k.cfg", "FILEAREA " + s.Path("known") + "\n");

  RunResult r = s.Run({"-f", s.Path("root"), "k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.Lines().back(), "done. new 4 filearea(s) found");
  const std::string after = s.Read("k.cfg");
  // The text starts at the end of the comment header and lists a, b, b/f and d without a gap.
  // Together with the count of 4 this rules out additional entries.
  EXPECT_NE(
      after.find(";\nFileArea  " + s.Path("root/a") + "\nFileArea  " + s.Path("root/b") +
                 "\nFileArea  " + s.Path("root/b/f") + "\nFileArea  " + s.Path("root/d") + "\n"),
      std::string::npos)
      << after;

  r = s.Run({"-f", s.Path("root"), "k.cfg"});
  EXPECT_EQ(r.Lines().back(), "nothing to do.");
  EXPECT_EQ(s.Read("k.cfg"), after);
}

TEST(FindModeTest, NamesThatCannotBeWrittenBackAreSkipped) {
  Station s;
  s.Dir("root/evil\nKILL-FILE *.*/sub");
  s.Dir("root/quote\" x");
  s.Dir("root/ok");
  // Read back, the quoted path's words would give the area an age limit of one day.
  s.Dir("root/a /AGE:1 b");
  s.Write("k.cfg", "; areas\n");
  const RunResult r = s.Run({"-f", s.Path("root"), "k.cfg"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.Lines(),
            (std::vector<std::string>{"reading confiduration file...", "searching directories...",
                                      "warning! directory \"" + s.Path("root/a /AGE:1 b") +
                                          "\" can't be written to the config, skipped",
                                      "warning! directory \"" + s.Path("root/evil?KILL-FILE *.*") +
                                          "\" can't be written to the config, skipped",
                                      "warning! directory \"" + s.Path("root/quote\" x") +
                                          "\" can't be written to the config, skipped",
                                      "done. new 2 filearea(s) found"}));
  const std::string after = s.Read("k.cfg");
  EXPECT_EQ(after.find("AGE"), std::string::npos) << after;
  EXPECT_NE(after.find("FileArea  \"" + s.Path("root/a ") + "\"\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("KILL-FILE"), std::string::npos) << after;
  EXPECT_EQ(after.find("quote"), std::string::npos) << after;
  EXPECT_NE(after.find("FileArea  " + s.Path("root/ok") + "\n"), std::string::npos) << after;
}

}  // namespace
}  // namespace kelpa::testing
