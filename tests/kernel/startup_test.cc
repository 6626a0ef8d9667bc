// Start-up, dispatch and shutdown of the real program in a station directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Station;

// The log's lines without their time stamps: "K tovo online.", ...
std::vector<std::string> LogMessages(const Station& st) {
  std::vector<std::string> out;
  std::string text = st.Read("quvix.log");
  std::regex line_re(R"(^(.) \d{1,2} [A-Z][a-z]{2} \d\d:\d\d:\d\d QUVX (.*)$)");
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    std::smatch m;
    if (line.empty()) {
      out.push_back("");
    } else if (std::regex_match(line, m, line_re)) {
      out.push_back(m[1].str() + " " + m[2].str());
    } else {
      out.push_back("?? " + line);
    }
    pos = end + 1;
  }
  return out;
}

const std::vector<std::string> kOnline = {"K tovo online.", "* - Quvix 1.04.1052.a -"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Startup, NoCommandWordPrintsBannerAndUsageAndLogsNothing) {
  Station st;
  st.WriteBasicConfig();
  auto r = st.Run({});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex(R"(^\nQuvix Tic 1\.04\.1052\.a \(kernel-w32/tovo\) compiled on )"
                        R"([A-Z][a-z]{2} [ 1-3]\d \d{4} \d\d:\d\d:\d\d\n\n)")))
      << r.out;
  // The whole usage text ends the output; SEND is a command but is not listed.
  const std::string usage =
      "\n--- syntax: Quvix [mode1 [mode2 [mode3 ..]]]\n\n"
      " TOSS\n  - Toss files.\n"
      " MGR\n  - Subcribe manager.\n"
      " TOSSMGR\n  - TOSS & MGR\n"
      " HAND <link> <command>\n  - Hand subscribe manager.\n"
      " RESUBSCRIBE <area-mask> <old-address> <new-address>\n"
      "  - Move the areas of the mask that <old-address> receives to the link <new-address>.\n"
      " RELINK <area-mask> <uplink>\n"
      "  - Ask the uplink's robot again for the areas of the mask it sends here.\n"
      " SORT <mode>\n  - Sort areas.ctl by mode.\n"
      " HATCH <area> <file:mask> <desc> [REPLACES <mask>]\n  - hatch files.\n"
      " AUTOHATCH\n  - Autohatching\n"
      " OLDCHECK\n  - Oldcheck\n"
      " PURGE\n  - Delete files from passthrough fileechos.\n"
      " EXPORT <filename>\n  - Export from <filename>.\n"
      " FILELIST <filename>\n  - File list from <filename>.\n"
      " CHECK\n  - Check the configuration, change nothing.\n"
      "\n -h, --help\n  - Print this text.\n -V, --version\n  - Print the version.\n";
  ASSERT_GE(r.out.size(), usage.size());
  EXPECT_EQ(r.out.substr(r.out.size() - usage.size()), usage);
  EXPECT_FALSE(st.Exists("quvix.log"));
  EXPECT_FALSE(st.Exists("in"));  // the configured directories are not made for the usage text
  EXPECT_EQ(r.err, "");
}

TEST(Startup, BrokenConfigurationIsFatalBeforeTheUsageText) {
  Station st;
  st.WriteBasicConfig("FOO 1\n");
  auto r = st.Run({});
  EXPECT_EQ(r.err, "[(QUVIX.CTL)->(tovo)->(error)]\nline: 6\n --- unknown keyword (FOO 1)\n");
  EXPECT_EQ(r.out.find("syntax"), std::string::npos);
  EXPECT_EQ(st.ErrorLog(), "ERROR: unknown keyword (FOO 1)\n");
  EXPECT_EQ(r.exit_code, 1);
}

TEST(Startup, BusyFlagBlocksEveryStart) {
  Station st;
  st.WriteBasicConfig();
  st.Write("NULL", "");  // the default WORKFLAG names a file NULL in the program's directory
  auto r = st.Run({"TOSS"});
  // A flag that names no run does not go away by itself: the sysop is told on standard error.
  EXPECT_EQ(r.err, "[(tovo)->(error)] another copy already running: busy flag (" + st.Path("NULL") +
                       ") names no process; remove it when no copy runs\n");
  EXPECT_EQ(r.exit_code, 75);
  EXPECT_TRUE(st.Exists("NULL"));
  EXPECT_FALSE(st.Exists("quvix.log"));

  Station other;
  other.WriteBasicConfig("WORKFLAG \"busy.flg\"\n");
  other.MakeDir("busy.flg");  // a directory of that name counts too
  r = other.Run({"SORT", "NAME"});
  EXPECT_NE(r.err.find("another copy already running"), std::string::npos);
  EXPECT_EQ(r.exit_code, 75);
}

// A command line quvix refuses is refused before anything is read: exit code 2, the reason on
// standard error, no log. A mode word that SORT refuses is found by the command itself.
TEST(Startup, RefusalsAndUnknownWords) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
    std::vector<std::string> log;  // empty: no log written
  } cases[] = {
      {{"foo"},
       2,
       "[(tovo)->(error)] option (FOO) is not declared in ..\\..\\Sources\\quvix\n",
       {}},
      {{"HATCH", "A", "B"}, 2, "[(tovo)->(error)] wrong parameters in HATCH command\n", {}},
      // HATCH takes three words, or five with REPLACES and a plain mask.
      {{"hatch", "A", "B", "C", "D"},
       2,
       "[(tovo)->(error)] wrong parameters in hatch command\n",
       {}},
      {{"HATCH", "A", "B", "C", "REPLACES"},
       2,
       "[(tovo)->(error)] wrong parameters in HATCH command\n",
       {}},
      {{"HATCH", "A", "B", "C", "REPLACE", "x*"},
       2,
       "[(tovo)->(error)] wrong parameters in HATCH command\n",
       {}},
      {{"HATCH", "A", "B", "C", "REPLACES", "x*", "y*"},
       2,
       "[(tovo)->(error)] wrong parameters in HATCH command\n",
       {}},
      {{"HATCH", "A", "B", "C", "replaces", "../area/*"},
       2,
       "[(tovo)->(error)] REPLACES mask (../area/*) is no plain file mask\n",
       {}},
      {{"HATCH", "A", "B", "C", "REPLACES", "a\\b"},
       2,
       "[(tovo)->(error)] REPLACES mask (a\\b) is no plain file mask\n",
       {}},
      {{"HATCH", "A", "B", "C", "REPLACES", "x*\r\nArea OTHER"},
       2,
       "[(tovo)->(error)] REPLACES mask (x*\\x0d\\x0aArea OTHER) is no plain file mask\n",
       {}},
      {{"HATCH", "A", "B", "C", "REPLACES", std::string(50, 'x')},
       2,
       "[(tovo)->(error)] REPLACES mask (" + std::string(50, 'x') +
           ") is longer than 49 characters\n",
       {}},
      {{"sort"}, 2, "[(tovo)->(error)] wrong parameters in sort command\n", {}},
      {{"--hlep"},
       2,
       "[(tovo)->(error)] unknown option (--hlep); quvix --help lists the options\n",
       {}},
      {{"SORT", "size"},
       2,
       "[(tovo)->(error)] unknown sort type (size)\n",
       Join(kOnline, {"* --- ( Sort ) ---", "K tovo offline.", ""})},
      {{"send", "2:5020/2", "normal", "copy", "tic", "Maybe"},
       0,
       "",
       Join(kOnline, {"* --- ( Send ) ---", "* --- ( Shutdown ) ---", "K tovo offline.", ""})},
  };
  for (const Case& c : cases) {
    Station st;
    st.WriteBasicConfig();
    auto r = st.Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    if (c.log.empty()) {
      EXPECT_EQ(r.out, "") << c.args[0];
      EXPECT_FALSE(st.Exists("quvix.log")) << c.args[0];
    } else {
      EXPECT_EQ(LogMessages(st), c.log) << c.args[0];
    }
  }
}

TEST(Startup, FindsItsConfigurationFromAnyDirectory) {
  Station st;
  st.WriteBasicConfig("LOGCHARS \"*!\"\nWORKFLAG \"work.flg\"\n");
  st.Write("work.flg", "");
  // Through a relative argv[0] from inside the station, and from / through the full path.
  auto r = st.RunAs("./quvix", {"SORT", "bogus"}, st.dir());
  EXPECT_NE(r.err.find("another copy already running"), std::string::npos) << r.err;
  ASSERT_EQ(::unlink(st.Path("work.flg").c_str()), 0);
  r = st.Run({"SORT", "bogus"}, "/");
  EXPECT_NE(r.err.find("unknown sort type (bogus)"), std::string::npos);
  // Default marks: no 'K' lines; two runs are separated by one empty line.
  r = st.Run({"SORT", "bogus"}, "/tmp");
  std::vector<std::string> run = {"* - Quvix 1.04.1052.a -", "* --- ( Sort ) ---", ""};
  EXPECT_EQ(LogMessages(st), Join(run, run));
  EXPECT_FALSE(st.Exists("work.flg"));  // shutdown deletes the flag
}

// Runs a command line through the shell from / with QUVIX_HOME set, as cron runs an installed
// quvix; returns standard output and standard error together.
std::string RunWithHome(const std::string& home, const std::string& command_line) {
  std::string command = "cd / && QUVIX_HOME='" + home + "' " + command_line + " 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(Startup, QuvixHomeNamesTheStation) {
  // The binary itself, started from its build directory, works on the station that
  // QUVIX_HOME names; that station holds no link to the program, so HOMEDIR shows it is the
  // station by holding QUVIX.CTL.
  Station home;
  home.WriteBasicConfig("LOGCHARS \"*!\"\n");
  ASSERT_EQ(::unlink(home.Path("quvix").c_str()), 0);
  std::string out = RunWithHome(home.dir(), QUVIX_BINARY " SORT bogus");
  EXPECT_NE(out.find("[(tovo)->(error)] unknown sort type (bogus)\n"), std::string::npos) << out;
  std::vector<std::string> run = {"* - Quvix 1.04.1052.a -", "* --- ( Sort ) ---", ""};
  EXPECT_EQ(LogMessages(home), run);

  // The variable wins over the directory of a link in another station.
  Station linked;
  linked.WriteBasicConfig("LOGCHARS \"*!\"\n");
  out = RunWithHome(home.dir(), linked.dir() + "quvix SORT bogus");
  EXPECT_NE(out.find("unknown sort type (bogus)"), std::string::npos) << out;
  EXPECT_EQ(LogMessages(home), Join(run, run));
  EXPECT_FALSE(linked.Exists("quvix.log"));

  // A HOMEDIR that holds neither the program nor the station's QUVIX.CTL is still refused.
  Station elsewhere;
  elsewhere.WriteBasicConfig("HOMEDIR \"/\"\n");
  out = RunWithHome(elsewhere.dir(), QUVIX_BINARY " SORT bogus");
  EXPECT_NE(out.find(" --- file (QUVIX.EXE) not found in (HOMEDIRECTORY)\n"), std::string::npos)
      << out;
}

TEST(Startup, QuvixHomeThatNamesNoDirectoryIsFatal) {
  Station st;
  st.WriteBasicConfig();
  st.Write("plain.txt", "");
  for (const std::string& home : {st.Path("missing"), st.Path("plain.txt")}) {
    std::string out = RunWithHome(home, st.dir() + "quvix TOSS");
    EXPECT_NE(out.find("[(QUVIX_HOME)->(tovo)->(error)]\n --- QUVIX_HOME (" + home +
                       ") is not a directory\n"),
              std::string::npos)
        << out;
    // Nothing ran: no banner, no log, no error.log in the station beside the link or in /.
    EXPECT_EQ(out.find("compiled on"), std::string::npos);
    EXPECT_FALSE(st.Exists("quvix.log"));
    EXPECT_FALSE(st.Exists("error.log"));
    EXPECT_NE(::access("/error.log", F_OK), 0);
  }
}

}  // namespace
}  // namespace quvix

namespace quvix {
namespace {

TEST(Startup, ALogThatCannotBeOpenedIsReported) {
  testing::Station st;
  st.WriteBasicConfig("LOGFILE \"" + st.Path("no/such/dir/quvix.log") + "\"\n");
  auto r = st.Run({"SORT", "NAME"});
  EXPECT_NE(r.err.find("[(tovo)->(error)] couldn't open log file (" +
                       st.Path("no/such/dir/quvix.log") + "): "),
            std::string::npos)
      << r.err;
  EXPECT_NE(st.ErrorLog().find("ERROR: couldn't open log file ("), std::string::npos);
  // The command still runs, and its exit code tells that its log is missing.
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
  EXPECT_EQ(r.exit_code, 1);
}

// A log on a full file system: the first failed write is told once on standard error with its
// reason, the run goes on, and the exit code says it did not finish.
TEST(Startup, ALogThatCannotBeWrittenIsReportedOnceAndFailsTheRun) {
  testing::Station st;
  st.WriteBasicConfig("LOGFILE \"/dev/full\"\nLOGCHARS \"all\"\n");
  st.Write("areas.ctl", "FileArea \"B\"\n{\n  Path \"" + st.Path("b") +
                            "\"\n  Group \"G\"\n  Link 2:5020/10\n}\nFileArea \"A\"\n{\n  Path \"" +
                            st.Path("a") + "\"\n  Group \"G\"\n  Link 2:5020/10\n}\n");
  auto r = st.Run({"SORT", "NAME"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const std::string told = "couldn't write log file: write (/dev/full): No space left on device";
  const size_t at = r.err.find(told);
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("couldn't write log file", at + 1), std::string::npos) << r.err;
  const std::string areas = st.Read("areas.ctl");
  EXPECT_LT(areas.find("\"A\""), areas.find("\"B\"")) << areas;  // the command ran
}

}  // namespace
}  // namespace quvix
