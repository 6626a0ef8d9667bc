// The request scan as a sysop sees it: request messages laid into NETMAILIN byte for byte, the
// real program run with MGR, and the answers, the rewritten area and link files, the log and
// what became of each request checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/manager_fixture.h"

namespace quvix::testing {
namespace {

constexpr char kHeader[] = "\r\nanswer for your request:\r\n~~~~~~ ~~~ ~~~~ ~~~~~~~~\r\n\r\n";

// The area file after a run as its blocks would be written, for byte-exact comparisons.
std::string AreaBlock(const std::string& tag, const std::string& path, const std::string& group,
                      const std::vector<std::string>& extra,
                      const std::string& desc = "no description for this area") {
  std::string b = "FileArea \"" + tag + "\"\r\n {\r\n  AKA 2:5020/1\r\n  Description \"" + desc +
                  "\"\r\n  Path \"" + path + "\"\r\n  Group \"" + group + "\"\r\n";
  for (const std::string& e : extra) b += "  " + e + "\r\n";
  return b + " }\r\n\r\n";
}

TEST(AreaFixTest, RequestLinesAnswerAndRewrittenFiles) {
  ManagerStation s;
  s.Configure("CREATEFLAGAFTERFIX \"fixed.flg\"\n");
  RequestSpec r;
  r.subject = "SECRET";  // the password in other letter case is accepted
  r.lines = {"+news and further words",
             "\t +SOFT",
             "+BETA",
             "+beta",
             "+NOPE",
             "+BAD/TAG",
             "-FILES.SOFT",
             "-NEWS",
             "+NEWS",
             "--- tear line",
             "-- not a request",
             "some text +NEWS",
             "\x01"
             "FLAGS DIR"};
  s.Put("1.msg", r);
  s.Mgr();

  std::vector<Answer> answers = s.Answers();
  ASSERT_EQ(answers.size(), 1u) << s.Log();
  const Answer& a = answers[0];
  EXPECT_EQ(a.from, "Quvix Tic");
  EXPECT_EQ(a.to, "Sysop Two");
  EXPECT_EQ(a.subject, "status changes");
  EXPECT_EQ(a.attributes, 0x0181);
  // From the address the request was sent to, to its sender.
  EXPECT_EQ(a.orig_node, 1);
  EXPECT_EQ(a.dest_node, 2);
  EXPECT_EQ(AnswerBody(a), std::string(kHeader) +
                               " connecting to area (NEWS)\r\n"
                               " connect complete. (NEWS)\r\n"
                               " connecting to area (SOFT)\r\n"
                               " not enough security\r\n"
                               " connecting to area (BETA)\r\n"
                               " connect complete. (BETA)\r\n"
                               " connecting to area (BETA)\r\n"
                               " you already connected to this area (BETA)\r\n"
                               " connecting to area (NOPE)\r\n"
                               " filearea (NOPE) not exist\r\n"
                               " connecting to area (BAD/TAG)\r\n"
                               " filearea (BAD/TAG) not exist\r\n"
                               " disconnecting from area (FILES.SOFT)\r\n"
                               " disconnecting from area (NEWS)\r\n"
                               " connecting to area (NEWS)\r\n"
                               " connect complete. (NEWS)\r\n");
  EXPECT_NE(a.text.find("\r--- Quvix Tic 1.04.1052.a (kernel-w32/tovo)\r * Origin: Test origin "
                        "(2:5020/1)"),
            std::string::npos);

  const std::string st = s.st.dir();
  EXPECT_EQ(
      s.st.Read("areas.ctl"),
      "// Quvix Tic\r\n// ~~~~~~~~ ~~~ ~~~ ~~~~~~~ ~~ ~~~~~ ~~~~~ ~~~~~~~~~~~~~~~~~~~\r\n\r\n" +
          AreaBlock("NEWS", st + "area/news/", "A", {"Link 2:5020/3", "Link 2:5020/2"}, "News") +
          AreaBlock("SOFT", st + "area/soft/", "A", {"ReadSecurity 5", "Link 2:5020/3"}) +
          AreaBlock("BETA", st + "area/beta/", "B",
                    {"ReadOnly 2:5020/1.7", "Link 2:5020/3", "Link 2:5020/1.7", "Link 2:5020/2"}) +
          AreaBlock("FILES.SOFT", st + "area/files.soft/", "A", {"Link 2:5020/3"}));
  EXPECT_NE(s.st.Read("links.ctl")
                .find("Link 2:5020/2\r\n {\r\n  AKA 2:5020/1\r\n  Group \"A\"\r\n"
                      "  Group \"B\"\r\n  Password \"secret\"\r\n"
                      "  Status Active\r\n"),
            std::string::npos);
  EXPECT_TRUE(s.st.Exists("areas.bak"));
  // REQDIR NULL deletes the request; a relative flag is taken from NETMAILIN.
  EXPECT_EQ(s.st.List("netin"), std::vector<std::string>{"fixed.flg"});
  EXPECT_FALSE(s.st.Exists("quvix.bsy"));
  EXPECT_TRUE(s.Logged(" connect complete. (NEWS)"));
  EXPECT_TRUE(s.Logged(" not enough security for link (2:5020/2). (3) < (5)"));
  EXPECT_TRUE(s.Logged(" link (2:5020/2) already connect to area (BETA)"));

  // The rewritten files are read again by the next start: a second run with nothing to do
  // starts cleanly and leaves them as they are.
  const std::string areas = s.st.Read("areas.ctl");
  s.Mgr();
  EXPECT_TRUE(s.Logged(" no one of (*.MSG's) not found.")) << s.Log();
  EXPECT_EQ(s.st.Read("areas.ctl"), areas);
}

TEST(AreaFixTest, MessagesThatAreNoRequestStay) {
  struct Case {
    const char* what;
    RequestSpec spec;
    const char* log;
  };
  RequestSpec own;
  own.from = "QUVIX TIC";  // this system's own answer name in another case
  RequestSpec unknown;
  unknown.node = 99;
  RequestSpec other_robot;
  other_robot.to = "Areafix Robot";
  RequestSpec no_kludges;  // zone 0: 0:5020/2 is no link
  no_kludges.kludges = false;
  const Case cases[] = {
      {"own answer", own, " huh :) this message from me"},
      {"unknown", unknown, " message from unknown address (2:5020/99)"},
      {"not for us", other_robot, " this message not for us (Areafix Robot)"},
      {"no kludges", no_kludges, " message from unknown address (0:5020/2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManagerStation s;
    s.Configure("CREATEFLAGAFTERFIX \"" + s.st.Path("fixed.flg") + "\"\n");
    RequestSpec r = c.spec;
    r.lines = {"+NEWS"};
    s.Put("1.msg", r);
    const std::string areas = s.st.Read("areas.ctl");
    s.Mgr();
    EXPECT_TRUE(s.Logged(c.log)) << s.Log();
    EXPECT_EQ(s.st.List("netin"), std::vector<std::string>{"1.msg"});
    EXPECT_TRUE(s.Answers().empty());
    EXPECT_EQ(s.st.Read("areas.ctl").find("Link 2:5020/2\r\n }\r\n\r\nFileArea \"SOFT\""),
              std::string::npos);
    // A scan that found messages rewrites the files, even with nothing changed.
    EXPECT_TRUE(s.Logged(" (WriteAreas)"));
    EXPECT_TRUE(s.st.Exists("fixed.flg"));
  }
}

TEST(AreaFixTest, WrongPasswordByEveryPolicy) {
  struct Case {
    const char* policy;
    const char* log;    // "" for none
    const char* where;  // where the request ends: station-relative dir, "" when deleted
    bool bad_dir = true;
  };
  const Case cases[] = {
      {"Delete", " msg (1.msg) unlinked", ""},
      {"Move", " msg (1.msg) moved to bad directory", "bad"},
      {"MoveTo \"{ST}badfix\"", " msg (1.msg) moved to ({ST}badfix/) directory", "badfix"},
      {"None", "", "netin"},
      // Without BADDIR the request stays, as a refused file stays in the inbound.
      {"Move", " (BADDIR) not defined, msg (1.msg) left in ({ST}netin/)", "netin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    ManagerStation s;
    auto fill = [&](std::string t) {
      for (size_t at; (at = t.find("{ST}")) != std::string::npos;) t.replace(at, 4, s.st.dir());
      return t;
    };
    s.Configure((c.bad_dir ? "BADDIR \"" + s.st.Path("bad") + "\"\n" : std::string()) +
                "BADFIXPASSWORD " + fill(c.policy) + "\n");
    RequestSpec r;
    r.subject = "guessed";
    r.lines = {"+NEWS"};
    s.Put("1.msg", r);
    s.Mgr();
    const std::string log = s.Log();
    EXPECT_NE(log.find(" password (***) is incorrect, must be (***)"), std::string::npos) << log;
    EXPECT_EQ(log.find("guessed"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    if (*c.log) {
      EXPECT_NE(log.find(fill(c.log)), std::string::npos) << log;
    }
    EXPECT_FALSE(s.st.Exists("netin/NULL"));
    if (*c.where) {
      EXPECT_TRUE(s.st.Exists(std::string(c.where) + "/1.msg"));
    }
    if (std::string(c.where) != "netin") {
      EXPECT_TRUE(s.st.List("netin").empty());
    }
    std::vector<Answer> answers = s.Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(AnswerBody(answers[0]), "Wrong password, 2:5020/2\r");
    EXPECT_EQ(s.st.Read("areas.ctl").find("Link 2:5020/2\r\n }\r\n\r\nFileArea \"SOFT\""),
              std::string::npos);
  }
}

// links.ctl holds every password: its rewrite and its backup allow others nothing under umask
// 022, and bits the sysop took away stay away. areas.ctl keeps its bits.
TEST(AreaFixTest, RewrittenLinkFileIsNotWorldReadable) {
  auto bits = [](const std::string& path) {
    struct stat s;
    return ::stat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 0;
  };
  const mode_t saved = ::umask(022);
  for (unsigned before : {0644u, 0600u}) {
    SCOPED_TRACE(before);
    ManagerStation s;
    s.Configure("BACKUPLINKS Yes\n");
    ASSERT_EQ(::chmod(s.st.Path("links.ctl").c_str(), before), 0);
    ASSERT_EQ(::chmod(s.st.Path("areas.ctl").c_str(), 0644), 0);
    RequestSpec r;
    r.lines = {"%PAUSE"};
    s.Put("1.msg", r);
    s.Mgr();
    ASSERT_NE(s.st.Read("links.ctl").find("Status Passive"), std::string::npos) << s.Log();
    EXPECT_EQ(bits(s.st.Path("links.ctl")), before & 0640);
    EXPECT_EQ(bits(s.st.Path("links.bak")), before & 0640);
    EXPECT_EQ(bits(s.st.Path("areas.ctl")), 0644u);
  }
  ::umask(saved);
}

// A tosser numbers messages from 1 again in an emptied NETMAILIN: REQDIR keeps every request
// of one name.
TEST(AreaFixTest, RequestDirKeepsRequestsOfOneName) {
  ManagerStation s;
  s.Configure("REQDIR \"" + s.st.Path("done") + "\"\n");
  RequestSpec r;
  r.lines = {"%QUERY"};
  s.Put("2.msg", r);
  s.Mgr();
  const std::string first = s.st.Read("done/2.msg");
  ASSERT_FALSE(first.empty()) << s.Log();
  r.lines = {"%HELP"};
  s.Put("2.msg", r);
  s.Mgr();
  EXPECT_EQ(s.st.Read("done/2.msg"), first);
  EXPECT_EQ(s.st.Read("done/2_1.msg"), RequestBytes(r));
  EXPECT_TRUE(
      s.Logged(" msg (2.msg) kept as (" + s.st.Path("done/2_1.msg") + "), the name was taken"));
  EXPECT_TRUE(s.st.List("netin").empty());
}

// A command whose template is not set is answered with a line saying so, never with an empty
// message, and the log names the setting.
TEST(AreaFixTest, CommandWithoutTemplateSaysItsTextIsNotAvailable) {
  ManagerStation s;
  s.Configure("HELPTEMPLATE \"NULL\"\nLISTTEMPLATE \"NULL\"\nQUERYTEMPLATE \"NULL\"\n");
  RequestSpec r;
  r.lines = {"%HELP", "%LIST", "%QUERY", "%PAUSE"};
  s.Put("1.msg", r);
  s.Mgr();
  std::vector<Answer> answers = s.Answers();
  ASSERT_EQ(answers.size(), 5u) << s.Log();
  const std::string missing = " the text of this answer is not available, please tell the sysop\r";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(AnswerBody(answers[i]), missing) << i;
  EXPECT_EQ(AnswerBody(answers[3]), "Paused, now Active\r");
  const std::string log = s.Log();
  for (const char* key : {"HELPTEMPLATE", "LISTTEMPLATE", "QUERYTEMPLATE"}) {
    const size_t at = log.find(std::string(" (") + key +
                               ") not defined, the answer says its text is not available");
    ASSERT_NE(at, std::string::npos) << key << "\n" << log;
    EXPECT_EQ(log[log.rfind('\n', at) + 1], '!') << key;
  }
}

TEST(AreaFixTest, CommandsAndStatusMarks) {
  ManagerStation s;
  s.Configure("TemplateChars \"PRSN\"\nREQDIR \"" + s.st.Path("done") + "\"\n");
  RequestSpec point;  // the passive point 2:5020/1.7, read-only in BETA
  point.from = "Point Seven";
  point.node = 1;
  point.point = 7;
  point.subject = "pt";
  point.lines = {" %list", "%QUERY", "%pause", "%resume", "%resume", "%unknown", "%help"};
  s.Put("5.msg", point);
  s.Mgr();
  std::vector<Answer> answers = s.Answers();
  ASSERT_EQ(answers.size(), 5u) << s.Log();
  // Passive: subscribed "P"; read-only and passive, or not subscribed, "N". LIST shows the
  // areas of the point's group A, QUERY the areas it is subscribed to.
  EXPECT_EQ(AnswerBody(answers[0]),
            "Areas for 2:5020/1.7:\rN NEWS News\rN SOFT no description for this area\r"
            "N FILES.SOFT no description for this area\rend of list\r");
  EXPECT_EQ(AnswerBody(answers[1]), "Linked areas:\rN BETA\rend of query\r");
  // The template is printed before the status changes.
  EXPECT_EQ(AnswerBody(answers[2]), "Resumed, now Passive\r");
  EXPECT_EQ(AnswerBody(answers[3]), "Help for 2:5020/1.7 (Active)\r+AREA to connect\r");
  EXPECT_EQ(answers[3].to, "Point Seven");
  EXPECT_EQ(AnswerBody(answers[4]), std::string(kHeader) +
                                        " processing (LIST) command\r\n"
                                        " processing (QUERY) command\r\n"
                                        " processing (PAUSE) command\r\n"
                                        " you are already in passive mode\r\n"
                                        " processing (RESUME) command\r\n"
                                        " processing (RESUME) command\r\n"
                                        " you are already in active mode\r\n"
                                        " processing (UNKNOWN) command\r\n"
                                        " processing (HELP) command\r\n");
  // The answer goes to the point: TOPT names it.
  EXPECT_NE(answers[4].text.find("\x01TOPT 7\r"), std::string::npos);
  EXPECT_TRUE(s.st.Exists("done/5.msg"));
  EXPECT_TRUE(s.st.List("netin").empty());
  EXPECT_NE(s.st.Read("links.ctl")
                .find("Link 2:5020/1.7\r\n {\r\n  AKA 2:5020/1\r\n"
                      "  Group \"A\"\r\n  Password \"pt\"\r\n"
                      "  Status Active\r\n"),
            std::string::npos);
}

// Damaged and hostile message files are skipped or read within bounds; the good requests
// among them are carried out.
TEST(AreaFixTest, DamagedMessagesAreReadSafely) {
  ManagerStation s;
  s.Configure();
  RequestSpec good;
  good.lines = {"+NEWS"};
  std::string no_zero = RequestBytes(good);
  no_zero.pop_back();  // a body without its zero byte
  s.st.Write("netin/a-nozero.msg", no_zero);
  RequestSpec kludge;
  kludge.lines = {"\x01" + std::string(5000, 'K') + " value", "+BETA",
                  "+SOFT" + std::string(400, 'X')};
  s.Put("b-kludge.msg", kludge);
  s.st.Write("netin/c-empty.msg", "");
  s.st.Write("netin/d-short.msg", RequestBytes(good).substr(0, 100));
  s.st.MakeDir("netin/e-dir.msg");
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 131 + 7) % 256);
  s.st.Write("netin/f-noise.msg", noise);
  RequestSpec big = good;
  big.lines.assign(70000, "+FILES.SOFT and some words");  // over a megabyte
  s.Put("g-big.msg", big);

  RunResult r = s.Mgr();
  EXPECT_EQ(r.exit_code, 0);
  const std::string log = s.Log();
  EXPECT_NE(log.find("--- ( Shutdown ) ---"), std::string::npos) << log;
  EXPECT_NE(log.find(" (e-dir.msg) is no message file, skipped"), std::string::npos) << log;
  EXPECT_NE(log.find(" msg (g-big.msg) has "), std::string::npos);
  EXPECT_NE(log.find(" message from unknown address (0:0/0)"), std::string::npos);
  // The request without its zero byte and the one with the long kludge were carried out; the
  // line of more than 255 characters was cut there and names no area.
  const std::string areas = s.st.Read("areas.ctl");
  EXPECT_NE(areas.find("  Link 2:5020/3\r\n  Link 2:5020/2\r\n }\r\n\r\nFileArea \"SOFT\""),
            std::string::npos)
      << areas;
  EXPECT_NE(log.find(" connect complete. (BETA)"), std::string::npos);
  EXPECT_NE(log.find(" connecting to area (SOFT" + std::string(250, 'X') + ")\n"),
            std::string::npos);
  std::vector<std::string> left = s.st.List("netin");
  EXPECT_EQ(left, (std::vector<std::string>{"c-empty.msg", "d-short.msg", "e-dir.msg",
                                            "f-noise.msg", "g-big.msg"}));
}

TEST(AreaFixTest, RoomsOfAnswersAndSubscriberLists) {
  std::string areas = std::string(kManagerAreas) +
                      "FileArea \"FULL\"\n{\n  Path \"{ST}area/full\"\n"
                      "  Group \"A\"\n";
  for (int i = 0; i < 50; ++i) areas += "  Link 2:5021/" + std::to_string(i) + "\n";
  areas += "}\n";
  ManagerStation s;
  s.Configure("", kManagerLinks, areas);
  RequestSpec r;
  r.node = 3;
  r.subject = "other";
  r.lines = {"+FULL", "-NEWS"};
  for (int i = 0; i < 200; ++i) r.lines.push_back("+NOPE" + std::to_string(i));
  s.Put("1.msg", r);
  s.Mgr();
  std::vector<Answer> answers = s.Answers();
  ASSERT_EQ(answers.size(), 1u) << s.Log();
  const std::string body = AnswerBody(answers[0]);
  EXPECT_EQ(body.find(std::string(kHeader) +
                      " connecting to area (FULL)\r\n area (FULL) is full\r\n"
                      " disconnecting from area (NEWS)\r\n"
                      " you are the last link of area (NEWS), not disconnected\r\n"),
            0u)
      << body;
  // 300 lines (the header is the first), then the line that says the answer was cut.
  size_t lines = 0;
  for (size_t at = body.find("\r\n"); at != std::string::npos; at = body.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 300u + 4u);  // the header holds four line ends
  EXPECT_NE(body.find(" answer cut here: more than 300 lines\r\n"), std::string::npos);
  EXPECT_EQ(body.find("(NOPE199)"), std::string::npos);
  EXPECT_TRUE(s.Logged(" answer has more than 300 lines, the rest is left out"));
  EXPECT_TRUE(s.Logged(" area (FULL) is full, link (2:5020/3) not connected"));
  // The full list stays at 50 and NEWS keeps its only link, so the next start reads both.
  const std::string written = s.st.Read("areas.ctl");
  EXPECT_EQ(written.find("Link 2:5020/3\r\n }\r\n\r\n", written.find("\"FULL\"")),
            std::string::npos);
  EXPECT_NE(written.find("Group \"A\"\r\n  Link 2:5020/3\r\n }"), std::string::npos);
  s.Mgr();
  EXPECT_TRUE(s.Logged(" no one of (*.MSG's) not found.")) << s.Log();
}

}  // namespace
}  // namespace quvix::testing
