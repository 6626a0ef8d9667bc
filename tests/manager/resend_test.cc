// %RESEND and %RESCAN: files of an area sent once more to the requesting link, each with a fresh
// TIC through its own outbound. The answers byte for byte, the flow file of a BSO link and the
// box of a box link, and a table of requests that must send nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quvix/config/rewrite.h"
#include "quvix/manager/area_fix.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/manager_fixture.h"
#include "tests/support/test_context.h"

namespace quvix::testing {
namespace {

constexpr char kFlow[] = "out/139c0002.flo";  // 2:5020/2, BSO Normal
constexpr char kBox[] = "boxes/024SS003.00";  // 2:5020/3, box Direct
constexpr std::time_t kDay = 1798156800;      // Fri 25 Dec 2026 00:00:00 UTC

// FILES.SOFT (2:5020/3 and 2:5020/2), with a description file; SOFT above 2:5020/2's security;
// NEWS without 2:5020/2; PASS passthrough.
std::string Areas() {
  return "FileArea \"FILES.SOFT\"\n{\n  Path \"{ST}area/soft\"\n  Group \"A\"\n"
         "  Description \"Software\"\n  Link 2:5020/3\n  Link 2:5020/2\n}\n"
         "FileArea \"SOFT\"\n{\n  Path \"{ST}area/high\"\n  Group \"A\"\n  ReadSecurity 5\n"
         "  Link 2:5020/3\n  Link 2:5020/2\n}\n"
         "FileArea \"NEWS\"\n{\n  Path \"{ST}area/news\"\n  Group \"A\"\n  Link 2:5020/3\n}\n"
         "FileArea \"PASS\"\n{\n  Path \"NULL\"\n  Group \"A\"\n  Link 2:5020/3\n"
         "  Link 2:5020/2\n}\n";
}

// The files of FILES.SOFT, a day apart (c.zip and d.zip of one time), and the description file.
void LayOutFiles(ManagerStation& s, const std::string& extra = "") {
  s.Configure("UTC 0\nDESCFILE \"files.bbs\"\nPASSTHROUGHOUTBOUNDDIR \"" + s.st.Path("pass") +
                  "\"\n" + extra,
              kManagerLinks, Areas());
  const struct {
    const char* name;
    const char* text;
    int day;
  } files[] = {{"e.zip", "e", 0},   {"a.zip", "aaaa", 1}, {"b.zip", "bb", 2},
               {"c.zip", "ccc", 3}, {"d.zip", "d", 3},    {"files.bbs", "", 9}};
  for (const auto& f : files) {
    s.st.Write(std::string("area/soft/") + f.name, f.text);
    s.st.SetMtime(std::string("area/soft/") + f.name, kDay + f.day * 86400);
  }
  s.st.Write("area/soft/files.bbs",
             "a.zip        [00] The a tool\r\n                    second line\r\n"
             "c.zip        [03] The c tool\r\n");
  s.st.Write("area/soft/.hidden", "h");
  s.st.MakeDir("area/soft/sub.zip");
  s.st.Write("secret.txt", "outside");
  s.st.Write("area/high/h.zip", "high");
  s.st.Write("area/news/n.zip", "news");
  EXPECT_EQ(symlink(s.st.Path("secret.txt").c_str(), s.st.Path("area/soft/link.zip").c_str()), 0);
  s.st.SetMtime("area/soft/.hidden", kDay + 20 * 86400);
}

// The TIC's text with the Path line's time and date replaced by "T D".
std::string WithoutTime(std::string text) {
  const size_t at = text.find("\r\nPath 2:5020/1 ");
  if (at == std::string::npos) return text;
  const size_t from = at + 16;
  return text.replace(from, text.find(" UTC", from) - from, "T D");
}

std::vector<std::string> Bodies(const ManagerStation& s) {
  std::vector<std::string> out;
  for (const Answer& a : s.Answers()) out.push_back(AnswerBody(a));
  return out;
}

TEST(ResendTest, ResendAndRescanQueueFilesForABsoLink) {
  ManagerStation s;
  LayOutFiles(s);
  RequestSpec r;  // 2:5020/2, BSO
  r.lines = {"%resend A.ZIP files.soft", "%RESCAN FILES.SOFT 3"};
  s.Put("1.msg", r);
  const RunResult run = s.Mgr();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> bodies = Bodies(s);
  ASSERT_EQ(bodies.size(), 3u) << s.Log();
  EXPECT_EQ(bodies[0],
            "Files of area FILES.SOFT queued for 2:5020/2:\r"
            " a.zip, 4 bytes\r"
            "1 file, 4 bytes\r");
  // Newest first, c.zip before d.zip of the same time; a.zip is queued already.
  EXPECT_EQ(bodies[1],
            "Files of area FILES.SOFT queued for 2:5020/2:\r"
            " c.zip, 3 bytes\r"
            " d.zip, 1 byte\r"
            " b.zip, 2 bytes\r"
            "3 files, 6 bytes\r");
  EXPECT_EQ(bodies[2],
            "\r\nanswer for your request:\r\n~~~~~~ ~~~ ~~~~ ~~~~~~~~\r\n\r\n"
            " processing (RESEND A.ZIP FILES.SOFT) command\r\n"
            " processing (RESCAN FILES.SOFT 3) command\r\n");

  // The flow file names each file where it lies, followed by its TIC.
  const std::string flow = s.st.Read(kFlow);
  std::vector<std::string> tics;
  size_t at = 0;
  for (const char* name : {"a.zip", "c.zip", "d.zip", "b.zip"}) {
    const std::string line = s.st.Path(std::string("area/soft/") + name) + "\r\n^";
    ASSERT_EQ(flow.compare(at, line.size(), line), 0) << flow;
    at += line.size();
    const size_t end = flow.find("\r\n", at);
    tics.push_back(flow.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(at, flow.size()) << flow;
  EXPECT_EQ(WithoutTime(s.st.Read(tics[0].substr(s.st.dir().size()))),
            Crlf({"Created by Quvix Tic 1.04.1052.a (kernel-w32/tovo)", "From 2:5020/1",
                  "Origin 2:5020/1", "To 2:5020/2", "Area FILES.SOFT", "File a.zip", "Pw secret",
                  "Size 4", "Crc AD98E545", "AreaDesc Software", "Desc The a tool",
                  "Path 2:5020/1 T D UTC+0000", "Seenby 2:5020/1", "Seenby 2:5020/2"}));
  EXPECT_NE(s.st.Read(tics[2].substr(s.st.dir().size())).find("\r\nDesc \r\n"),
            std::string::npos);  // d.zip has no description
  for (const char* line : {" file (a.zip) of area (FILES.SOFT) resent to link (2:5020/2)",
                           " file (b.zip) of area (FILES.SOFT) resent to link (2:5020/2)",
                           " 3 files of area (FILES.SOFT) queued for link (2:5020/2)"}) {
    EXPECT_TRUE(s.Logged(line)) << line << "\n" << s.Log();
  }
  EXPECT_FALSE(s.st.Exists("quvix.que"));           // every delivery made
  EXPECT_EQ(s.st.Read("area/soft/a.zip"), "aaaa");  // stays where it lies
}

// A box link gets a copy of the file and its TIC in its box; HAND answers the link itself.
TEST(ResendTest, HandResendsToABoxLink) {
  ManagerStation s;
  LayOutFiles(s);
  const RunResult run = s.st.Run({"HAND", "2:5020/3", "%RESEND C.ZIP FILES.SOFT"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<Answer> answers = s.Answers();
  ASSERT_EQ(answers.size(), 1u) << s.Log();
  EXPECT_EQ(answers[0].dest_node, 3);
  EXPECT_EQ(AnswerBody(answers[0]),
            "Files of area FILES.SOFT queued for 2:5020/3:\r c.zip, 3 bytes\r1 file, 3 bytes\r");
  std::vector<std::string> box = s.st.List(kBox);
  ASSERT_EQ(box.size(), 2u) << s.Log();
  EXPECT_EQ(box[1], "c.zip");
  EXPECT_EQ(s.st.Read(std::string(kBox) + "/c.zip"), "ccc");
  const std::string tic = s.st.Read(std::string(kBox) + "/" + box[0]);
  EXPECT_NE(tic.find("\r\nTo 2:5020/3\r\nArea FILES.SOFT\r\nFile c.zip\r\nPw other\r\n"),
            std::string::npos)
      << tic;
  EXPECT_NE(tic.find("\r\nDesc The c tool\r\n"), std::string::npos) << tic;
}

// Requests that must send nothing, each answered with the reason, byte for byte.
TEST(ResendTest, HostileRequestsSendNothing) {
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"%RESEND ../../secret.txt FILES.SOFT",
       " file (../../SECRET.TXT) not found in area (FILES.SOFT)\r"},
      {"%RESEND ../news/n.zip FILES.SOFT",
       " file (../NEWS/N.ZIP) not found in area (FILES.SOFT)\r"},
      {"%RESEND /etc/passwd FILES.SOFT", " file (/ETC/PASSWD) not found in area (FILES.SOFT)\r"},
      {"%RESEND .. FILES.SOFT", " file (..) not found in area (FILES.SOFT)\r"},
      {"%RESEND * FILES.SOFT", " file (*) not found in area (FILES.SOFT)\r"},
      {"%RESEND ?.ZIP FILES.SOFT", " file (?.ZIP) not found in area (FILES.SOFT)\r"},
      {"%RESEND .HIDDEN FILES.SOFT", " file (.HIDDEN) not found in area (FILES.SOFT)\r"},
      {"%RESEND FILES.BBS FILES.SOFT", " file (FILES.BBS) not found in area (FILES.SOFT)\r"},
      {"%RESEND LINK.ZIP FILES.SOFT", " file (LINK.ZIP) not found in area (FILES.SOFT)\r"},
      {"%RESEND SUB.ZIP FILES.SOFT", " file (SUB.ZIP) not found in area (FILES.SOFT)\r"},
      {"%RESEND N.ZIP FILES.SOFT", " file (N.ZIP) not found in area (FILES.SOFT)\r"},
      {"%RESEND N.ZIP NEWS", " you are not connected to this area (NEWS)\r"},
      {"%RESCAN NEWS", " you are not connected to this area (NEWS)\r"},
      {"%RESEND H.ZIP SOFT", " not enough security for area (SOFT)\r"},
      {"%RESCAN SOFT 1", " not enough security for area (SOFT)\r"},
      {"%RESCAN PASS", " area (PASS) is passthrough: it keeps no files\r"},
      {"%RESCAN ../AREA", " filearea (../AREA) not exist\r"},
      {"%RESCAN FILES.SOFT 0", " bad count (0): a number of files from 1 up is wanted\r"},
      {"%RESCAN FILES.SOFT -1", " bad count (-1): a number of files from 1 up is wanted\r"},
      {"%RESCAN FILES.SOFT ABC", " bad count (ABC): a number of files from 1 up is wanted\r"},
      {"%RESEND A.ZIP", " usage: %RESEND <file> <area>\r"},
      {"%RESCAN", " usage: %RESCAN <area> [<count>]\r"},
  };
  ManagerStation s;
  LayOutFiles(s);
  RequestSpec r;
  for (const Case& c : cases) r.lines.push_back(c.line);
  s.Put("1.msg", r);
  s.Mgr();
  const std::vector<std::string> bodies = Bodies(s);
  ASSERT_EQ(bodies.size(), std::size(cases) + 1) << s.Log();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(bodies[i], cases[i].answer) << cases[i].line;
  EXPECT_TRUE(s.st.List("out").empty()) << s.Log();
}

// RESCANLIMIT caps the files of one request, over all its lines; a rescan without a count asks
// for ten. Only the area's own regular files count: the hidden file, the description file, the
// directory and the link are never among them.
TEST(ResendTest, RescanLimitCapsOneRequest) {
  ManagerStation s;
  LayOutFiles(s, "RESCANLIMIT 3\n");
  RequestSpec r;
  r.lines = {"%RESEND E.ZIP FILES.SOFT", "%RESCAN FILES.SOFT", "%RESEND B.ZIP FILES.SOFT"};
  s.Put("1.msg", r);
  RequestSpec other;  // another request has its own limit
  other.node = 3;
  other.subject = "other";
  other.lines = {"%RESCAN FILES.SOFT 999999999999"};
  s.Put("2.msg", other);
  s.Mgr();
  const std::vector<std::string> bodies = Bodies(s);
  ASSERT_EQ(bodies.size(), 6u) << s.Log();
  EXPECT_EQ(bodies[0],
            "Files of area FILES.SOFT queued for 2:5020/2:\r e.zip, 1 byte\r"
            "1 file, 1 byte\r");
  EXPECT_EQ(bodies[1],
            "Files of area FILES.SOFT queued for 2:5020/2:\r c.zip, 3 bytes\r d.zip, 1 byte\r"
            "10 files asked, 2 sent: at most 3 files are resent on one request\r"
            "2 files, 4 bytes\r");
  EXPECT_EQ(bodies[2], " at most 3 files are resent on one request\r");
  EXPECT_EQ(bodies[4],
            "Files of area FILES.SOFT queued for 2:5020/3:\r c.zip, 3 bytes\r d.zip, 1 byte\r"
            " b.zip, 2 bytes\r"
            "999999999999 files asked, 3 sent: at most 3 files are resent on one request\r"
            "3 files, 6 bytes\r");
  std::vector<std::string> box = s.st.List(kBox);
  EXPECT_EQ(box.size(), 6u);  // three files and their TICs
}

// With any one change of the disk failing, a file goes out only once the tables of its run are
// saved: here the subscription the same request made.
TEST(ResendTest, NothingIsSentBeforeTheTablesAreSaved) {
  int completed_at = 0;
  int sent_runs = 0;
  for (int n = 1; n < 80 && !completed_at; ++n) {
    SCOPED_TRACE("failing change " + std::to_string(n));
    FaultyDisk disk(PosixDisk());
    TestContext t(disk);
    MainSettings& m = t.config.main;
    m.HOMEDIR = t.dir;
    m.INBOUNDDIR = t.dir + "in/";
    m.NETMAILIN = t.dir + "netin/";
    m.NETMAILOUT = t.dir + "netout/";
    m.BINKOUTBOUNDDIR = t.dir + "out/";
    m.ROBOTNAME = {"FileFix"};
    m.ADDRESS = "2:5020/1";
    t.ctx.program_dir = t.dir;
    LinkRecord link;
    link.Link = "2:5020/2";
    link.Aka = "2:5020/1";
    link.Group = {"A"};
    link.Password = "secret";
    link.OutboundMode = OutboundModeType::kBso;
    link.BSOFlavour = BsoFlavourType::kNormal;
    t.config.links = {link};
    AreaRecord soft;
    soft.Tag = "SOFT";
    soft.Aka = "2:5020/1";
    soft.Group = "A";
    soft.Path = t.dir + "area/soft/";
    soft.Link = {"2:5020/2"};
    AreaRecord news = soft;
    news.Tag = "NEWS";
    news.Path = t.dir + "area/news/";
    news.Link = {"2:5020/3"};
    t.config.areas = {soft, news};  // NEWS last: its Link lines end the file
    t.Write("areas.ctl", FormatAreas(t.config));
    t.Write("links.ctl", FormatLinks(t.config));
    t.Write("area/soft/a.zip", "aaaa");
    t.Write("netout/.keep", "");
    t.Write("out/.keep", "");  // a directory that cannot be made is fatal, a run of its own
    RequestSpec r;
    r.lines = {"+NEWS", "%RESEND A.ZIP SOFT"};
    t.Write("netin/1.msg", RequestBytes(r));
    disk.FailAt(n);
    AreaFix(t.ctx);
    if (disk.changes() < n) completed_at = n;

    const std::string areas = t.Read("areas.ctl");
    const bool saved =
        areas.find("  Link 2:5020/2\r\n", areas.find("FileArea \"NEWS\"")) != std::string::npos;
    const bool sent = t.Read("out/139c0002.flo").find("a.zip") != std::string::npos;
    if (sent) {
      ++sent_runs;
      EXPECT_TRUE(saved) << "a file sent for an unsaved run\n" << t.LogText();
    }
  }
  EXPECT_GT(completed_at, 4);
  EXPECT_GT(sent_runs, 0);
}

}  // namespace
}  // namespace quvix::testing
