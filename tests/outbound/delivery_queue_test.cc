#include "quvix/outbound/delivery_queue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "quvix/platform/platform.h"
#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Station;

// The id stays unset until the queue assigns it; address and tic are what tell entries apart in
// the tests.
QueuedDelivery Entry(const std::string& address, const std::string& tic) {
  QueuedDelivery e;
  e.address = address;
  e.name = "news.zip";
  e.source = "/ftn/area/news/news.zip";
  e.sent_from = "/ftn/area/news/news.zip";
  e.size = 4096;
  e.mtime = 1700000000;
  e.tic = tic;
  return e;
}

TEST(DeliveryQueueFormat, EveryByteOfAnEntrySurvivesItsLine) {
  QueuedDelivery e = Entry("2:5020/3", "Area NEWS\r\nDesc a\ttab \\ and \x1a\r\nFile news.zip\r\n");
  e.id = 7;
  e.passthrough = true;
  e.source = "/ftn/pass\tthrough/news.zip";
  const std::string line = FormatQueuedDelivery(e);
  for (char c : line) {
    EXPECT_TRUE(c == '\t' || static_cast<unsigned char>(c) >= 0x20) << line;
  }
  // Stored queues of earlier runs hold control bytes as \xhh with lower-case digits.
  EXPECT_NE(line.find("NEWS\\x0d\\x0aDesc"), std::string::npos) << line;
  QueuedDelivery back;
  ASSERT_TRUE(ParseQueuedDelivery(line, &back)) << line;
  EXPECT_EQ(back.id, 7u);
  EXPECT_EQ(back.address, e.address);
  EXPECT_EQ(back.source, e.source);
  EXPECT_EQ(back.sent_from, e.sent_from);
  EXPECT_TRUE(back.passthrough);
  EXPECT_FALSE(back.hatched);
  EXPECT_EQ(back.size, e.size);
  EXPECT_EQ(back.mtime, e.mtime);
  EXPECT_EQ(back.tic, e.tic);
  QueuedDelivery hatched = e;
  hatched.passthrough = false;
  hatched.hatched = true;
  ASSERT_TRUE(ParseQueuedDelivery(FormatQueuedDelivery(hatched), &back));
  EXPECT_TRUE(back.hatched);
  EXPECT_FALSE(back.passthrough);
  // A line cut anywhere is no entry.
  for (size_t cut = 0; cut < line.size(); ++cut) {
    QueuedDelivery part;
    EXPECT_FALSE(ParseQueuedDelivery(line.substr(0, cut), &part)) << line.substr(0, cut);
  }
}

TEST(DeliveryQueue, KeepsWhatIsNotDoneAcrossRunsAndIgnoresACutLine) {
  Station st;
  Disk& disk = PosixDisk();
  const std::string path = st.Path("quvix.que");
  uint64_t second = 0;
  {
    DeliveryQueue q(disk, path);
    EXPECT_TRUE(q.empty());
    QueuedDelivery a = Entry("2:5020/2", "first"), b = Entry("2:5020/3", "second");
    ASSERT_TRUE(q.Add(&a).ok());
    ASSERT_TRUE(q.Add(&b).ok());
    EXPECT_NE(a.id, b.id);
    ASSERT_TRUE(q.Done(a.id).ok());
    second = b.id;
  }
  // A run killed in the middle of an append left part of a line (marking the second done).
  const std::string whole = st.Read("quvix.que");
  st.Write("quvix.que", whole + "D\t" + std::to_string(second) + "\t");
  uint64_t next = 0;
  {
    DeliveryQueue q(disk, path);
    std::vector<QueuedDelivery> pending = q.Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].address, "2:5020/3");
    EXPECT_EQ(pending[0].tic, "second");
    QueuedDelivery c = Entry("2:5020/5", "third");
    ASSERT_TRUE(q.Add(&c).ok());
    // Ids must differ from those still pending, or marking one entry done would strike the other.
    EXPECT_GT(c.id, pending[0].id);
    next = c.id;
    ASSERT_TRUE(q.Compact().ok());
    const std::string compacted = st.Read("quvix.que");
    // One line for each of the two pending entries: the finished first entry and the cut record
    // are gone.
    EXPECT_EQ(std::count(compacted.begin(), compacted.end(), '\n'), 2) << compacted;
    // Marked done after Compact, so the record has to reach the rewritten file; otherwise this
    // entry would be back in the next run.
    ASSERT_TRUE(q.Done(pending[0].id).ok());
  }
  {
    DeliveryQueue q(disk, path);
    ASSERT_EQ(q.Pending().size(), 1u);
    EXPECT_EQ(q.Pending()[0].id, next);
    ASSERT_TRUE(q.Done(next).ok());
    ASSERT_TRUE(q.Compact().ok());
  }
  EXPECT_FALSE(st.Exists("quvix.que"));
}

// Stray bytes change no entry: a Ctrl-Z hides nothing after it, a CR does not turn a line
// that is no entry into one once the next line is appended, and an id that is no number or the
// largest one does not make the next id wrap round to one in use.
TEST(DeliveryQueue, StrayBytesChangeNoEntry) {
  Station st;
  Disk& disk = PosixDisk();
  const std::string path = st.Path("quvix.que");
  QueuedDelivery kept = Entry("2:5020/8", "kept"), stray = Entry("2:5020/9", "stray");
  kept.id = 3;
  stray.id = 5;
  st.Write("quvix.que", "garbage \x1a here\n" + FormatQueuedDelivery(kept) +
                            "\nD\t18446744073709551615x\t.\nD\t18446744073709551615\t.\n" +
                            FormatQueuedDelivery(stray) + "\r");
  QueuedDelivery a = Entry("2:5020/2", "first");
  {
    DeliveryQueue q(disk, path);
    ASSERT_TRUE(q.Add(&a).ok());
  }
  EXPECT_EQ(a.id, 4u);
  const std::vector<QueuedDelivery> pending = DeliveryQueue(disk, path).Pending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].tic, "kept");
  EXPECT_EQ(pending[1].id, a.id);
  EXPECT_EQ(pending[1].tic, "first");
}

// AddAll and DoneAll write their lines at once; a TIC recorded as placed comes back with its
// entry in the next run, unless the entry was done or the record was cut.
TEST(DeliveryQueue, PlacedTicsComeBackWithTheirPendingEntries) {
  Station st;
  Disk& disk = PosixDisk();
  const std::string path = st.Path("quvix.que");
  std::vector<QueuedDelivery> entries = {Entry("2:5020/2", "a"), Entry("2:5020/3", "b"),
                                         Entry("2:5020/4", "c"), Entry("2:5020/5", "d")};
  {
    DeliveryQueue q(disk, path);
    ASSERT_TRUE(q.AddAll(&entries).ok());
    ASSERT_TRUE(q.Placed({{entries[0].id, "/out/QX000001.TIC"},
                          {entries[1].id, "/out/QX000002.TIC"},
                          {entries[2].id, "/out/QX00\t03.TIC"}})
                    .ok());
    ASSERT_TRUE(q.DoneAll({entries[1].id}).ok());
  }
  const std::string whole = st.Read("quvix.que");
  // The group line, four entries, three placed TICs, one done.
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 2 * (1 + 4 + 3 + 1)) << whole;
  st.Write("quvix.que", whole + "T\t" + std::to_string(entries[3].id) + "\t/out/QX000004.TIC");
  DeliveryQueue q(disk, path);
  const std::vector<QueuedDelivery> pending = q.Pending();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0].placed_tic, "/out/QX000001.TIC");
  EXPECT_EQ(pending[1].placed_tic, "/out/QX00\t03.TIC");
  EXPECT_EQ(pending[2].placed_tic, "");
  EXPECT_EQ(pending[2].tic, "d");

  // Written anew, the queue still knows the TICs placed, also one recorded in this run.
  ASSERT_TRUE(q.Placed({{entries[3].id, "/out/QX000005.TIC"}}).ok());
  ASSERT_TRUE(q.Compact().ok());
  const std::vector<QueuedDelivery> compacted = DeliveryQueue(disk, path).Pending();
  ASSERT_EQ(compacted.size(), 3u);
  EXPECT_EQ(compacted[0].placed_tic, "/out/QX000001.TIC");
  EXPECT_EQ(compacted[1].placed_tic, "/out/QX00\t03.TIC");
  EXPECT_EQ(compacted[2].placed_tic, "/out/QX000005.TIC");
}

// A kill can cut even one write short. Wherever the write of a group of entries was cut, the
// next run finds all of them or none, and an entry it adds then has an id of its own.
TEST(DeliveryQueue, AGroupCutShortAddsNoneOfItsEntries) {
  Station st;
  Disk& disk = PosixDisk();
  const std::string path = st.Path("quvix.que");
  QueuedDelivery before = Entry("2:5020/1", "before");
  std::vector<QueuedDelivery> group = {Entry("2:5020/2", "a"), Entry("2:5020/3", "b"),
                                       Entry("2:5020/4", "c")};
  {
    DeliveryQueue q(disk, path);
    ASSERT_TRUE(q.Add(&before).ok());
  }
  const std::string head = st.Read("quvix.que");
  {
    DeliveryQueue q(disk, path);
    ASSERT_TRUE(q.AddAll(&group).ok());
  }
  const std::string whole = st.Read("quvix.que");
  for (size_t cut = head.size(); cut <= whole.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    st.Write("quvix.que", whole.substr(0, cut));
    QueuedDelivery later = Entry("2:5020/9", "later");
    std::vector<QueuedDelivery> pending;
    {
      DeliveryQueue q(disk, path);
      pending = q.Pending();
      ASSERT_TRUE(q.Add(&later).ok());
    }
    // The last line may lack only its line end.
    const bool all = cut + 1 >= whole.size();
    ASSERT_EQ(pending.size(), all ? 4u : 1u);
    EXPECT_EQ(pending[0].tic, "before");
    if (all) {
      EXPECT_EQ(pending[3].tic, "c");
    }
    const std::vector<QueuedDelivery> after = DeliveryQueue(disk, path).Pending();
    ASSERT_EQ(after.size(), pending.size() + 1);
    EXPECT_EQ(after.back().tic, "later");
    EXPECT_GT(later.id, pending.back().id);
  }
}

}  // namespace
}  // namespace quvix
