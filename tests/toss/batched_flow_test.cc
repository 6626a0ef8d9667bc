// The flow lines of a toss are appended per flow file in batches: every file reaches each BSO
// link once and in order, with a TIC that exists, whether the append fails, waits for a busy
// node, or the run is killed before it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "quvix/outbound/delivery_queue.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr char kFlow2[] = "out/139c0002.flo";
constexpr char kFlow4[] = "out/139c0004.clo";

// A second BSO link, 2:5020/4 (crash), and the area MORE that 2:5020/3 sends to both.
const std::string kMoreLinks =
    std::string(kLinks) +
    "Link 2:5020/4\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"p4\"\n"
    "  OutboundMode BSO\n  BSOFlavour Crash\n}\n";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class BatchedFlowTest : public ::testing::Test, public TossStation {
 protected:
  void SetUp() override {
    Configure("", kMoreLinks,
              "FileArea \"MORE\"\n{\n  Path \"" + st.Path("area/more") +
                  "\"\n  Group \"A\"\n  Link 2:5020/2\n  Link 2:5020/3\n  Link 2:5020/4\n}\n");
    st.MakeDir("area/more");
  }

  // count TICs from 2:5020/3 into MORE, tossed in the order of their names.
  void PutFiles(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      files_.push_back("f" + n + ".zip");
      Put("a" + n + ".tic", TicSpec()
                                .Area("MORE")
                                .File(files_.back())
                                .Data("data " + n)
                                .From("2:5020/3")
                                .Pw("other"));
    }
  }

  // Each flow file names every file once, in the order they were tossed, each with a TIC of
  // its own that exists; no TIC of ours waits in the outbound unnamed, no busy file is left.
  void ExpectEveryFileOnceInOrder(const std::string& when) {
    std::set<std::string> named_tics;
    for (const char* flow : {kFlow2, kFlow4}) {
      const std::string text = st.Read(flow);
      std::vector<std::string> lines;
      for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << when << ": a line without its end in " << flow;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
      }
      ASSERT_EQ(lines.size(), 2 * files_.size()) << when << ": " << flow << "\n" << text;
      for (size_t i = 0; i < files_.size(); ++i) {
        EXPECT_EQ(lines[2 * i], st.Path("area/more/" + files_[i])) << when << ": " << flow;
        const std::string& tic = lines[2 * i + 1];
        ASSERT_EQ(tic.substr(0, 1), "^") << when;
        EXPECT_TRUE(std::filesystem::exists(tic.substr(1))) << when << ": " << tic;
        EXPECT_TRUE(named_tics.insert(tic.substr(1)).second) << when << ": " << tic;
      }
    }
    for (const std::string& name : Tics("out"))
      EXPECT_TRUE(named_tics.count(st.Path("out/" + name)) != 0) << when << ": " << name;
    for (const std::string& name : st.List("out"))
      EXPECT_EQ(name.find(".bsy"), std::string::npos) << when << ": " << name;
    EXPECT_FALSE(st.Exists("quvix.que")) << when;
  }

  std::vector<std::string> files_;
};

TEST_F(BatchedFlowTest, ManyFilesReachEveryFlowFileOnceInOrder) {
  PutFiles(40);
  RunResult r = Toss();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ExpectEveryFileOnceInOrder("one run");
  EXPECT_EQ(Tics("boxes/024SS003.00").size(), 0u);  // the sender gets nothing back
  EXPECT_EQ(Count(Log(), " sending file to link: 2:5020/2"), 40u);
  EXPECT_EQ(Count(Log(), "! "), 0u) << Log();
}

TEST_F(BatchedFlowTest, AFailedAppendIsMadeByTheNextRunOnce) {
  st.MakeDir(kFlow2);  // a directory where the flow file should be
  PutFiles(5);
  Toss();
  std::string log = Log();
  EXPECT_EQ(Count(log, " can't write flow file (" + st.Path(kFlow2) + "): open (" +
                           st.Path(kFlow2) + "): Is a directory\n"),
            5u)
      << log;
  for (const std::string& f : files_) {
    EXPECT_EQ(Count(log, " file (" + f + ") for link (2:5020/2) kept in queue for the next run"),
              1u)
        << log;
    EXPECT_TRUE(st.Exists("area/more/" + f));
  }
  // The TICs of the failed append are taken back; the other link has its files.
  EXPECT_EQ(Tics("out").size(), 5u);
  EXPECT_EQ(Count(st.Read(kFlow4), "\r\n^"), 5u);
  EXPECT_TRUE(st.Exists("quvix.que"));

  std::filesystem::remove(st.Path(kFlow2));
  st.Write("quvix.log", "");
  Toss();
  log = Log();
  for (const std::string& f : files_)
    EXPECT_EQ(Count(log, " sending queued file (" + f + ") to link: 2:5020/2"), 1u) << log;
  ExpectEveryFileOnceInOrder("after the repair");
  // Nothing is left to send again.
  Toss();
  ExpectEveryFileOnceInOrder("a run later");
}

// The run is killed while it waits for a node that another program holds: its TICs are placed
// and its deliveries queued, but no flow line is written. The next run removes those TICs and
// makes the deliveries, each once.
TEST_F(BatchedFlowTest, ARunKilledBeforeItsAppendLosesNothingAndNamesNothingTwice) {
  st.Write("out/139c0002.bsy", std::to_string(::getpid()) + "\n");  // a live program's
  PutFiles(5);
  const pid_t pid = st.Start({"TOSS"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Tics("in").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(Station::Finish(pid, SIGKILL), 128 + SIGKILL) << "the run did not wait";
  EXPECT_FALSE(st.Exists(kFlow2));
  EXPECT_FALSE(st.Exists(kFlow4));  // appended after the busy node, in name order
  EXPECT_EQ(Tics("out").size(), 10u);
  for (const std::string& f : files_) EXPECT_TRUE(st.Exists("area/more/" + f));

  std::filesystem::remove(st.Path("out/139c0002.bsy"));
  st.Write("quvix.log", "");
  RunResult r = Toss();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Count(Log(), ") named by no flow file, removed"), 10u) << Log();
  ExpectEveryFileOnceInOrder("after the kill");
}

// A run killed after its append but before it marked the deliveries done: its TICs are named
// by the flow file, so the next run sends nothing again; a delivery whose TIC no flow file names
// is made once more.
TEST_F(BatchedFlowTest, ARunKilledAfterItsAppendSendsNothingTwice) {
  PutFiles(3);
  Toss();
  const std::string flow2 = st.Read(kFlow2);
  ASSERT_EQ(Count(flow2, "\r\n^"), 3u) << Log();
  // The queue as such a run leaves it: every delivery to 2:5020/2 added, its TIC placed and
  // not marked done; one to 2:5020/4 whose TIC is not there.
  std::string queue;
  uint64_t id = 1;
  auto add = [&](const std::string& address, const std::string& file, const std::string& tic) {
    QueuedDelivery e;
    e.id = id++;
    e.address = address;
    e.name = file;
    e.source = e.sent_from = st.Path("area/more/" + file);
    struct stat info {};
    ASSERT_EQ(::stat(e.source.c_str(), &info), 0);
    e.size = static_cast<uint64_t>(info.st_size);
    e.mtime = info.st_mtime;
    e.tic = TicText(TicSpec().Area("MORE").File(file));
    queue +=
        "\n" + FormatQueuedDelivery(e) + "\n\nT\t" + std::to_string(e.id) + "\t" + tic + "\t.\n";
  };
  size_t pos = 0;
  for (const std::string& f : files_) {
    pos = flow2.find("\r\n^", pos) + 3;
    add("2:5020/2", f, flow2.substr(pos, flow2.find("\r\n", pos) - pos));
  }
  add("2:5020/4", files_[0], st.Path("out/QX0GONE0.TIC"));
  st.Write("quvix.que", queue);
  st.Write("quvix.log", "");
  Toss();
  EXPECT_EQ(Count(Log(), " sending queued file ("), 1u) << Log();
  EXPECT_EQ(Count(Log(), " sending queued file (f00.zip) to link: 2:5020/4"), 1u) << Log();
  EXPECT_EQ(st.Read(kFlow2), flow2);
  EXPECT_EQ(Count(st.Read(kFlow4), "\r\n^"), 4u);
  EXPECT_FALSE(st.Exists("quvix.que"));
}

// A received TIC that is ours alone becomes the TIC of the first BSO link (the same file,
// written anew, private as every TIC we write), so nothing of the sender's text reaches a
// link; one that has another name is left as it is and each link gets a TIC of its own.
TEST_F(BatchedFlowTest, AReceivedTicIsTakenOverOnlyWhenItHasNoOtherName) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "with a second name" : "ours alone");
    std::filesystem::remove_all(st.Path("out"));
    files_.clear();
    PutFiles(1);
    const std::string received = st.Read("in/a00.tic");
    ASSERT_EQ(::chmod(st.Path("in/a00.tic").c_str(), 0600), 0);
    if (linked) {
      st.MakeDir("kept");
      ASSERT_EQ(::link(st.Path("in/a00.tic").c_str(), st.Path("kept/a00.tic").c_str()), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(st.Path("in/a00.tic").c_str(), &before), 0);
    RunResult r = Toss();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ExpectEveryFileOnceInOrder("one run");
    EXPECT_TRUE(Tics("in").empty());
    int same_file = 0;
    for (const auto& [flow, to, pw] :
         {std::tuple{kFlow2, "2:5020/2", "secret"}, std::tuple{kFlow4, "2:5020/4", "p4"}}) {
      const std::string text = st.Read(flow);
      const std::string tic =
          text.substr(text.find('^') + 1, text.rfind("\r\n") - text.find('^') - 1);
      const std::string written = st.Read(tic.substr(st.Path("").size()));
      EXPECT_NE(written.find(std::string("\r\nTo ") + to + "\r\n"), std::string::npos) << written;
      EXPECT_NE(written.find(std::string("\r\nPw ") + pw + "\r\n"), std::string::npos) << written;
      EXPECT_EQ(written.find("Pw other"), std::string::npos) << written;
      struct stat now;
      ASSERT_EQ(::stat(tic.c_str(), &now), 0);
      EXPECT_EQ(now.st_mode & 07777, 0640 & ~mask) << tic;
      if (now.st_ino == before.st_ino) ++same_file;
    }
    EXPECT_EQ(same_file, linked ? 0 : 1);
    if (linked) {
      EXPECT_EQ(st.Read("kept/a00.tic"), received);
    }
  }
}

}  // namespace
}  // namespace quvix::testing
