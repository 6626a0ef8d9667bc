// What a run tells the scheduler or the mailer's hook that started it: the exit code, which
// stream a message goes to, and what the log and error.log hold afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/toss_fixture.h"

namespace quvix {
namespace {

using testing::RunResult;
using testing::Station;
using testing::TicSpec;
using testing::TossStation;

using testing::BootIdOfHost;
using testing::GonePid;

// text with every "@/" replaced by the station directory.
std::string InStation(const Station& st, std::string text) {
  for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at)) {
    text.replace(at, 2, st.dir());
  }
  return text;
}

// True when the log holds a line of this mark and message.
bool LogHas(const Station& st, char mark, const std::string& message) {
  const std::string log = st.Read("quvix.log");
  const std::regex head(std::string("^\\") + mark +
                        R"( \d{1,2} [A-Z][a-z]{2} \d\d:\d\d:\d\d QUVX )");
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(pos, end - pos);
    std::smatch m;
    if (std::regex_search(line, m, head) && line.substr(m.length(0)) == message) return true;
    pos = end + 1;
  }
  return false;
}

TEST(ExitCode, EachSituationHasItsCodeStreamAndTrace) {
  const int me = static_cast<int>(getpid());
  const int gone = GonePid();
  const std::string boot = BootIdOfHost();
  struct Row {
    const char* situation;
    std::string extra;  // further QUVIX.CTL lines
    std::function<void(const Station&)> setup;
    std::vector<std::string> args;
    int code;
    std::string out;        // a part of standard output ("" for none in particular)
    std::string err;        // all of standard error
    std::string log;        // one line of the log, its mark first; "" for no log at all
    std::string error_log;  // all of error.log, without the time stamps; "" for none
    bool flag_stays = false;
  } rows[] = {
      {"ran", "", nullptr, {"SORT", "NAME"}, 0, "compiled on", "", "* --- ( Shutdown ) ---", ""},
      {"nothing to do",
       "",
       nullptr,
       {"TOSS"},
       0,
       "",
       "",
       "*  no one of (*.TIC's) not found in (@/in/)",
       ""},
      {"fatal configuration",
       "FOO 1\n",
       nullptr,
       {"TOSS"},
       1,
       "",
       "[(QUVIX.CTL)->(tovo)->(error)]\nline: 7\n --- unknown keyword (FOO 1)\n",
       "",
       "ERROR: unknown keyword (FOO 1)\n"},
      {"fatal argument",
       "",
       [](const Station& st) { st.Write("files/a.txt", "a"); },
       {"HATCH", "NOSUCH", "@/files/a.txt", "x"},
       1,
       "",
       "[(HATCH)->(tovo)->(error)]\n --- filearea (NOSUCH) not found\n",
       "! fatal error (HATCH): filearea (NOSUCH) not found",
       "ERROR: filearea (NOSUCH) not found\n"},
      {"usage",
       "",
       nullptr,
       {"TOSSS"},
       2,
       "",
       "[(tovo)->(error)] option (TOSSS) is not declared in ..\\..\\Sources\\quvix\n",
       "",
       ""},
      {"busy live",
       "",
       [&](const Station& st) {
         st.Write("busy.flg", "quvix " + std::to_string(me) + " " + boot + "\n");
       },
       {"TOSS"},
       75,
       "[(tovo)->(error)] another copy already running: busy flag (@/busy.flg) of process " +
           std::to_string(me) + "\n",
       "",
       "",
       "",
       /*flag_stays=*/true},
      {"busy stale replaced",
       "",
       [&](const Station& st) {
         st.Write("busy.flg", "quvix " + std::to_string(gone) + " " + boot + "\n");
       },
       {"SORT", "NAME"},
       0,
       "",
       "",
       "!  busy flag (@/busy.flg) of process " + std::to_string(gone) +
           ", which no longer runs, replaced",
       ""},
      {"flag not creatable",
       "WORKFLAG \"nodir/busy.flg\"\n",
       nullptr,
       {"TOSS"},
       1,
       "",
       "[(WORKFLAG)->(tovo)->(error)]\n --- couldn't create busy flag (@/nodir/busy.flg): open "
       "(@/nodir/busy.flg): No such file or directory\n",
       "",
       "ERROR: couldn't create busy flag (@/nodir/busy.flg): open (@/nodir/busy.flg): No such "
       "file or directory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    Station st;
    st.WriteBasicConfig("WORKFLAG \"busy.flg\"\n" + row.extra);
    if (row.setup) row.setup(st);
    std::vector<std::string> args;
    for (const std::string& a : row.args) args.push_back(InStation(st, a));
    const RunResult r = st.Run(args);
    EXPECT_EQ(r.exit_code, row.code);
    EXPECT_NE(r.out.find(InStation(st, row.out)), std::string::npos) << r.out;
    if (row.out.find("(error)") == std::string::npos) {
      EXPECT_EQ(r.out.find("(error)"), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.err, InStation(st, row.err));
    if (row.log.empty()) {
      EXPECT_FALSE(st.Exists("quvix.log"));
    } else {
      EXPECT_TRUE(LogHas(st, row.log[0], InStation(st, row.log.substr(2)))) << st.Read("quvix.log");
    }
    if (row.error_log.empty()) {
      EXPECT_FALSE(st.Exists("error.log")) << st.Read("error.log");
    } else {
      EXPECT_EQ(st.ErrorLog(), InStation(st, row.error_log));
    }
    EXPECT_EQ(st.Exists("busy.flg"), row.flag_stays);
  }
}

// A mistyped area ends the hatch on a fatal error; the toss started next by cron works.
TEST(ExitCode, AFatalHatchDoesNotBlockTheNextToss) {
  TossStation s;
  s.Configure("WORKFLAG \"busy.flg\"\n");
  s.st.Write("files/util10.zip", "util");
  RunResult hatch = s.st.Run({"HATCH", "TEST.UTL", s.st.Path("files/util10.zip"), "x"});
  EXPECT_EQ(hatch.exit_code, 1);
  EXPECT_FALSE(s.st.Exists("busy.flg"));

  s.Put("a.tic", TicSpec());
  RunResult toss = s.Toss();
  EXPECT_EQ(toss.exit_code, 0);
  EXPECT_EQ(toss.err, "");
  EXPECT_EQ(s.st.Read("area/news/news.zip"), "news data");
  EXPECT_TRUE(s.Tics("in").empty());
}

// The options are answered before anything is looked for: no station is needed and nothing
// is written.
TEST(ExitCode, OptionsNeedNoStationAndWriteNothing) {
  Station st;  // holds only the link to the program
  const std::vector<std::string> before = st.List("");
  RunResult help = st.Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("--- syntax: Quvix", 0), 0u) << help.out;
  EXPECT_NE(help.out.find(" CHECK\n"), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(st.Run({"-h"}).out, help.out);
  for (const char* option : {"-V", "--version"}) {
    RunResult version = st.Run({option});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "Quvix Tic 1.04.1052.a (kernel-w32/tovo)\n");
    EXPECT_EQ(version.err, "");
  }
  RunResult unknown = st.Run({"-x"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.err, "[(tovo)->(error)] unknown option (-x); quvix --help lists the options\n");
  EXPECT_EQ(st.List(""), before);
}

// A program directory that holds no station (an installed /usr/bin/quvix started without
// QUVIX_HOME) says where it looked and what to set, and writes nothing there.
TEST(ExitCode, NoStationNamesTheDirectoryAndQuvixHome) {
  Station st;
  st.Write("COMPRESS.CFG", "");
  const std::vector<std::string> before = st.List("");
  RunResult r = st.Run({"TOSS"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "[(QUVIX_HOME)->(tovo)->(error)]\n --- no station in (" + st.dir() +
                       "): it holds no QUVIX.CTL; set QUVIX_HOME to the station directory\n");
  EXPECT_EQ(st.List(""), before);
}

}  // namespace
}  // namespace quvix
