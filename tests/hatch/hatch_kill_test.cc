// A hatch killed with SIGKILL at many moments of its sends: the next toss or hatch makes the
// deliveries the killed run had not made, and every link ends up with every file once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/station.h"

namespace quvix::testing {
namespace {

constexpr int kLinks = 24;  // every other one by box, the rest by BSO
constexpr int kFiles = 8;
constexpr int kKillPoints = 16;

std::string Address(int i) { return "2:5020/" + std::to_string(10 + i); }

std::unique_ptr<Station> MakeStation() {
  auto st = std::make_unique<Station>();
  std::string links, area_links;
  for (int i = 0; i < kLinks; ++i) {
    links += "Link " + Address(i) + "\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"p\"\n" +
             (i % 2 ? "  OutboundMode Box\n" : "  OutboundMode BSO\n  BSOFlavour Normal\n") + "}\n";
    area_links += "  Link " + Address(i) + "\n";
  }
  st->Write("links.ctl", links);
  st->Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + st->Path("area/news") +
                             "\"\n  Group \"A\"\n" + area_links + "}\n");
  st->WriteBasicConfig("BOXOUTBOUNDDIR \"" + st->Path("boxes") + "\"\nBINKOUTBOUNDDIR \"" +
                       st->Path("out") + "\"\nWORKFLAG \"" + st->Path("busy.flag") + "\"\n");
  st->MakeDir("in");
  for (int f = 0; f < kFiles; ++f)
    st->Write("files/f" + std::to_string(f) + ".zip", std::string(20000 + f, 'a' + f));
  return st;
}

// How often each link holds each file: in its box a copy with a TIC naming it, in its flow file
// a line naming it. Keyed by link (box or flow file) and file name.
std::map<std::string, std::map<std::string, int>> Holdings(const Station& st) {
  std::map<std::string, std::map<std::string, int>> held;
  for (const std::string& box : st.List("boxes")) {
    for (const std::string& n : st.List("boxes/" + box)) {
      if (n.size() <= 4 || n.substr(n.size() - 4) != ".TIC") continue;
      const std::string tic = st.Read("boxes/" + box + "/" + n);
      const size_t at = tic.find("\r\nFile ");
      if (at == std::string::npos) continue;
      const std::string file = tic.substr(at + 7, tic.find("\r\n", at + 7) - at - 7);
      if (st.Exists("boxes/" + box + "/" + file)) ++held[box][file];
    }
  }
  for (const std::string& flow : st.List("out")) {
    if (flow.size() < 4 || flow.substr(flow.size() - 4) != ".flo") continue;
    const std::string text = st.Read("out/" + flow);
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(pos, end - pos);
      pos = end + 2;
      if (!line.empty() && line[0] != '^') ++held[flow][line.substr(line.rfind('/') + 1)];
    }
  }
  return held;
}

// Each file is with every link once, or (a file the killed run had not begun) with none.
void ExpectAllOrNothingOnce(const Station& st, const std::string& when, bool all) {
  const auto held = Holdings(st);
  for (int f = 0; f < kFiles; ++f) {
    const std::string file = "f" + std::to_string(f) + ".zip";
    int links = 0;
    for (const auto& [link, files] : held) {
      auto it = files.find(file);
      if (it == files.end()) continue;
      ++links;
      EXPECT_EQ(it->second, 1) << when << ": " << link << " has " << file << " twice";
    }
    if (all || links != 0) {
      EXPECT_EQ(links, kLinks) << when << ": " << file;
    }
  }
}

TEST(HatchKillTest, TheNextRunMakesExactlyTheDeliveriesNotMade) {
  std::chrono::microseconds full{};
  {
    auto st = MakeStation();
    const auto start = std::chrono::steady_clock::now();
    RunResult r = st->Run({"HATCH", "NEWS", st->Path("files/*.zip"), "hatched"});
    full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ExpectAllOrNothingOnce(*st, "undisturbed run", true);
  }
  int killed = 0;
  for (int k = 0; k < kKillPoints && !::testing::Test::HasFailure(); ++k) {
    const auto delay = full * (2 * k + 1) / (2 * kKillPoints);
    auto st = MakeStation();
    // Every other time the next run is a hatch of a file that is not there.
    const std::vector<std::string> next =
        k % 2 ? std::vector<std::string>{"TOSS"}
              : std::vector<std::string>{"HATCH", "NEWS", st->Path("files/none.zip"), "none"};
    const std::string when =
        "killed after " + std::to_string(delay.count()) + " us, then " + next[0];
    pid_t pid = st->Start({"HATCH", "NEWS", st->Path("files/*.zip"), "hatched"});
    std::this_thread::sleep_for(delay);
    if (Station::Finish(pid, SIGKILL) != 128 + SIGKILL) continue;
    ++killed;
    RunResult r = st->Run(next);
    EXPECT_EQ(r.exit_code, 0) << when << ": " << r.err;
    ExpectAllOrNothingOnce(*st, when, false);
  }
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace quvix::testing
