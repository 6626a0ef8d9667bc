// A toss that meets a failed change of the disk at any step loses nothing and leaves every
// delivery made or queued; the next run, on a sound disk, finishes the work.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quvix/base/fatal.h"
#include "quvix/base/log.h"
#include "quvix/config/config.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/platform/platform.h"
#include "quvix/run/context.h"
#include "quvix/toss/toss.h"
#include "tests/support/fakes.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

// The received files: the TIC's name in the inbound, its area and data.
struct Arrival {
  const char* tic;
  const char* area;
  const char* file;
  const char* data;
  const char* pw;  // the sender's password as the TIC gives it
};
constexpr Arrival kArrivals[] = {
    {"a.tic", "NEWS", "news.zip", "the news of the week", "secret"},
    {"b.tic", "NEWS", "more.zip", "more news", "secret"},
    {"c.tic", "PASS", "pass.zip", "passing through", "secret"},
    {"d.tic", "NEWS", "bad.zip", "a wrong password", "wrong"},
};

// The links that get each area's files from 2:5020/2: two by BSO, one by a T-Mail box.
const std::vector<std::string> kReceivers = {"2:5020/3", "2:5020/4", "2:5020/5"};
constexpr char kBox[] = "boxes/024SS005.00";

// Time stands at the second the test sets, while every NowMillis() call moves a minute on, so
// a wait for a busy file that a fault left behind runs out at once.
class SteppingClock : public FakeClock {
 public:
  using FakeClock::FakeClock;
  int64_t NowMillis() override { return millis + (ticks_ += 61000); }
  int64_t MonotonicMillis() override { return NowMillis(); }

 private:
  std::atomic<int64_t> ticks_ = 0;
};

LinkRecord Link(const std::string& address, OutboundModeType mode) {
  LinkRecord link;
  link.Link = address;
  link.Aka = "2:5020/1";
  link.Password = "secret";
  link.OutboundMode = mode;
  link.BSOFlavour = BsoFlavourType::kNormal;
  return link;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

class TossFaultSweep : public ::testing::Test {
 protected:
  TossFaultSweep()
      : disk_(PosixDisk()),
        platform_{disk_, clock_, console_},
        log_(platform_),
        ctx_(platform_, log_, config_) {
    log_.Configure("all", false);
    ctx_.tic_writer_thread = true;  // as the program runs the toss
    config_.links = {
        Link("2:5020/2", OutboundModeType::kBso), Link("2:5020/3", OutboundModeType::kBso),
        Link("2:5020/4", OutboundModeType::kBso), Link("2:5020/5", OutboundModeType::kBox)};
  }

  // A fresh station with every file arrived. Each run gets a directory of its own: the disk
  // keeps what it knows of the directories it has seen, as it may of its own.
  void Lay() {
    st_ = std::make_unique<Station>();
    const Station& st = *st_;
    MainSettings& m = config_.main;
    m.HOMEDIR = st.dir();
    m.ADDRESS = "2:5020/1";
    m.INBOUNDDIR = st.Path("in/");
    m.BOXOUTBOUNDDIR = st.Path("boxes/");
    m.BINKOUTBOUNDDIR = st.Path("out/");
    m.BADDIR = st.Path("bad/");
    m.PASSTHROUGHOUTBOUNDDIR = st.Path("pass/");
    m.DESCFILE = "files.bbs";
    m.FILESTEMPLATE = st.Path("files.tpl");
    AreaRecord news;
    news.Tag = "NEWS";
    news.Path = st.Path("area/news/");
    news.Link = {"2:5020/2", "2:5020/3", "2:5020/4", "2:5020/5"};
    AreaRecord pass = news;
    pass.Tag = "PASS";
    pass.Path.reset();
    pass.Passthrough = true;
    config_.areas = {news, pass};
    AnnounceRecord announce;
    announce.TEXTFILENAME = st.Path("newfiles.txt");
    config_.announces = {announce};
    for (const char* dir : {"in", "area/news", "out", "boxes", "bad", "pass"}) st.MakeDir(dir);
    st.Write("files.tpl", "New files:\n<begin>\n@FILE @SIZE @DESC\n<end>\n");
    for (const Arrival& a : kArrivals) {
      st.Write(std::string("in/") + a.tic,
               TicText(TicSpec().Area(a.area).File(a.file).Data(a.data).Pw(a.pw)));
      st.Write(std::string("in/") + a.file, a.data);
    }
  }

  // Runs the toss with the fail_at-th change of the disk failing (0: none) and returns its
  // log; a run that ends in Fatal counts as a run that was stopped there.
  std::string Toss(int fail_at) {
    const std::string log = "toss-" + std::to_string(++runs_) + ".log";
    EXPECT_TRUE(log_.Open(st_->Path(log)).ok());
    disk_.FailAt(fail_at);
    try {
      quvix::Toss(ctx_);
    } catch (const FatalError&) {
    }
    changes_ = disk_.changes();
    disk_.FailAt(0);
    log_.Close();
    return st_->Read(log);
  }

  std::unique_ptr<Station> st_;
  int runs_ = 0;
  int changes_ = 0;  // of the last run
  FaultyDisk disk_;
  SteppingClock clock_{1798156800};  // Fri 25 Dec 2026 00:00:00
  CapturingConsole console_;
  Platform platform_;
  Log log_;
  Config config_;
  Context ctx_;
};

// Splits text at its line ends (CR LF or LF), without empty lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::string TicFileName(const std::string& tic_text) {
  for (const std::string& line : Lines(tic_text)) {
    if (line.rfind("File ", 0) == 0) return line.substr(5);
  }
  return "";
}

bool EndsWithTic(const std::string& name) {
  return name.size() > 4 &&
         (name.substr(name.size() - 4) == ".TIC" || name.substr(name.size() - 4) == ".tic");
}

// What the station holds after a run, as the invariants look at it.
struct Outcome {
  std::map<std::string, std::set<std::string>> delivered;  // link -> names it was handed
  std::set<std::string> queued;                            // "link name" waiting in the queue
  std::set<std::string> named_tics;                        // outbound TICs a flow file names
  std::vector<std::string> faults;                         // invariants found broken
};

// Reads the flow files, the box and the queue; notes a TIC without its file (or the reverse)
// in the outbound as a fault.
Outcome Look(const Station& st) {
  Outcome o;
  for (const std::string& link : {std::string("2:5020/3"), std::string("2:5020/4")}) {
    const std::string flow = "out/139c000" + link.substr(link.size() - 1) + ".flo";
    if (!st.Exists(flow)) continue;
    const std::vector<std::string> lines = Lines(st.Read(flow));
    for (size_t i = 0; i < lines.size(); ++i) {
      const bool tic_line = lines[i][0] == '^';
      const bool has_tic = i + 1 < lines.size() && lines[i + 1][0] == '^';
      if (!tic_line && !has_tic) o.faults.push_back(flow + ": " + lines[i] + " without a TIC");
      if (tic_line && (i == 0 || lines[i - 1][0] == '^'))
        o.faults.push_back(flow + ": " + lines[i] + " without its file");
      if (tic_line || !has_tic) continue;
      const std::string data = lines[i], tic = lines[i + 1].substr(1);
      o.named_tics.insert(tic);
      if (!std::filesystem::exists(data) || !std::filesystem::exists(tic)) {
        o.faults.push_back(flow + ": " + data + " or " + tic + " missing");
        continue;
      }
      const std::string name = TicFileName(st.Read(tic.substr(st.dir().size())));
      if (name != BaseName(data)) o.faults.push_back(flow + ": " + tic + " names " + name);
      if (!o.delivered[link].insert(name).second)
        o.faults.push_back(flow + ": " + name + " handed twice");
    }
  }
  for (const std::string& f : st.List(kBox)) {
    if (!EndsWithTic(f)) continue;
    const std::string name = TicFileName(st.Read(std::string(kBox) + "/" + f));
    if (!st.Exists(std::string(kBox) + "/" + name))
      o.faults.push_back(std::string(kBox) + "/" + f + " without its file " + name);
    if (!o.delivered["2:5020/5"].insert(name).second)
      o.faults.push_back(std::string(kBox) + ": " + name + " handed twice");
  }
  DeliveryQueue queue(PosixDisk(), st.Path("quvix.que"));
  for (const QueuedDelivery& entry : queue.Pending())
    o.queued.insert(entry.address + " " + entry.name);
  return o;
}

// Every received file is in its area (or, passing through, in the outbound), or still in the
// inbound with its TIC, or in BADDIR with the log line that says so; every file that left the
// inbound for its links is with each of them or queued for it. After the clean run nothing is
// left to do: the inbound is empty, nothing is queued, every link has every file.
void Check(const Station& st, const std::string& log, const Outcome& o, bool finished,
           const std::string& when) {
  for (const std::string& fault : o.faults) ADD_FAILURE() << when << ": " << fault;
  for (const Arrival& a : kArrivals) {
    const std::string file = a.file, tic = a.tic;
    const bool waiting =
        st.Exists("in/" + file) && st.Exists("in/" + tic) && st.Read("in/" + file) == a.data;
    if (std::string(a.pw) != "secret") {
      const bool bad = st.Exists("bad/" + file) && st.Read("bad/" + file) == a.data &&
                       log.find(" file (" + file + ") moved to bad directory") != std::string::npos;
      EXPECT_TRUE(bad || (!finished && waiting)) << when << ": " << file;
      continue;
    }
    const bool passing = std::string(a.area) == "PASS";
    const std::string placed = passing ? "pass/" + file : "area/news/" + file;
    const bool left = st.Exists(placed) && st.Read(placed) == a.data;
    const bool boxed = passing && st.Exists(std::string(kBox) + "/" + file);
    EXPECT_TRUE(left || boxed || (!finished && waiting)) << when << ": " << file << " lost";
    if (!left && !boxed) continue;
    for (const std::string& link : kReceivers) {
      const bool made = o.delivered.count(link) && o.delivered.at(link).count(file);
      const bool queued = o.queued.count(link + " " + file) > 0;
      EXPECT_TRUE(made || (!finished && queued))
          << when << ": " << file << " for " << link << " neither made nor queued";
    }
  }
  if (!finished) return;
  EXPECT_TRUE(o.queued.empty()) << when;
  // A TIC whose delete failed once its file was gone waits as a TIC whose file never came; a
  // passed file whose delete failed once every link had it stays, logged; anything else left
  // in the inbound was not tossed.
  for (const std::string& f : st.List("in")) {
    bool orphan = false;
    for (const Arrival& a : kArrivals) {
      orphan |= f == a.tic && !st.Exists(std::string("in/") + a.file);
      orphan |= f == a.file && !st.Exists(std::string("in/") + a.tic) &&
                log.find(" passed file (" + st.Path("in/" + f) + ") not deleted from inbound") !=
                    std::string::npos;
    }
    if (!orphan) ADD_FAILURE() << when << ": in/" << f << " left";
  }
  // A TIC left in the outbound that no flow file names is never sent; the run clears it.
  for (const char* dir : {"out", "pass"}) {
    for (const std::string& f : st.List(dir)) {
      if (EndsWithTic(f) && !o.named_tics.count(st.Path(std::string(dir) + "/" + f)))
        ADD_FAILURE() << when << ": " << dir << "/" << f << " named by no flow file";
    }
  }
}

TEST_F(TossFaultSweep, EveryFailedChangeLosesNothingAndTheNextRunFinishes) {
  for (int n = 1;; ++n) {
    SCOPED_TRACE("change " + std::to_string(n) + " failed");
    Lay();
    const std::string failed_log = Toss(n);
    const bool met_no_fault = changes_ < n;
    Check(*st_, failed_log, Look(*st_), met_no_fault, "after the failed run");
    if (met_no_fault) break;
    const std::string next_log = Toss(0);
    Check(*st_, failed_log + next_log, Look(*st_), true, "after the next run");
    ASSERT_LT(n, 1000);
  }
}

}  // namespace
}  // namespace quvix::testing
