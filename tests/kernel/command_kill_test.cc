// The commands that change files besides the toss, killed with SIGKILL at moments spread over
// a run: whatever the moment, a mail tosser never finds a part of a message, and the next run
// finishes the work: every request answered, every old TIC gone with its link set passive and
// warned, every file hatched (a killed AUTOHATCH repeats at most the file in hand).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/manager_fixture.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr int kKillPoints = 10;

struct Scenario {
  std::vector<std::string> args;
  // Lays out a fresh station.
  std::function<void(ManagerStation&)> lay_out;
  // Checked after the killed run and after the next one.
  std::function<void(const Station&, const std::string& when)> after_kill;
  std::function<void(const Station&, const std::string& when)> after_next;
};

// The messages of a directory: each must be whole, its last line the origin line.
std::vector<std::string> WholeMessages(const Station& st, const std::string& dir,
                                       const std::string& when) {
  std::vector<std::string> texts;
  for (const std::string& name : st.List(dir)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".msg") continue;
    const std::string text = st.Read(dir + "/" + name);
    const size_t origin = text.rfind(" * Origin: ");
    EXPECT_TRUE(text.size() > 190 && origin != std::string::npos &&
                text.find('\r', origin) == std::string::npos && text.back() == ')')
        << when << ": " << name << " is not whole";
    texts.push_back(text);
  }
  return texts;
}

// Runs the scenario undisturbed (the faster of two runs sets the kill points), then killed at
// kKillPoints moments spread over such a run, each on a fresh station followed by a run to the
// end.
void SweepKills(const Scenario& s) {
  std::chrono::microseconds full = std::chrono::microseconds::max();
  for (int i = 0; i < 2; ++i) {
    ManagerStation ms;
    s.lay_out(ms);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = ms.st.Run(s.args);
    full = std::min(full, std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    s.after_next(ms.st, "undisturbed run");
  }
  int killed = 0;
  for (int k = 0; k < kKillPoints && !::testing::Test::HasFailure(); ++k) {
    // Over the first 80%: later runs are faster than the timed ones, with the files in the
    // cache. A run that outlived its point (a busy machine wakes the killer late) is tried
    // again, earlier each time.
    auto delay = full * 4 * (2 * k + 1) / (10 * kKillPoints);
    for (int attempt = 0; attempt < 6; ++attempt, delay /= 2) {
      const std::string when = "killed after " + std::to_string(delay.count()) + " us of " +
                               std::to_string(full.count());
      ManagerStation ms;
      s.lay_out(ms);
      const pid_t pid = ms.st.Start(s.args);
      std::this_thread::sleep_for(delay);
      const bool was_killed = Station::Finish(pid, SIGKILL) == 128 + SIGKILL;
      s.after_kill(ms.st, when);
      const RunResult r = ms.st.Run(s.args);
      EXPECT_EQ(r.exit_code, 0) << when << ": " << r.err;
      s.after_next(ms.st, when);
      if (::testing::Test::HasFailure()) {
        const std::string log = ms.st.Read("quvix.log");
        std::printf("%s\n", log.substr(log.size() > 6000 ? log.size() - 6000 : 0).c_str());
        break;
      }
      if (was_killed) {
        ++killed;
        break;
      }
    }
  }
  // Most points fall inside the run; a slower machine only moves them earlier.
  EXPECT_GT(killed, kKillPoints / 2);
  ::testing::Test::RecordProperty("runs_killed", killed);
  ::testing::Test::RecordProperty("full_run_us", std::to_string(full.count()));
  std::printf("%d of %d runs killed; an undisturbed run takes %lld us\n", killed, kKillPoints,
              static_cast<long long>(full.count()));
}

// Requests from the link 2:5020/2: subscriptions and every command that is answered with a
// netmail of its own.
constexpr int kRequests = 20;
const std::vector<std::string> kRequestLines[] = {
    {"+NEWS", "%HELP"}, {"%LIST", "-SOFT"}, {"%QUERY", "+FILES.SOFT"}, {"+BETA", "%PAUSE"}};

void PutRequests(const ManagerStation& ms) {
  for (int i = 0; i < kRequests; ++i) {
    RequestSpec r;
    r.lines = kRequestLines[i % 4];
    ms.Put(std::to_string(i + 1) + ".msg", r);
  }
}

// After the next run: every request answered and gone, its changes saved.
void ExpectAllAnswered(const Station& st, const std::string& when) {
  const std::vector<std::string> texts = WholeMessages(st, "netout", when);
  size_t answers = 0;
  for (const std::string& t : texts)
    answers += t.find("answer for your request:") != std::string::npos;
  EXPECT_GE(answers, static_cast<size_t>(kRequests)) << when;
  EXPECT_EQ(st.List("netin"), std::vector<std::string>{}) << when;
  const std::string areas = st.Read("areas.ctl");
  const size_t news = areas.find("FileArea \"NEWS\"");
  EXPECT_NE(areas.find("  Link 2:5020/2\r\n", news), std::string::npos) << when;
  EXPECT_NE(st.Read("links.ctl").find("  Status Passive\r\n"), std::string::npos) << when;
}

TEST(CommandKillTest, Manager) {
  Scenario s;
  s.args = {"MGR"};
  s.lay_out = [](ManagerStation& ms) {
    ms.Configure();
    PutRequests(ms);
  };
  s.after_kill = [](const Station& st, const std::string& when) {
    WholeMessages(st, "netout", when);
  };
  s.after_next = ExpectAllAnswered;
  SweepKills(s);
}

TEST(CommandKillTest, TossAndManager) {
  constexpr int kTics = 20;
  Scenario s;
  s.args = {"TOSSMGR"};
  s.lay_out = [](ManagerStation& ms) {
    ms.Configure("UNKNOWNLINK Delete\n");
    PutRequests(ms);
    for (int i = 0; i < kTics; ++i) {
      const std::string file = "f" + std::to_string(i) + ".dat";
      const std::string data(2000 + i * 100, static_cast<char>('a' + i % 26));
      ms.st.Write("in/" + file, data);
      ms.st.Write("in/t" + std::to_string(i) + ".tic",
                  TicText(TicSpec().File(file).Data(data).From("2:5020/3").Pw("other")));
    }
  };
  s.after_kill = [](const Station& st, const std::string& when) {
    WholeMessages(st, "netout", when);
  };
  s.after_next = [](const Station& st, const std::string& when) {
    ExpectAllAnswered(st, when);
    for (int i = 0; i < kTics; ++i) {
      const std::string file = "f" + std::to_string(i) + ".dat";
      EXPECT_EQ(st.Read("area/news/" + file).size(), static_cast<size_t>(2000 + i * 100))
          << when << ": " << file;
    }
    EXPECT_EQ(st.List("in"), std::vector<std::string>{}) << when;
  };
  SweepKills(s);
}

TEST(CommandKillTest, AutoHatch) {
  constexpr int kFiles = 60;
  Scenario s;
  s.args = {"AUTOHATCH"};
  s.lay_out = [](ManagerStation& ms) {
    Station& st = ms.st;
    st.Write("links.ctl",
             "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"two\"\n"
             "  OutboundMode BSO\n  BSOFlavour Normal\n}\n"
             "Link 2:5020/3\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"three\"\n"
             "  OutboundMode Box\n  BoxFlavour Direct\n}\n");
    st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st.Path("area/news") +
                              "\"\n  Group \"A\"\n  Link 2:5020/2\n  Link 2:5020/3\n}\n");
    st.WriteBasicConfig("BOXOUTBOUNDDIR \"" + st.Path("boxes") + "\"\nBINKOUTBOUNDDIR \"" +
                        st.Path("out") + "\"\nWORKFLAG \"quvix.bsy\"\n" +
                        "AUTOHATCH \"NEWS\"\n{\n  FILESLIMIT 1000\n  SIZELIMIT 100000000\n"
                        "  FILE \"*.dat\"\n}\n");
    st.MakeDir("in");
    for (int i = 0; i < kFiles; ++i)
      st.Write("area/news/h" + std::to_string(100 + i) + ".dat", std::string(3000, 'h'));
  };
  s.after_kill = [](const Station&, const std::string&) {};
  s.after_next = [](const Station& st, const std::string& when) {
    // The File lines of the TICs in the box and of the BSO link's TICs.
    std::map<std::string, int> boxed, flowed;
    auto count = [&](const std::string& dir, std::map<std::string, int>& into) {
      for (const std::string& n : st.List(dir)) {
        if (n.size() < 4 || n.substr(n.size() - 4) != ".TIC") continue;
        const std::string text = st.Read(dir + "/" + n);
        const size_t at = text.find("\r\nFile ");
        if (at != std::string::npos)
          ++into[text.substr(at + 7, text.find("\r\n", at + 7) - at - 7)];
      }
    };
    count("boxes/024SS003.00", boxed);
    count("out", flowed);
    int repeated = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string f = "h" + std::to_string(100 + i) + ".dat";
      EXPECT_GE(boxed[f], 1) << when << ": " << f;
      EXPECT_GE(flowed[f], 1) << when << ": " << f;
      repeated += std::max(boxed[f] - 1, 0) + std::max(flowed[f] - 1, 0);
    }
    EXPECT_LE(repeated, 2) << when;  // the file in hand, to each link
    if (!st.Exists("area/news/NEWS_complete.qvx")) {
      size_t listed = 0;
      const std::string list = st.Read("area/news/NEWS.qvx");
      for (size_t at = 0; (at = list.find("AlreadyHatched \"", at)) != std::string::npos; ++at)
        ++listed;
      EXPECT_EQ(listed, static_cast<size_t>(kFiles)) << when;
    }
  };
  SweepKills(s);
}

TEST(CommandKillTest, OldCheck) {
  constexpr int kLinks = 12;
  constexpr int kOld = 3;
  Scenario s;
  s.args = {"OLDCHECK"};
  s.lay_out = [](ManagerStation& ms) {
    Station& st = ms.st;
    std::string links;
    for (int l = 0; l < kLinks; ++l) {
      links += "Link 2:5020/" + std::to_string(10 + l) +
               "\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"pw\"\n  OutboundMode LBox\n"
               "  OldCheckDays 7\n  OldCheckSetPassive Yes\n  OldCheckSendMessage Yes\n"
               "  OldCheckTemplate \"idle.tpl\"\n}\n";
      const std::string box = "boxes/2.5020." + std::to_string(10 + l) + ".0/";
      for (int t = 0; t < kOld; ++t) {
        const std::string file = "o" + std::to_string(t) + ".zip";
        st.Write(box + "QX" + std::to_string(t) + ".TIC", "Area NEWS\r\nFile " + file + "\r\n");
        st.SetMtime(box + "QX" + std::to_string(t) + ".TIC", std::time(nullptr) - 30 * 86400);
        st.Write(box + file, "data");
      }
      st.Write(box + "QXY.TIC", "Area NEWS\r\nFile young.zip\r\n");
      st.Write(box + "young.zip", "data");
    }
    st.Write("links.ctl", links);
    st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st.Path("area") +
                              "\"\n  Group \"A\"\n  Link 2:5020/10\n}\n");
    st.Write("tpl/idle.tpl", "Idle @LINK\n<begin>\n@A @@@@@@@@@@@@F\n<end>\nNow @STATUS.\n");
    st.MakeDir("netout");
    st.MakeDir("netin");
    st.MakeDir("in");
    st.WriteBasicConfig("WORKFLAG \"quvix.bsy\"\nBOXOUTBOUNDDIR \"" + st.Path("boxes") +
                        "\"\nTEMPLATEDIR \"" + st.Path("tpl") + "\"\nNETMAILIN \"" +
                        st.Path("netin") + "\"\nNETMAILOUT \"" + st.Path("netout") +
                        "\"\nROBOTNAME \"AllFix\"\nANSWERNAME \"Idle Bot\"\n");
  };
  s.after_kill = [](const Station& st, const std::string& when) {
    WholeMessages(st, "netout", when);
  };
  s.after_next = [](const Station& st, const std::string& when) {
    const std::string links = st.Read("links.ctl");
    size_t passive = 0;
    for (size_t at = 0; (at = links.find("  Status Passive\r\n", at)) != std::string::npos; ++at)
      ++passive;
    EXPECT_EQ(passive, static_cast<size_t>(kLinks)) << when;
    const std::vector<std::string> texts = WholeMessages(st, "netout", when);
    std::map<std::string, int> warned;
    for (int l = 0; l < kLinks; ++l) {
      const std::string address = "2:5020/" + std::to_string(10 + l);
      for (const std::string& text : texts)
        warned["Idle " + address] += text.find("Idle " + address) != std::string::npos;
    }
    for (int l = 0; l < kLinks; ++l) {
      const std::string address = "2:5020/" + std::to_string(10 + l);
      EXPECT_GE(warned["Idle " + address], 1) << when << ": " << address;
      EXPECT_LE(warned["Idle " + address], 2) << when << ": " << address;
      EXPECT_EQ(st.List("boxes/2.5020." + std::to_string(10 + l) + ".0"),
                (std::vector<std::string>{"QXY.TIC", "young.zip"}))
          << when;
    }
    EXPECT_FALSE(st.Exists("oldcheck.qvx")) << when;
  };
  SweepKills(s);
}

}  // namespace
}  // namespace quvix::testing
