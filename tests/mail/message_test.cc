/*
 * Pins down how netmail messages are written to and read from .msg files: the exact bytes of
 * header and text, the choice of the next file number, and what stays on disk when a write fails,
 * is killed or meets another writer. The first tests compare a written message with bytes put
 * together by hand, or give hand-built headers to the reader. The later ones follow a message from
 * draft to numbered name, on disks that give a stale listing, stop or fail at a chosen change, or
 * record the order of their work. Loops over cases make a new context per case, so no case finds
 * the files of the one before.
 */
#include "quvix/mail/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "quvix/platform/platform.h"
#include "quvix/platform/process.h"
#include "tests/support/disk_wrapper.h"
#include "tests/support/dying_disk.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

// Low byte first, as the message header stores its numbers: 2345 is 0x0929 and becomes the bytes
// 29 09. Built byte by byte, so the result does not depend on the host's byte order.
std::string Word(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// Pads with zero bytes up to the width. A text as long as the field or longer would end up without
// a closing zero, so the expected texts must be shorter than their width.
std::string Field(const std::string& text, size_t width) {
  std::string f = text;
  f.resize(width, '\0');
  return f;
}

// The origin has no point and the destination has point 3, so a message from this sample carries a
// TOPT line but no FMPT line. Tests that need other kludges change the addresses first.
OutgoingMessage SampleMessage() {
  OutgoingMessage m;
  m.origin = {1, 2345, 52, 0};
  m.destination = {1, 2345, 100, 3};
  m.from = "Quvix Tic";
  m.to = "SysOp";
  m.subject = "New files";
  m.tearline = "--- Quvix Tic 1.04.1052.a (kernel-w32/tovo)";
  m.origin_text = "Tovo station";
  m.pid = "Quvix Tic 1.04.1052.a (kernel-w32/tovo)";
  m.attributes = 0x0185;
  return m;
}

// The serial the context's fresh generator will hand out first: a generator depends on nothing
// but its clock, which stands still in the test.
uint32_t PredictSerial(TestContext& t) {
  // A generator of its own, so that asking for the serial does not use up the one the context will
  // give to the message.
  SerialGenerator g;
  return g.NextSerial(t.clock);
}

TEST(WriteMessage, HeaderAndTextAreByteExact) {
  TestContext t;
  uint32_t serial = PredictSerial(t);
  ASSERT_TRUE(WriteMessage(t.ctx, SampleMessage(), {"line one\r", "line two\r"}, t.Path("2.msg")));

  // The four text fields take 36 + 36 + 72 + 20 = 164 bytes and the thirteen words 26 more, 190 in
  // all. The destination comes before the origin for node, zone and point, but after it for the
  // net.
  std::string expected = Field("Quvix Tic", 36) + Field("SysOp", 36) + Field("New files", 72) +
                         Field(" 1 Jan 00  12:30:00", 20) + Word(0) + Word(100) + Word(52) +
                         Word(0) + Word(2345) + Word(2345) + Word(1) + Word(1) + Word(3) + Word(0) +
                         Word(0) + Word(0x0185) + Word(0);
  char hex[16];
  // The serial is expected in upper-case hex without leading zeros. Sixteen bytes are enough, as
  // 32 bits give at most eight digits and the closing zero.
  std::snprintf(hex, sizeof hex, "%X", serial);
  expected += std::string("\x01MSGID: 1:2345/52 ") + hex + "\r";
  expected += "\x01TOPT 3\r";
  expected += "\x01INTL 1:2345/100 1:2345/52\r";
  expected += "\x01PID Quvix Tic 1.04.1052.a (kernel-w32/tovo)\r";
  expected += "line one\rline two\r";
  expected += "\r--- Quvix Tic 1.04.1052.a (kernel-w32/tovo)\r";
  // The origin line ends the file: no carriage return and no zero byte follow it.
  expected += " * Origin: Tovo station (1:2345/52)";
  EXPECT_EQ(t.Read("2.msg"), expected);
}

TEST(WriteMessage, PointsOriginPrefixAndFieldCuts) {
  TestContext t;
  OutgoingMessage m = SampleMessage();
  m.origin = {2, 5020, 1, 7};
  m.destination = {2, 5020, 9, 0};
  m.origin_text = " * Origin: already there";
  m.from = std::string(40, 'F');
  m.to = std::string(36, 'T');
  m.subject = std::string(90, 'S');
  ASSERT_TRUE(WriteMessage(t.ctx, m, {}, t.Path("x.msg")));
  std::string f = t.Read("x.msg");
  // One byte of each field is kept for the closing zero. The 40 letters of the sender are cut to
  // 35, and so are the 36 of the addressee, which would fill the field exactly; the subject's 90
  // become 71.
  EXPECT_EQ(f.substr(0, 36), std::string(35, 'F') + '\0');
  EXPECT_EQ(f.substr(36, 36), std::string(35, 'T') + '\0');
  EXPECT_EQ(f.substr(72, 72), std::string(71, 'S') + '\0');
  std::string text = f.substr(kMsgHeaderBytes);
  EXPECT_EQ(text.rfind("\x01MSGID: 2:5020/1.7 ", 0), 0u);
  // The literal is split after \x01 because F is a hex digit: written in one piece, the escape
  // would take it in as \x01F. INTL carries both addresses without their points, so the 7 is found
  // only in FMPT and MSGID.
  EXPECT_NE(text.find("\r\x01"
                      "FMPT 7\r\x01INTL 2:5020/9 2:5020/1\r"),
            std::string::npos);
  // The destination's point is 0 here, and a point of 0 gets no kludge.
  EXPECT_EQ(text.find("TOPT"), std::string::npos);
  // Not prefixed twice; the address is still appended, and nothing follows it.
  std::string tail = " * Origin: already there (2:5020/1.7)";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find(" * Origin:  * Origin:"), std::string::npos);
}

TEST(WriteMessage, UncreatableFileReportsFailure) {
  TestContext t;
  EXPECT_FALSE(WriteMessage(t.ctx, SampleMessage(), {}, t.Path("no/such/dir/1.msg")));
}

TEST(ReadMessage, ReadsBackWhatWasWritten) {
  TestContext t;
  OutgoingMessage m = SampleMessage();
  m.origin = {2, 5020, 1, 7};
  ASSERT_TRUE(WriteMessage(t.ctx, m, {"hello\r\n", "\r\n", "world\r"}, t.Path("1.msg")));
  NetmailMessage r = ReadMessage(t.ctx.disk, t.Path("1.msg"));
  EXPECT_EQ(r.from, "Quvix Tic");
  EXPECT_EQ(r.to, "SysOp");
  EXPECT_EQ(r.subject, "New files");
  EXPECT_EQ(r.origin, (FidoAddress{2, 5020, 1, 7}));
  EXPECT_EQ(r.destination, (FidoAddress{1, 2345, 100, 3}));
  // Five kludges (MSGID, TOPT, FMPT, INTL, PID), two body lines, the tearline and the origin line.
  // The empty body line and the empty line before the tearline are dropped, which is why "world"
  // directly follows "hello".
  ASSERT_EQ(r.lines.size(), 9u);
  EXPECT_EQ(r.lines[5], "hello");
  EXPECT_EQ(r.lines[6], "world");
  EXPECT_EQ(r.lines[8], " * Origin: Tovo station (2:5020/1.7)");
}

// Zones and points stay zero, so whatever a test reads there can only come from the kludges. The
// parameters name the origin first, though the destination's node is stored before it. Each
// replacement is as long as what it replaces, which keeps the later offsets right.
std::string RawHeader(uint16_t orig_node, uint16_t orig_net, uint16_t dest_node,
                      uint16_t dest_net) {
  std::string h(kMsgHeaderBytes, '\0');
  h.replace(0, 4, "Joe\0", 4);
  h.replace(36, 6, "Robot\0", 6);
  h.replace(72, 5, "pass\0", 5);
  h.replace(166, 2, Word(dest_node));
  h.replace(168, 2, Word(orig_node));
  h.replace(172, 2, Word(orig_net));
  h.replace(174, 2, Word(dest_net));
  return h;
}

TEST(ReadMessage, KludgesSetZonesAndPoints) {
  struct Case {
    const char* name;
    std::string text;
    FidoAddress origin, destination;
  };
  // An accepted INTL replaces zone, net and node of both addresses: 2345/52 in the header becomes
  // 2:5020/1. A MSGID alone replaces the origin and lends only its zone to the destination, so
  // 3:1/2 leaves 2345/100 as 3:2345/100. A refused kludge leaves the header's values with zone 0.
  const Case cases[] = {
      {"msgid with domain, no intl",
       "\x01MSGID: 1:2345/52.7@fidonet 1234abcd\rbody\r",
       {1, 2345, 52, 7},
       {1, 2345, 100, 0}},
      {"no kludges", "two\r\n\r\nwords", {0, 2345, 52, 0}, {0, 2345, 100, 0}},
      {"intl and topt, later line wins",
       "\x01INTL 2:5020/9 2:5020/1\r\x01TOPT 4\r\x01TOPT 5\r\x01"
       "FMPT 3\r",
       {2, 5020, 1, 3},
       {2, 5020, 9, 5}},
      {"intl without blank is ignored", "\x01INTL 2:5020/9\r", {0, 2345, 52, 0}, {0, 2345, 100, 0}},
      {"intl with zone 0 is ignored",
       "\x01INTL 0:5020/9 0:5020/1\r",
       {0, 2345, 52, 0},
       {0, 2345, 100, 0}},
      {"msgid without serial is ignored",
       "\x01MSGID: 1:2345/52\r",
       {0, 2345, 52, 0},
       {0, 2345, 100, 0}},
      {"lower-case keyword", "\x01msgid: 3:1/2 1\r", {3, 1, 2, 0}, {3, 2345, 100, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext t;
    t.Write("m.msg", RawHeader(52, 2345, 100, 2345) + c.text);
    NetmailMessage r = ReadMessage(t.ctx.disk, t.Path("m.msg"));
    EXPECT_EQ(r.origin, c.origin);
    EXPECT_EQ(r.destination, c.destination);
    EXPECT_EQ(r.from, "Joe");
    EXPECT_EQ(r.to, "Robot");
    EXPECT_EQ(r.subject, "pass");
  }
  TestContext t;
  t.Write("m.msg", RawHeader(52, 2345, 100, 2345) + "two\r\n\r\nwords");
  // The last line counts although no carriage return ends it.
  EXPECT_EQ(ReadMessage(t.ctx.disk, t.Path("m.msg")).lines,
            (std::vector<std::string>{"two", "words"}));
}

TEST(ReadMessage, DamagedFilesReadWithoutOverflow) {
  TestContext t;
  // Shorter than the header.
  t.Write("short.msg", "Joe");
  NetmailMessage r = ReadMessage(t.ctx.disk, t.Path("short.msg"));
  EXPECT_EQ(r.from, "Joe");
  EXPECT_TRUE(r.lines.empty());

  // A header without any zero byte: every field is cut at its width less one.
  t.Write("nozero.msg", std::string(kMsgHeaderBytes, 'A') + "text");
  r = ReadMessage(t.ctx.disk, t.Path("nozero.msg"));
  EXPECT_EQ(r.from, std::string(35, 'A'));
  EXPECT_EQ(r.to, std::string(35, 'A'));
  EXPECT_EQ(r.subject, std::string(71, 'A'));
  EXPECT_EQ(r.lines, std::vector<std::string>{"text"});

  // Kludges of 2,000 characters: split into lines of 1020, never taken as kludges.
  std::string huge = "\x01MSGID: 9:9/9 1" + std::string(2000, 'x');
  t.Write("huge.msg", RawHeader(1, 2, 3, 4) + huge + "\r\x01INTL " + std::string(2000, '9'));
  r = ReadMessage(t.ctx.disk, t.Path("huge.msg"));
  // The MSGID line has 15 + 2000 characters and is read as 1020 + 995; the INTL line has 6 + 2000
  // and is read as 1020 + 986. That makes four lines at least.
  ASSERT_GE(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0].size(), kMsgReadLineChars);
  // Net 2 and node 1 are the header's own; 9:9/9 from the overlong MSGID must not show up.
  EXPECT_EQ(r.origin, (FidoAddress{0, 2, 1, 0}));

  // A missing file gives an empty message.
  r = ReadMessage(t.ctx.disk, t.Path("missing.msg"));
  EXPECT_EQ(r.from, "");
  EXPECT_EQ(r.origin, FidoAddress{});
  EXPECT_TRUE(r.lines.empty());
}

TEST(NextMessageName, OneMoreThanTheLargestNumber) {
  struct Case {
    std::vector<std::string> files;
    std::string expected;
  };
  // An empty directory starts at 2, not 1. The extension counts in either letter case, leading
  // digits are enough (5x.msg counts as 5), and names without a number or with another extension
  // do not count. A number too large for 64 bits stops at 2^64 - 1 instead of wrapping round to a
  // small one.
  const Case cases[] = {
      {{}, "2.msg"},
      {{"1.msg", "7.msg", "12.MSG"}, "13.msg"},
      {{"1.msg", "abc.msg", "99.txt"}, "2.msg"},
      {{"5x.msg", "3.msg"}, "6.msg"},
      {{"99999999999999999999999999.msg"}, "18446744073709551615.msg"},
  };
  for (const Case& c : cases) {
    TestContext t;
    for (const std::string& f : c.files) t.Write("net/" + f, "");
    // The case without files has not made the directory yet.
    std::filesystem::create_directories(t.Path("net"));
    EXPECT_EQ(NextMessageName(t.ctx.disk, t.Path("net")), c.expected);
    EXPECT_EQ(NextMessageName(t.ctx.disk, t.Path("net/")), c.expected);
  }
}

// A disk whose listing misses the files a second writer has just created.
class StaleListingDisk : public testing::FaultyDisk {
 public:
  using FaultyDisk::FaultyDisk;
  // Both arguments are ignored, so the next number worked out from this listing is 2, whatever the
  // directory really holds.
  std::vector<std::string> List(const std::string&, const std::string&) override {
    return {"1.msg"};
  }
};

TEST(WriteNewMessage, NeverReplacesAMessageThatAppearedMeanwhile) {
  StaleListingDisk disk(PosixDisk());
  TestContext t(disk);
  t.Write("net/2.msg", "another writer's message");
  std::string path = WriteNewMessage(t.ctx, SampleMessage(), {"x\r"}, t.Path("net")).value_or("");
  // The listing leads to 2.msg, which is already taken, so the writer has to move on to 3 without
  // touching it.
  EXPECT_EQ(path, t.Path("net/3.msg"));
  EXPECT_EQ(t.Read("net/2.msg"), "another writer's message");
  EXPECT_EQ(ReadMessage(t.ctx.disk, path).subject, "New files");
}

TEST(WriteNewMessage, AKilledWriterLeavesNoPartialMessage) {
  // The draft's create, its write and its rename into place.
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("killed at change " + std::to_string(n));
    Disk& real = PosixDisk();
    testing::DyingDisk disk(real, n);
    TestContext t(disk);
    t.Write("net/.keep", "");
    EXPECT_FALSE(WriteNewMessage(t.ctx, SampleMessage(), {"x\r"}, t.Path("net")));
    // A draft may be left behind, but its name does not match *.msg, so no reader of messages can
    // take it for one.
    EXPECT_EQ(t.ctx.disk.List(t.Path("net/"), "*.msg"), std::vector<std::string>{});
    // The next writer takes the first number and clears the dead run's draft only when its
    // process is gone; this one's still runs, so its draft stays.
    TestContext next(real);
    std::string path =
        WriteNewMessage(next.ctx, SampleMessage(), {"y\r"}, t.Path("net")).value_or("");
    EXPECT_EQ(path, t.Path("net/2.msg"));
    // The origin line is written last, so finding it shows that the text is complete.
    EXPECT_EQ(ReadMessage(real, path).lines.back(), " * Origin: Tovo station (1:2345/52)");
  }
}

TEST(WriteNewMessage, DraftsOfGoneProcessesAreRemoved) {
  TestContext t;
  const std::string gone = MessageDraftName(99999999, 0);  // above any pid the kernel hands out
  const std::string mine = MessageDraftName(CurrentProcessId(), 7);
  t.Write("net/" + gone, "half a message");
  t.Write("net/" + mine, "another write of this process");
  t.Write("net/.qmsgnotes.tmp", "not a draft");
  ASSERT_TRUE(WriteNewMessage(t.ctx, SampleMessage(), {"x\r"}, t.Path("net")));
  // Sorted so that the comparison does not rest on the order of the listing.
  std::vector<std::string> left = t.ctx.disk.List(t.Path("net/"), "*.*");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{mine, ".qmsgnotes.tmp", "2.msg"}));
}

TEST(WriteNewMessage, AFailureGivesTheReasonAndLeavesNothing) {
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("failing change " + std::to_string(n));
    Disk& real = PosixDisk();
    testing::FaultyDisk disk(real);
    TestContext t(disk);
    t.Write("net/.keep", "");
    disk.FailAt(n);  // the draft's create, then the rename into place
    Status why;
    EXPECT_FALSE(WriteNewMessage(t.ctx, SampleMessage(), {"x\r"}, t.Path("net"), &why));
    EXPECT_EQ(why.code(), EIO) << why.message();
    // Unlike a killed writer, one that gets an error back still runs and must delete its draft
    // itself. The pattern *.* would show the draft too.
    EXPECT_EQ(t.ctx.disk.List(t.Path("net/"), "*.*"), std::vector<std::string>{".keep"});
  }
}

// Records, in order, the disk work of a batch of messages: each draft created ("draft") and
// flushed by itself ("sync"), the file system flushed ("syncfs"), a message named ("name N.msg")
// and the directory flushed ("syncdir"). Either flush of the batch can be made to fail.
class BatchWatchingDisk : public testing::DiskWrapper {
 public:
  using DiskWrapper::DiskWrapper;
  // Only files with the draft prefix in their path are watched; others pass through unrecorded. A
  // failed open returns before the event is added, so "draft" stands for a file that was really
  // created.
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    std::unique_ptr<OutputFile> file = DiskWrapper::OpenWrite(p, m, e);
    if (!file || p.find(kMessageDraftPrefix) == std::string::npos) return file;
    events.push_back("draft");
    return std::make_unique<Watched>(std::move(file), events);
  }
  // Recorded before the call, so an attempt that is refused because the name is taken would show
  // up as well.
  Status RenameNoReplace(const std::string& f, const std::string& t) override {
    events.push_back("name " + t.substr(t.rfind('/') + 1));
    return DiskWrapper::RenameNoReplace(f, t);
  }
  Status SyncFileSystem(const std::string& p) override {
    events.push_back("syncfs");
    // A flush told to fail never reaches the real disk, yet its event is already in the list.
    return fail_syncfs ? Status::Error("syncfs: I/O error", EIO) : DiskWrapper::SyncFileSystem(p);
  }
  Status SyncDir(const std::string& d) override {
    events.push_back("syncdir");
    return fail_syncdir ? Status::Error("fsync: I/O error", EIO) : DiskWrapper::SyncDir(d);
  }
  // Shared by reference with the watched files, so that all events fall into one order; the disk
  // must therefore outlive every file it opened.
  std::vector<std::string> events;
  bool fail_syncfs = false;
  bool fail_syncdir = false;

 private:
  // Owns the real file and forwards everything to it; only the flush leaves an event.
  class Watched : public OutputFile {
   public:
    Watched(std::unique_ptr<OutputFile> f, std::vector<std::string>& events)
        : f_(std::move(f)), events_(events) {}
    Status Write(std::string_view d) override { return f_->Write(d); }
    Status Sync() override {
      events_.push_back("sync");
      return f_->Sync();
    }
    Status Close() override { return f_->Close(); }

   private:
    std::unique_ptr<OutputFile> f_;
    std::vector<std::string>& events_;
  };
};

std::vector<std::vector<std::string>> Bodies(size_t n) {
  std::vector<std::vector<std::string>> bodies;
  for (size_t i = 0; i < n; ++i) bodies.push_back({"message " + std::to_string(i) + "\r"});
  return bodies;
}

// Every message of a batch is on disk before any is named, and every name before the call
// returns: a small batch flushes each draft, a large one the file system once.
TEST(WriteNewMessages, TheBatchIsFlushedBeforeItIsNamedAndNamedBeforeItIsReported) {
  // One size on either side of the limit of 8 at which the expected flushing changes.
  for (size_t n : {size_t{3}, size_t{12}}) {
    SCOPED_TRACE(std::to_string(n) + " messages");
    BatchWatchingDisk disk(PosixDisk());
    TestContext t(disk);
    t.Write("net/5.msg", "an older message");
    const OutgoingMessage header = SampleMessage();
    const std::vector<std::vector<std::string>> bodies = Bodies(n);
    std::vector<MessageToWrite> batch;
    // The batch holds pointers, so header and bodies must live until the call returns. The loop
    // variable has to be a reference: with a copy, the pointers would be left dangling.
    for (const auto& body : bodies) batch.push_back({&header, &body});
    std::vector<Status> why;
    const std::vector<std::optional<std::string>> written =
        WriteNewMessages(t.ctx, batch, t.Path("net"), &why);

    // For 3 messages: draft and sync three times, then names 6 to 8, then syncdir. For 12: twelve
    // drafts, one syncfs, names 6 to 17, then syncdir. Numbers start at 6 because 5.msg is there
    // already.
    std::vector<std::string> expected;
    for (size_t i = 0; i < n; ++i) {
      expected.push_back("draft");
      if (n <= 8) expected.push_back("sync");
    }
    if (n > 8) expected.push_back("syncfs");
    for (size_t i = 0; i < n; ++i) expected.push_back("name " + std::to_string(6 + i) + ".msg");
    expected.push_back("syncdir");
    EXPECT_EQ(disk.events, expected);
    // In order, each whole under its number, no draft left.
    ASSERT_EQ(written.size(), n);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(written[i]) << why[i].message();
      EXPECT_EQ(*written[i], t.Path("net/" + std::to_string(6 + i) + ".msg"));
      EXPECT_EQ(ReadMessage(t.ctx.disk, *written[i]).lines.at(4), "message " + std::to_string(i));
    }
    EXPECT_EQ(t.ctx.disk.List(t.Path("net/"), ".*").size(), 0u);
  }
}

// A flush that fails reports every message of the batch unwritten, with its reason: before the
// names nothing is left behind; after them the messages stand, but none may be counted on.
TEST(WriteNewMessages, AFailedFlushReportsTheBatchUnwritten) {
  for (bool names_flush : {false, true}) {
    SCOPED_TRACE(names_flush ? "the directory's flush fails" : "the drafts' flush fails");
    BatchWatchingDisk disk(PosixDisk());
    TestContext t(disk);
    t.Write("net/.keep", "");
    (names_flush ? disk.fail_syncdir : disk.fail_syncfs) = true;
    const OutgoingMessage header = SampleMessage();
    // Ten messages are more than 8, so the drafts are flushed through the file system, the call
    // that fail_syncfs makes fail.
    const std::vector<std::vector<std::string>> bodies = Bodies(10);
    std::vector<MessageToWrite> batch;
    for (const auto& body : bodies) batch.push_back({&header, &body});
    std::vector<Status> why;
    const std::vector<std::optional<std::string>> written =
        WriteNewMessages(t.ctx, batch, t.Path("net"), &why);
    for (size_t i = 0; i < written.size(); ++i) {
      EXPECT_FALSE(written[i]);
      EXPECT_EQ(why[i].code(), EIO) << why[i].message();
    }
    // When the directory's flush fails, all ten files already have their names and are left there,
    // though each is reported as unwritten.
    EXPECT_EQ(t.ctx.disk.List(t.Path("net/"), "*.msg").size(), names_flush ? 10u : 0u);
    // Drafts are gone in both cases: deleted after the first failure, renamed before the second.
    // The pattern leaves out .keep.
    EXPECT_EQ(t.ctx.disk.List(t.Path("net/"), ".q*").size(), 0u);
  }
}

}  // namespace
}  // namespace quvix
