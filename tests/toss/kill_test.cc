// A toss killed with SIGKILL at many moments: whatever the moment, every received file is
// either still in the inbound with its TIC or whole in its area, and the next run finishes the
// work, with every file in its area once and every link served.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr int kTics = 160;
constexpr int kAreas = 4;
constexpr int kKillPoints = 24;

struct Item {
  std::string tic, file, area, data;
};

// The received files: every big_every-th of big_size bytes, the others of a few bytes to 12 KB,
// so that kills land inside copies as well as between steps. TIC names on both sides of the
// "QX" names of forwarded TICs.
std::vector<Item> Items(int count = kTics, int big_every = 40, size_t big_size = 500000) {
  std::vector<Item> items;
  for (int i = 0; i < count; ++i) {
    char tic[16], file[16];
    std::snprintf(tic, sizeof tic, "%c%03d.tic", i % 2 ? 'z' : 'a', i);
    std::snprintf(file, sizeof file, "f%03d.dat", i);
    size_t size = i % big_every == 0 ? big_size : static_cast<size_t>(i) * 997 % 12000 + 3;
    std::string data(size, '\0');
    for (size_t k = 0; k < size; ++k) data[k] = static_cast<char>('a' + (k * 31 + i) % 26);
    items.push_back({tic, file, "a" + std::to_string(i % kAreas), data});
  }
  return items;
}

std::string LinkBlock(const std::string& address, const std::string& password,
                      const std::string& mode) {
  return "Link " + address + "\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"" + password +
         "\"\n  OutboundMode " + mode + "\n}\n";
}

// A station whose inbound holds every item: the sender 2:5020/2, two box links and a BSO link
// subscribed to every area. Unknown senders' files are deleted, as many sysops configure it.
// With areas_elsewhere, "area" is a link to that directory.
std::unique_ptr<Station> MakeStation(const std::vector<Item>& items,
                                     const std::string& areas_elsewhere = "") {
  auto st = std::make_unique<Station>();
  if (!areas_elsewhere.empty()) ::symlink(areas_elsewhere.c_str(), st->Path("area").c_str());
  st->Write("links.ctl", LinkBlock("2:5020/2", "secret", "BSO\n  BSOFlavour Normal") +
                             LinkBlock("2:5020/3", "p3", "Box") +
                             LinkBlock("2:5020/4", "p4", "BSO\n  BSOFlavour Normal") +
                             LinkBlock("2:5020/5", "p5", "Box"));
  std::string areas;
  for (int a = 0; a < kAreas; ++a) {
    std::string tag = "a" + std::to_string(a);
    areas += "FileArea \"" + tag + "\"\n{\n  Path \"" + st->Path("area/" + tag + "/") +
             "\"\n  Group \"A\"\n  Link 2:5020/2\n  Link 2:5020/3\n  Link 2:5020/4\n"
             "  Link 2:5020/5\n}\n";
    st->MakeDir("area/" + tag);
  }
  st->Write("areas.ctl", areas);
  st->WriteBasicConfig("BOXOUTBOUNDDIR \"" + st->Path("boxes/") + "\"\nBINKOUTBOUNDDIR \"" +
                       st->Path("out/") + "\"\nUNKNOWNLINK Delete\nWORKFLAG \"" +
                       st->Path("busy.flag") + "\"\n");
  for (const Item& it : items) {
    st->Write("in/" + it.file, it.data);
    st->Write("in/" + it.tic, TicText(TicSpec().Area(it.area).File(it.file).Data(it.data)));
  }
  return st;
}

std::string AreaFile(const Item& it) { return "area/" + it.area + "/" + it.file; }

// After a kill: no file lost, none in its area cut short, none in the inbound changed, and no
// TIC in the inbound but received ones (a forwarded TIC there would be tossed as one from an
// unknown link, and the data file it names disposed of).
void ExpectNothingLost(const Station& st, const std::vector<Item>& items, const std::string& when) {
  std::set<std::string> received;
  for (const Item& it : items) received.insert(it.tic);
  for (const std::string& n : st.List("in")) {
    if (n.size() > 4 && (n.substr(n.size() - 4) == ".tic" || n.substr(n.size() - 4) == ".TIC")) {
      EXPECT_TRUE(received.count(n) != 0) << when << ": " << n << " in the inbound";
    }
  }
  for (const Item& it : items) {
    const bool in_area = st.Exists(AreaFile(it));
    const bool waiting = st.Exists("in/" + it.tic) && st.Exists("in/" + it.file);
    EXPECT_TRUE(in_area || waiting) << when << ": " << it.file << " lost";
    if (in_area) {
      EXPECT_TRUE(st.Read(AreaFile(it)) == it.data) << when << ": " << it.file;
    }
    if (st.Exists("in/" + it.file)) {
      EXPECT_TRUE(st.Read("in/" + it.file) == it.data) << when << ": inbound " << it.file;
    }
  }
}

// After a run to the end: every file once in its area, an empty inbound, every link served,
// and the flow file naming every file, each line whole; with once_in_flow each file once in
// the flow file and once in each box. (A file copied into an area on another file system by a
// run killed before it removed the inbound's copy is tossed again, and so forwarded twice.)
void ExpectAllDone(const Station& st, const std::vector<Item>& items, const std::string& when,
                   bool once_in_flow = true) {
  EXPECT_EQ(st.List("in"), std::vector<std::string>{}) << when;
  std::set<std::string> files;
  for (const Item& it : items) {
    EXPECT_TRUE(st.Read(AreaFile(it)) == it.data) << when << ": " << it.file;
    files.insert(it.file);
  }
  size_t in_areas = 0;
  for (int a = 0; a < kAreas; ++a) in_areas += st.List("area/a" + std::to_string(a)).size();
  EXPECT_EQ(in_areas, items.size()) << when;

  std::vector<std::string> boxes = st.List("boxes");
  EXPECT_EQ(boxes.size(), 2u) << when;
  for (const std::string& box : boxes) {
    size_t tics = 0;
    std::set<std::string> data;
    for (const std::string& n : st.List("boxes/" + box)) {
      if (n.size() > 4 && n.substr(n.size() - 4) == ".TIC") {
        ++tics;
      } else {
        data.insert(n);
      }
    }
    EXPECT_EQ(data, files) << when << ": box " << box;
    if (once_in_flow) {
      EXPECT_EQ(tics, items.size()) << when << ": box " << box;
    } else {
      EXPECT_GE(tics, items.size()) << when << ": box " << box;
    }
    for (const Item& it : items)
      EXPECT_TRUE(st.Read("boxes/" + box + "/" + it.file) == it.data) << when << ": " << it.file;
  }

  std::string flow = st.Read("out/139c0004.flo");
  std::set<std::string> named;
  for (size_t pos = 0; pos < flow.size();) {
    size_t end = flow.find("\r\n", pos);
    if (end == std::string::npos) end = flow.size();
    std::string line = flow.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) continue;
    if (line[0] == '^') {
      EXPECT_EQ(::access(line.c_str() + 1, F_OK), 0) << when << ": flow names " << line;
    } else {
      EXPECT_TRUE(named.insert(line.substr(line.find_last_of('/') + 1)).second || !once_in_flow)
          << when << ": flow names twice " << line;
    }
  }
  EXPECT_EQ(named, files) << when;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Starts a toss, kills it after delay (unless it ends first); true when it was killed.
bool TossKilledAfter(const Station& st, std::chrono::microseconds delay) {
  pid_t pid = st.Start({"TOSS"});
  std::this_thread::sleep_for(delay);
  return Station::Finish(pid, SIGKILL) == 128 + SIGKILL;
}

TEST(KillTest, NothingIsLostWhereverTheTossIsKilled) {
  const std::vector<Item> items = Items();

  // The length of an undisturbed run sets the kill points: the fastest of three, so that a run
  // slowed by a busy machine does not push the points past the end of later runs.
  std::chrono::microseconds full = std::chrono::microseconds::max();
  for (int i = 0; i < 3; ++i) {
    auto st = MakeStation(items);
    auto start = std::chrono::steady_clock::now();
    RunResult r = st->Run({"TOSS"});
    full = std::min(full, std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ExpectAllDone(*st, items, "undisturbed run");
  }

  int killed = 0;
  for (int k = 0; k < kKillPoints && !::testing::Test::HasFailure(); ++k) {
    // Over the first 80%: later runs are faster than the first, with the files in the cache.
    auto delay = full * 4 * (2 * k + 1) / (10 * kKillPoints);
    // A busy machine wakes the killer late, or runs the toss faster than the timed runs once
    // its files are cached; a run that ended first is tried again, earlier each time.
    for (int attempt = 0; attempt < 5; ++attempt, delay /= 2) {
      const std::string when = "killed after " + std::to_string(delay.count()) + " us of " +
                               std::to_string(full.count());
      auto st = MakeStation(items);
      const bool was_killed = TossKilledAfter(*st, delay);
      ExpectNothingLost(*st, items, when);
      // The killed run's busy flag and node busy files name a process that is gone: the next
      // run replaces them by itself.
      RunResult r = st->Run({"TOSS"});
      EXPECT_EQ(r.exit_code, 0) << when << ": " << r.err;
      ExpectAllDone(*st, items, when);
      if (::testing::Test::HasFailure()) {
        std::string log = st->Read("quvix.log") + st->Read("error.log");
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
  RecordProperty("full_run_seconds", std::to_string(Seconds(full)));
  RecordProperty("runs_killed", killed);
}

// Areas on another file system: every move into an area is a copy, and a run killed during one
// must not leave a part of the file under its name there.
TEST(KillTest, AcrossFileSystemsNoFileIsCutShort) {
  const char* tmp = std::getenv("TMPDIR");
  struct stat here {
  }, there{};
  if (::stat(tmp && *tmp ? tmp : "/tmp", &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::vector<Item> items = Items(60, 4, 2000000);
  constexpr int kPoints = 12;
  std::chrono::microseconds full{};
  for (int k = -1; k < kPoints; ++k) {
    char dir[] = "/dev/shm/quvix-areas-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    auto st = MakeStation(items, dir);
    std::string when = "undisturbed run";
    if (k < 0) {
      auto start = std::chrono::steady_clock::now();
      st->Run({"TOSS"});
      full = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start);
    } else {
      auto delay = full * 4 * (2 * k + 1) / (10 * kPoints);
      when = "killed after " + std::to_string(delay.count()) + " us";
      TossKilledAfter(*st, delay);
      ExpectNothingLost(*st, items, when);
      RunResult r = st->Run({"TOSS"});
      EXPECT_EQ(r.exit_code, 0) << when << ": " << r.err;
    }
    ExpectAllDone(*st, items, when, false);
    std::filesystem::remove_all(dir);
    if (::testing::Test::HasFailure()) break;
  }
}

// Killed again and again, each run starting over from what the last one left.
TEST(KillTest, RepeatedKillsStillFinish) {
  const std::vector<Item> items = Items();
  auto st = MakeStation(items);
  int runs = 0;
  for (; runs < 60; ++runs) {
    if (!TossKilledAfter(*st, std::chrono::milliseconds(15))) break;
    ExpectNothingLost(*st, items, "after kill " + std::to_string(runs + 1));
    if (::testing::Test::HasFailure()) return;
  }
  RunResult r = st->Run({"TOSS"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectAllDone(*st, items, "after " + std::to_string(runs) + " kills");
}

}  // namespace
}  // namespace quvix::testing
