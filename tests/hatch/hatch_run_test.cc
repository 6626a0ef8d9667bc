// Hatch and AutoHatch called in-process, where the disk can fail and the clock can be set:
// unreadable files, failed copies, the month change, and faults at every step of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "quvix/base/fatal.h"
#include "quvix/hatch/autohatch.h"
#include "quvix/hatch/hatch.h"
#include "quvix/hatch/hatch_list.h"
#include "quvix/outbound/delivery_queue.h"
#include "tests/hatch/hatch_fixture.h"
#include "tests/support/dying_disk.h"

namespace quvix {
namespace {

using testing::HatchFixture;
using testing::kLongBox;
using testing::kShortBox;

using HatchRunTest = HatchFixture;

// A file that cannot be read gets no TIC; a link whose copy fails gets neither file nor TIC,
// while the link sent from where the file lies still gets both; the file counts once.
TEST_F(HatchRunTest, UnreadableFileAndFailedCopies) {
  st_.Write("files/a.txt", "cannot be read");
  st_.Write("files/b.txt", "b data");
  disk_.unreadable = "files/a.txt";
  disk_.failing_copies = ".b.txt.part";
  HatchRun run(ctx_);
  HatchRequest request;
  request.area_tag = "news";
  request.mask = st_.Path("files/*.txt");
  request.description = "two files";
  Hatch(ctx_, run, request);

  EXPECT_TRUE(Logged(" can't read file (a.txt), not hatched")) << LogText();
  EXPECT_TRUE(Logged(" can't copy file (")) << LogText();
  // The two box links that did not get b.txt wait for it in the delivery queue.
  DeliveryQueue queue(PosixDisk(), st_.Path("quvix.que"));
  std::vector<std::string> queued;
  for (const QueuedDelivery& entry : queue.Pending()) {
    queued.push_back(entry.address + " " + entry.name);
    EXPECT_EQ(entry.source, st_.Path("files/b.txt"));
    EXPECT_NE(entry.tic.find("\r\nFile b.txt\r\n"), std::string::npos) << entry.tic;
  }
  EXPECT_EQ(queued, (std::vector<std::string>{"2:5020/3 b.txt", "2:5020/4 b.txt"}));
  EXPECT_EQ(TicFiles("out"), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(st_.List(kShortBox), std::vector<std::string>{});
  EXPECT_EQ(st_.List(kLongBox), std::vector<std::string>{});
  EXPECT_EQ(st_.Read("out/139c0002.flo").find("a.txt"), std::string::npos);
  EXPECT_EQ(run.announce.run_file_count, 1u);
  EXPECT_EQ(run.announce.run_file_bytes, 6u);
  // The scratch TICs in HOMEDIR are gone, placed or taken back.
  for (const std::string& name : st_.List("")) EXPECT_NE(name.rfind("QX", 0), 0u) << name;
}

class AutoHatchRunTest : public HatchFixture {
 protected:
  AutoHatchRunTest() {
    AutohatchRecord block;
    block.AreaTag = "NEWS";
    block.FILE = {"*.txt"};
    block.FILESLIMIT = 1;
    block.SIZELIMIT = 1000000;
    config_.autohatches = {block};
  }
  std::vector<std::string> Listed() {
    HatchedNames names;
    HatchListState state;
    ReadHatchList(PosixDisk(), st_.Path("area/news/NEWS.qvx"), names, state);
    return names.names();
  }
};

// A limit reached on the last day of a month is lifted on the first of the next.
TEST_F(AutoHatchRunTest, MonthChange) {
  for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt"})
    st_.Write(std::string("area/news/") + name, name);
  clock_.millis = 1769860800000;  // Sat 31 Jan 2026 12:00 UTC
  AutoHatch(ctx_);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"f1.txt", "f2.txt"}));
  EXPECT_NE(st_.Read("area/news/NEWS.qvx").find("LimitDate \"2026-01-31\"\r\nCurrentDate \"31\""),
            std::string::npos);

  clock_.millis += 11 * 3600 * 1000;  // 23:00 the same day
  AutoHatch(ctx_);
  EXPECT_TRUE(Logged(" (NEWS) :: Limit End"));
  EXPECT_EQ(Listed().size(), 2u);

  clock_.millis += 2 * 3600 * 1000;  // Sun 1 Feb, 01:00
  AutoHatch(ctx_);
  EXPECT_EQ(Listed(), (std::vector<std::string>{"f1.txt", "f2.txt", "f3.txt", "f4.txt"}));
  EXPECT_EQ(TicFiles(kShortBox),
            (std::vector<std::string>{"f1.txt", "f2.txt", "f3.txt", "f4.txt"}));
}

// When neither the delivery queue nor the BSO link's flow file can be written, the box links
// get the file at once and it is not recorded as hatched: the next portion hands it out again,
// and the BSO link, which never got it, gets it then.
TEST_F(AutoHatchRunTest, AFileThatMissedALinkUnqueuedGoesOutAgain) {
  config_.autohatches[0].FILESLIMIT = 100;
  st_.Write("area/news/f1.txt", "f1");
  disk_.failing_writes = {"quvix.que", ".flo"};
  AutoHatch(ctx_);
  EXPECT_TRUE(Logged(" (f1.txt) did not reach every link, hatched again next time")) << LogText();
  EXPECT_EQ(Listed(), std::vector<std::string>{});
  EXPECT_EQ(TicFiles(kShortBox), std::vector<std::string>{"f1.txt"});
  EXPECT_EQ(Tics("out"), std::vector<std::string>{});  // taken back with its flow line

  disk_.failing_writes.clear();
  AutoHatch(ctx_);
  EXPECT_EQ(Listed(), std::vector<std::string>{"f1.txt"});
  EXPECT_EQ(TicFiles("out"), std::vector<std::string>{"f1.txt"});
  EXPECT_NE(st_.Read("out/139c0002.flo").find("f1.txt"), std::string::npos);
}

// Whichever change of the run fails, the hatch list is the old one or a complete new one, a
// name in it has its TICs or is queued for the link that lacks it, and every data file in a
// box has its TIC beside it.
TEST_F(AutoHatchRunTest, FaultAtEveryStep) {
  config_.autohatches[0].FILESLIMIT = 100;
  const std::string old_list = FormatHatchList({"old.txt"}, false, clock_.Local(clock_.Now()));
  for (int n = 1;; ++n) {
    std::error_code ec;
    std::filesystem::remove_all(st_.Path("boxes"), ec);
    std::filesystem::remove_all(st_.Path("out"), ec);
    std::filesystem::remove(st_.Path("quvix.que"), ec);
    for (const char* name : {"old.txt", "f1.txt", "f2.txt", "f3.txt"})
      st_.Write(std::string("area/news/") + name, name);
    st_.Write("area/news/NEWS.qvx", old_list);
    disk_.FailAt(n);
    try {
      AutoHatch(ctx_);
    } catch (const FatalError&) {
    }
    const int changes = disk_.changes();
    disk_.FailAt(0);

    const std::string list = st_.Read("area/news/NEWS.qvx");
    const std::vector<std::string> listed = Listed();
    // A new list is whole: it ends with its LimitEnd line and keeps the names it was read with;
    // or it is the old list with the names hatched so far appended to it.
    const std::string ending = "\r\nLimitEnd No\r\n";
    const bool whole = list.size() > ending.size() &&
                       list.compare(list.size() - ending.size(), ending.size(), ending) == 0;
    const bool appended = list.rfind(old_list, 0) == 0;
    EXPECT_TRUE((whole || appended) && !listed.empty() && listed[0] == "old.txt") << n << ":\n"
                                                                                  << list;
    std::set<std::string> boxed_tics, bso_tics;
    for (const std::string& f : TicFiles(kShortBox)) boxed_tics.insert(f);
    for (const std::string& f : TicFiles("out")) bso_tics.insert(f);
    std::set<std::string> queued;
    DeliveryQueue queue(PosixDisk(), st_.Path("quvix.que"));
    for (const QueuedDelivery& entry : queue.Pending())
      queued.insert(entry.address + " " + entry.name);
    for (size_t i = 1; i < listed.size(); ++i) {
      EXPECT_TRUE(boxed_tics.count(listed[i]) || queued.count("2:5020/3 " + listed[i]))
          << n << listed[i];
      EXPECT_TRUE(bso_tics.count(listed[i]) || queued.count("2:5020/2 " + listed[i]))
          << n << listed[i];
    }
    for (const std::string& f : st_.List(kShortBox)) {
      if (f.size() > 4 && f.substr(f.size() - 4) == ".TIC") continue;
      EXPECT_TRUE(boxed_tics.count(f)) << n << ": " << f << " without its TIC";
    }
    EXPECT_EQ(boxed_tics.count("old.txt"), 0u) << n;
    if (changes < n) {  // the run met no fault
      EXPECT_EQ(listed, (std::vector<std::string>{"old.txt", "f1.txt", "f2.txt", "f3.txt"}));
      break;
    }
    ASSERT_LT(n, 500);
  }
}

// Killed at each of its changes in turn, a run repeats at most the file it was handing out:
// the next run hatches every other file only once to each link (sent or queued), and the list
// it leaves names every file once.
TEST_F(AutoHatchRunTest, AKilledRunRepeatsAtMostTheFileInHand) {
  config_.autohatches[0].FILESLIMIT = 100;
  config_.links.resize(2);  // one BSO link, one box link
  config_.areas[0].Link = {"2:5020/2", "2:5020/3"};
  testing::DyingDisk disk(PosixDisk(), 0);
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  ctx.program_dir = st_.dir();
  const std::vector<std::string> files = {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"};
  bool finished = false;
  for (int n = 1; n < 400 && !finished; ++n) {
    SCOPED_TRACE("killed at change " + std::to_string(n));
    std::error_code ec;
    for (const char* dir : {"boxes", "out", "area"}) std::filesystem::remove_all(st_.Path(dir), ec);
    std::filesystem::remove(st_.Path("quvix.que"), ec);
    for (const std::string& name : files) st_.Write("area/news/" + name, name);
    disk.DieAt(n);
    try {
      AutoHatch(ctx);
    } catch (const FatalError&) {  // a step that is fatal when it fails ends the run there
    }
    finished = !disk.died();
    disk.DieAt(0);
    // The next run; a node busy file the "killed" run left names this very process.
    for (const std::string& name : st_.List("out"))
      if (name.find(".bsy") != std::string::npos) std::filesystem::remove(st_.Path("out/" + name));
    AutoHatch(ctx);

    std::multiset<std::string> boxed, flowed, queued;
    for (const std::string& f : TicFiles(kShortBox)) boxed.insert(f);
    for (const std::string& f : TicFiles("out")) flowed.insert(f);
    DeliveryQueue queue(PosixDisk(), st_.Path("quvix.que"));
    for (const QueuedDelivery& entry : queue.Pending())
      queued.insert(entry.address + " " + entry.name);
    size_t repeated = 0;
    for (const std::string& f : files) {
      const size_t to_box = boxed.count(f) + queued.count("2:5020/3 " + f);
      const size_t to_bso = flowed.count(f) + queued.count("2:5020/2 " + f);
      EXPECT_GE(to_box, 1u) << f;
      EXPECT_GE(to_bso, 1u) << f;
      repeated += to_box - 1 + to_bso - 1;
    }
    EXPECT_LE(repeated, 2u);  // the file in hand, to each of the two links
    // A next run that found nothing new has marked the block complete instead.
    std::vector<std::string> listed = Listed();
    std::sort(listed.begin(), listed.end());
    if (!st_.Exists("area/news/NEWS_complete.qvx")) {
      EXPECT_EQ(listed, files);
    }
    if (HasFailure()) break;
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace quvix
