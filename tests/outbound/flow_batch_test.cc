#include "quvix/outbound/flow_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "quvix/outbound/outbound.h"
#include "tests/support/disk_wrapper.h"
#include "tests/support/outbound_fixture.h"

namespace quvix {
namespace {

using testing::Crlf;
using testing::RunFixture;

// Counts the appending opens of flow files; the next creates of TICs may find their name
// taken (clashes) or the file system full (full).
class CountingDisk : public testing::DiskWrapper {
 public:
  using DiskWrapper::DiskWrapper;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    if (m == WriteMode::kAppendNoLink && p.size() > 4 && p.compare(p.size() - 4, 2, ".f") == 0 &&
        p.compare(p.size() - 2, 2, "lo") == 0)
      ++flow_opens;
    if (m == WriteMode::kExclusivePrivate && clashes > 0) {
      --clashes;
      if (e) *e = Status::Error("create (" + p + "): File exists", EEXIST);
      return nullptr;
    }
    std::unique_ptr<OutputFile> out = DiskWrapper::OpenWrite(p, m, e);
    if (m == WriteMode::kExclusivePrivate && out && full > 0) {
      --full;
      return std::make_unique<Unwritable>();
    }
    if (m == WriteMode::kAppendNoLink && out && p == half_written) {
      return std::make_unique<HalfWritten>(std::move(out));
    }
    return out;
  }
  int flow_opens = 0;
  int clashes = 0;
  int full = 0;
  std::string half_written;  // appends to this path write half of their bytes, then fail

 private:
  struct Unwritable : OutputFile {
    Status Write(std::string_view) override {
      return Status::Error("write: No space left on device", ENOSPC);
    }
    Status Sync() override { return Status::Ok(); }
    Status Close() override { return Status::Ok(); }
  };
  struct HalfWritten : OutputFile {
    explicit HalfWritten(std::unique_ptr<OutputFile> real) : real(std::move(real)) {}
    Status Write(std::string_view data) override {
      (void)real->Write(data.substr(0, data.size() / 2));
      return Status::Error("write: No space left on device", ENOSPC);
    }
    Status Sync() override { return real->Sync(); }
    Status Close() override { return real->Close(); }
    Status Truncate(uint64_t size) override { return real->Truncate(size); }
    std::unique_ptr<OutputFile> real;
  };
};

// Stands still at millis, so that only the test says when a second has passed; while moving it
// is the fixture's clock (for waits that must run out).
class StillClock : public Clock {
 public:
  explicit StillClock(Clock& moving) : moving_(moving) {}
  int64_t Now() override { return moving_.Now(); }
  int64_t NowMillis() override { return moving ? moving_.NowMillis() : millis; }
  int64_t MonotonicMillis() override { return moving ? moving_.MonotonicMillis() : millis; }
  std::tm Local(int64_t t) override { return moving_.Local(t); }
  std::tm Utc(int64_t t) override { return moving_.Utc(t); }
  int64_t millis = 1000000;
  bool moving = false;

 private:
  Clock& moving_;
};

class FlowBatchTest : public RunFixture {
 protected:
  FlowBatchTest()
      : disk_(PosixDisk()),
        still_(clock_),
        counted_{disk_, still_, console_},
        bctx_(counted_, log_, config_),
        namer_(bctx_.clock, bctx_.serial) {
    tic_.area = "NODEDIFF";
    tic_.crc = "1a2b3c";
    tic_.origin = tic_.from = "2:5020/9";
    tic_.pw = "in";
    tic_.size = "5";
    area_.Path = station_.Path("files/");
    for (const char* address : {"2:5020/2", "2:5020/3"}) {
      LinkRecord link;
      link.Link = address;
      link.Aka = "2:5020/1";
      link.OutboundMode = OutboundModeType::kBso;
      link.BSOFlavour = BsoFlavourType::kNormal;
      links_.push_back(link);
    }
    config_.main.BINKOUTBOUNDDIR = station_.Path("out/");
  }

  // The received file tic_.file, filed in the area.
  ForwardedFile Filed() {
    return ForwardedFile::Filed(tic_.file, *area_.Path + tic_.file,
                                ReceivedTicText(bctx_, tic_, area_), station_.Path("in/"));
  }

  // The deliveries of file (tic_.file in the area) to both links, queued.
  std::vector<QueuedDelivery> QueueBoth(DeliveryQueue& queue, const ForwardedFile& file) {
    std::vector<QueuedDelivery> entries;
    for (const LinkRecord& link : links_)
      entries.push_back(DeliveryOf(file, {link, link.Link}, FileInfo{}));
    EXPECT_TRUE(queue.AddAll(&entries).ok());
    return entries;
  }

  // Hands count files to both links through batch, each delivery queued first; returns the
  // expected flow file of each link. The files are named F<first>.ZIP on.
  std::vector<std::string> Hand(FlowBatch& batch, DeliveryQueue& queue, int count, int first = 0) {
    std::vector<std::string> flows(links_.size());
    for (int i = first; i < first + count; ++i) {
      tic_.file = "F" + std::to_string(i) + ".ZIP";
      ForwardedFile file = Filed();
      const std::vector<QueuedDelivery> entries = QueueBoth(queue, file);
      for (size_t l = 0; l < links_.size(); ++l) {
        EXPECT_EQ(
            HandToLink(bctx_, namer_, file, {links_[l], links_[l].Link}, batch, entries[l].id),
            Handed::kPending);
        // The TIC is there at once: the one name new in the directory.
        std::vector<std::string> fresh;
        for (const std::string& t : Tics("out"))
          if (seen_.insert(t).second) fresh.push_back(t);
        EXPECT_EQ(fresh.size(), 1u);
        for (const std::string& t : fresh)
          flows[l] += Crlf({*area_.Path + tic_.file, "^" + station_.Path("out/" + t)});
      }
    }
    return flows;
  }

  std::vector<std::string> Tics(const std::string& rel) {
    std::vector<std::string> tics;
    for (const std::string& name : station_.List(rel)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".TIC") tics.push_back(name);
    }
    return tics;
  }

  size_t PendingInFile() {
    return DeliveryQueue(bctx_.disk, station_.Path("quvix.que")).Pending().size();
  }

  CountingDisk disk_;
  StillClock still_;
  Platform counted_;
  Context bctx_;
  TicNamer namer_;
  TicRecord tic_;
  AreaRecord area_;
  std::vector<LinkRecord> links_;
  std::set<std::string> seen_;
};

TEST_F(FlowBatchTest, LinesWaitForTheAppendAndReachEachFlowFileInOrderWithOneOpen) {
  DeliveryQueue queue(bctx_.disk, station_.Path("quvix.que"));
  FlowBatch batch(bctx_, &queue, namer_, TicWrites::kInline);
  const std::vector<std::string> flows = Hand(batch, queue, 30);
  EXPECT_EQ(batch.waiting(), 60u);
  // Within the second nothing is appended and every delivery stays queued.
  batch.FlushIfDue();
  EXPECT_FALSE(station_.Exists("out/139c0002.flo"));
  EXPECT_FALSE(station_.Exists("out/139c0003.flo"));
  EXPECT_EQ(PendingInFile(), 60u);
  still_.millis += kFlowBatchMillis - 1;
  batch.FlushIfDue();
  EXPECT_EQ(disk_.flow_opens, 0);
  still_.millis += 1;
  batch.FlushIfDue();
  EXPECT_EQ(batch.waiting(), 0u);
  EXPECT_EQ(station_.Read("out/139c0002.flo"), flows[0]);
  EXPECT_EQ(station_.Read("out/139c0003.flo"), flows[1]);
  EXPECT_EQ(disk_.flow_opens, 2);
  EXPECT_EQ(Tics("out").size(), 60u);
  EXPECT_FALSE(station_.Exists("out/139c0002.bsy"));
  EXPECT_FALSE(station_.Exists("out/139c0003.bsy"));
  // Appended means done, in the queue's file too.
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(PendingInFile(), 0u);
  EXPECT_EQ(LogText().find("! "), std::string::npos) << LogText();
}

// A batch is appended as soon as either limit is reached, never before, and batches cut by a
// limit give the same flow files as one batch would.
TEST_F(FlowBatchTest, ABatchIsAppendedWhenItsLinesOrBytesReachTheLimit) {
  struct Case {
    const char* what;
    FlowBatchLimits limits;
  };
  const Case cases[] = {
      {"the run's limits", {}},
      {"lines", {6, SIZE_MAX}},
      {"bytes", {SIZE_MAX, 8 * 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(station_.Path("out"));
    std::filesystem::remove(station_.Path("quvix.que"));
    seen_.clear();
    disk_.flow_opens = 0;
    DeliveryQueue queue(bctx_.disk, station_.Path("quvix.que"));
    FlowBatch batch(bctx_, &queue, namer_, TicWrites::kInline, c.limits);
    std::vector<std::string> flows(links_.size());
    int flushes = 0;
    for (int i = 0; flushes < 2; ++i) {
      const std::vector<std::string> more = Hand(batch, queue, 1, i);
      for (size_t l = 0; l < links_.size(); ++l) flows[l] += more[l];
      const bool due = batch.waiting() >= c.limits.lines || batch.waiting_bytes() >= c.limits.bytes;
      const size_t waited = batch.waiting();
      ASSERT_EQ(batch.FlushIfDue(), due) << "after " << i + 1 << " files";
      if (!due) continue;
      ++flushes;
      EXPECT_GT(waited, 2u);  // not at the first file: the limit was what cut the batch
      EXPECT_EQ(batch.waiting(), 0u);
      EXPECT_EQ(batch.waiting_bytes(), 0u);
      EXPECT_EQ(disk_.flow_opens, 2 * flushes);
      EXPECT_EQ(station_.Read("out/139c0002.flo"), flows[0]);
      EXPECT_EQ(station_.Read("out/139c0003.flo"), flows[1]);
      EXPECT_TRUE(queue.empty());
    }
  }
}

TEST_F(FlowBatchTest, ANodeHeldByAnotherProgramIsWaitedForOnlyAtTheAppend) {
  station_.MakeDir("out");
  station_.Write("out/139c0002.bsy", "mailer");
  DeliveryQueue queue(bctx_.disk, station_.Path("quvix.que"));
  FlowBatch batch(bctx_, &queue, namer_, TicWrites::kInline);
  const std::vector<std::string> flows = Hand(batch, queue, 3);
  EXPECT_EQ(LogText().find("busy flag"), std::string::npos);
  still_.moving = true;
  clock_.jump_millis = 10000;  // the minute runs out after a few polls
  batch.FlushAll();
  EXPECT_NE(LogText().find("!  busy flag (" + station_.Path("out/139c0002.bsy") +
                           ") still present, going on\n"),
            std::string::npos)
      << LogText();
  // As before: the lines go in all the same, and the other program's busy file stays.
  EXPECT_EQ(station_.Read("out/139c0002.flo"), flows[0]);
  EXPECT_EQ(station_.Read("out/139c0003.flo"), flows[1]);
  EXPECT_EQ(station_.Read("out/139c0002.bsy"), "mailer");
  EXPECT_FALSE(station_.Exists("out/139c0003.bsy"));
}

TEST_F(FlowBatchTest, AFailedAppendTakesItsTicsBackAndKeepsItsDeliveriesQueued) {
  station_.MakeDir("out/139c0002.flo");  // a directory: it cannot be appended to
  DeliveryQueue queue(bctx_.disk, station_.Path("quvix.que"));
  FlowBatch batch(bctx_, &queue, namer_, TicWrites::kInline);
  const std::vector<std::string> flows = Hand(batch, queue, 3);
  batch.FlushAll();
  // The other node's lines went in; the failed node's TICs are gone and its entries wait.
  EXPECT_EQ(station_.Read("out/139c0003.flo"), flows[1]);
  EXPECT_EQ(Tics("out").size(), 3u);
  for (const std::string& t : Tics("out")) EXPECT_NE(flows[1].find(t), std::string::npos) << t;
  const std::vector<QueuedDelivery> pending = queue.Pending();
  ASSERT_EQ(pending.size(), 3u);
  for (const QueuedDelivery& entry : pending) EXPECT_EQ(entry.address, "2:5020/2");
  EXPECT_EQ(PendingInFile(), 3u);
  const std::string log = LogText();
  for (int i = 0; i < 3; ++i) {
    const std::string name = "F" + std::to_string(i) + ".ZIP";
    EXPECT_NE(
        log.find("!  can't write flow file (" + station_.Path("out/139c0002.flo") + "): open (" +
                 station_.Path("out/139c0002.flo") + "): Is a directory\n!  file (" + name +
                 ") for link (2:5020/2) kept in queue for the next run\n"),
        std::string::npos)
        << log;
  }
  EXPECT_FALSE(station_.Exists("out/139c0002.bsy"));
}

TEST_F(FlowBatchTest, AnAppendThatFailsHalfWayLeavesNoPartOfALine) {
  station_.Write("out/139c0002.flo", "/files/old.zip\r\n");
  disk_.half_written = station_.Path("out/139c0002.flo");
  DeliveryQueue queue(bctx_.disk, station_.Path("quvix.que"));
  FlowBatch batch(bctx_, &queue, namer_, TicWrites::kInline);
  const std::vector<std::string> flows = Hand(batch, queue, 1);
  batch.FlushAll();
  EXPECT_EQ(station_.Read("out/139c0002.flo"), "/files/old.zip\r\n");
  // The other node's lines went in; the failed node's TIC is gone and its entry waits.
  EXPECT_EQ(station_.Read("out/139c0003.flo"), flows[1]);
  EXPECT_EQ(Tics("out").size(), 1u);
  ASSERT_EQ(queue.Pending().size(), 1u);
  EXPECT_EQ(queue.Pending()[0].address, "2:5020/2");
  EXPECT_NE(LogText().find("No space left on device"), std::string::npos) << LogText();
}

TEST_F(FlowBatchTest, LinesNeverJoinALastLineThatLacksItsEnd) {
  station_.Write("out/139c0002.flo", "/files/cut.z");  // a write cut short
  station_.Write("out/139c0003.flo", "/files/whole.zip\r\n");
  DeliveryQueue queue(bctx_.disk, station_.Path("quvix.que"));
  FlowBatch batch(bctx_, &queue, namer_, TicWrites::kInline);
  const std::vector<std::string> flows = Hand(batch, queue, 2);
  batch.FlushAll();
  EXPECT_EQ(station_.Read("out/139c0002.flo"), "/files/cut.z\r\n" + flows[0]);
  EXPECT_EQ(station_.Read("out/139c0003.flo"), "/files/whole.zip\r\n" + flows[1]);
}

// With a TIC writer, a TIC whose name proves taken is written under another one and its lines
// name that; one that cannot be written is logged, and its delivery waits in the queue with no
// line appended.
TEST_F(FlowBatchTest, TicsOfTheWriterThatFailAreWrittenAnewOrLeftQueued) {
  DeliveryQueue queue(bctx_.disk, station_.Path("quvix.que"));
  FlowBatch batch(bctx_, &queue, namer_, TicWrites::kInline);
  disk_.clashes = 1;  // the first TIC (2:5020/2)
  tic_.file = "F0.ZIP";
  ForwardedFile file = Filed();
  const std::vector<QueuedDelivery> entries = QueueBoth(queue, file);
  EXPECT_EQ(HandToLink(bctx_, namer_, file, {links_[0], links_[0].Link}, batch, entries[0].id),
            Handed::kPending);
  disk_.full = 1;  // the TIC of 2:5020/3
  EXPECT_EQ(HandToLink(bctx_, namer_, file, {links_[1], links_[1].Link}, batch, entries[1].id),
            Handed::kPending);
  batch.FlushAll();
  const std::vector<std::string> tics = Tics("out");
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_EQ(station_.Read("out/139c0002.flo"),
            Crlf({*area_.Path + "F0.ZIP", "^" + station_.Path("out/" + tics[0])}));
  EXPECT_NE(station_.Read("out/" + tics[0]).find("To 2:5020/2"), std::string::npos);
  EXPECT_FALSE(station_.Exists("out/139c0003.flo"));
  const std::vector<QueuedDelivery> pending = queue.Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].address, "2:5020/3");
  const std::string log = LogText();
  EXPECT_NE(log.find("!  couldn't write tic (QX"), std::string::npos) << log;
  EXPECT_NE(log.find("): write: No space left on device\n!  file (F0.ZIP) for link (2:5020/3) "
                     "kept in queue for the next run\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("2:5020/2) kept"), std::string::npos) << log;
}

}  // namespace
}  // namespace quvix
