/*
 * Checks the packets PostLinesToPacket writes: their exact bytes, their names, how report lines
 * are split over messages, and what a failed write leaves behind. The tests fill an
 * AnnounceRecord, pass a serial that the call advances, and read the packet back either raw or
 * through ParsePacket. Header and date helpers are also called directly with a fixed std::tm. A
 * disk wrapper with a write budget makes chosen stages of the writing fail.
 */
#include "quvix/mail/packet.h"

#include <gtest/gtest.h>

#include "quvix/base/fatal.h"
#include "quvix/foundation/text.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/packet_parse.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::ParsedPacket;
using testing::ParsePacket;
using testing::TestContext;

// Starts with the \x01 control byte and ends with its own \r, so a message body begins right after
// it.
const std::string kPid = "\x01PID: Quvix Tic 1.04.1052.a (kernel-w32/tovo)\r";
// The two leading \r belong to the tearline, and there is no closing \r because the origin line
// brings its own.
const std::string kTear = "\r\r--- Quvix Tic 1.04.1052.a (kernel-w32/tovo)";

// The point is 0 here, so the MSGID shows 1:23/45 with no point part. The area tag is lower case
// on purpose: the AREA line is expected in upper case.
AnnounceRecord PktAnnounce(const std::string& dir) {
  AnnounceRecord a;
  a.Kind = AnnounceKind::kPkt;
  a.FROMADDRESS = {1, 23, 45, 0};
  a.TOADDRESS = {1, 23, 46, 0};
  a.FROMNAME = "Quvix Tic";
  a.TONAME = "All";
  a.SUBJ = "New files";
  a.ORIGIN = "Tovo station";
  a.PKTPATH = dir;
  a.PKTPASSWORD = "abc";
  a.PKTAREA = {"files.new"};
  return a;
}

// Gives a 16-bit value as two bytes, low byte first: 5020 is 0x139C and becomes 9C 13. The brace
// list keeps zero bytes, which a C string would end at.
std::string W(int v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

TEST(Packet, WholeFileIsByteExact) {
  TestContext t;
  AnnounceRecord a = PktAnnounce(t.dir);
  a.FROMADDRESS = {1, 23, 45, 6};
  a.TOADDRESS = {2, 5020, 1, 7};
  // One serial is used for the file name and one for each message: 254 goes to 255 (000000ff.pkt),
  // then to 256 (MSGID 00000100).
  uint32_t serial = 254;
  std::string path = PostLinesToPacket(t.ctx, a, serial, {"first\r", "second\r"});
  EXPECT_EQ(path, t.Path("000000ff.pkt"));
  EXPECT_EQ(serial, 256u);

  // Node, net, zone and point values come from the two addresses set above. January is 0 here, as
  // in std::tm. Literals with zero bytes are given an explicit length, or they would stop at the
  // first zero.
  std::string header = W(45) + W(1) + W(2000) + W(0) + W(1) + W(12) + W(30) + W(0) + W(0) + W(2) +
                       W(23) + W(5020) + "\xFE\x01" + std::string("abc\0\0\0\0\0", 8) + W(1) +
                       W(2) + W(23) + std::string("\x00\x01\x00\x06\x01\x00", 6) + W(1) + W(2) +
                       W(6) + W(7) + "XPKT";
  // Addressee, sender and subject each end with a zero byte, in that order. MSGID and origin carry
  // the point as 45.6, while SEEN-BY and PATH show just 23/45. Of the three closing zeros, one
  // ends the text and two end the packet.
  std::string message = W(2) + W(45) + W(1) + W(23) + W(5020) + W(0) + W(0) +
                        std::string("01 Jan 00  12:30:00\0", 20) + std::string("All\0", 4) +
                        std::string("Quvix Tic\0", 10) + std::string("New files\0", 10) +
                        "AREA:FILES.NEW\r\x01MSGID: 1:23/45.6 00000100\r" + kPid +
                        "first\rsecond\r" + kTear + "\r * Origin: Tovo station (1:23/45.6)" +
                        "\rSEEN-BY: 23/45\r\x01PATH: 23/45\r" + std::string(3, '\0');
  EXPECT_EQ(t.Read("000000ff.pkt"), header + message);
  EXPECT_EQ(header.size(), kPktHeaderBytes);
}

// The field is eight bytes wide: "abc" is filled up with five zeros, and twelve characters are cut
// to "12345678" with no zero after them.
TEST(Packet, PasswordField) {
  struct Case {
    std::string password, bytes;
  } cases[] = {{"abc", std::string("abc\0\0\0\0\0", 8)},
               {"123456789012", "12345678"},
               {"12345678", "12345678"}};
  std::tm when{};
  when.tm_year = 100;
  for (const Case& c : cases) {
    AnnounceRecord a;
    a.PKTPASSWORD = c.password;
    // Offset 26 is twelve 16-bit words (24 bytes) plus the two single bytes that precede the
    // password.
    EXPECT_EQ(PacketHeader(a, when).substr(26, 8), c.bytes) << c.password;
  }
}

TEST(Packet, DateFieldAndHeaderTime) {
  std::tm when{};
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 5;
  when.tm_hour = 7;
  when.tm_min = 3;
  when.tm_sec = 59;
  // std::tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026. The
  // message date shows 00 for the 59 seconds.
  EXPECT_EQ(PackedMessageDate(when), std::string("05 Dec 26  07:03:00\0", 20));
  std::string h = PacketHeader(AnnounceRecord{}, when);
  // The time follows the two node words, hence offset 4. Unlike the message date it keeps the
  // month as 11 and the seconds as 59.
  EXPECT_EQ(h.substr(4, 12), W(2026) + W(11) + W(5) + W(7) + W(3) + W(59));
}

// Which report lines each message holds, for line lengths and PKTSIZE.
TEST(Packet, SplitsAtPktSize) {
  struct Case {
    const char* name;
    int pktsize;
    std::vector<std::string> lines;
    std::vector<std::string> bodies;  // text between the PID line and the tearline
  };
  // Closes each message of a split report except the last.
  const std::string c = " --- continued in next message ---\r";
  // The length, \r included, is compared before another line is added, so a message may pass the
  // limit by its last line. With 6, "aa\r" and "bb\r" make 6, which is not over, and "cc\r" still
  // joins. With 5, they make 3 + 4 = 7, and "cc\r" moves on. An empty report still gives one
  // message.
  const Case cases[] = {
      {"pktsize 0: one line per message", 0, {"a\r", "b\r", "c\r"}, {"a\r" + c, "b\r" + c, "c\r"}},
      {"sum equal to pktsize is not over it", 6, {"aa\r", "bb\r", "cc\r"}, {"aa\rbb\rcc\r"}},
      {"total exactly pktsize", 9, {"aa\r", "bb\r", "cc\r"}, {"aa\rbb\rcc\r"}},
      {"one more than pktsize", 5, {"aa\r", "bbb\r", "cc\r"}, {"aa\rbbb\r" + c, "cc\r"}},
      {"no lines", 10, {}, {""}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestContext t;
    AnnounceRecord a = PktAnnounce(t.dir);
    a.PKTSIZE = k.pktsize;
    uint32_t serial = 0;
    ParsedPacket p =
        ParsePacket(t.Read(PostLinesToPacket(t.ctx, a, serial, k.lines).substr(t.dir.size())));
    ASSERT_TRUE(p.terminated);
    ASSERT_EQ(p.messages.size(), k.bodies.size());
    for (size_t i = 0; i < k.bodies.size(); ++i) {
      const std::string& text = p.messages[i].text;
      size_t begin = text.find(kPid) + kPid.size();
      // The tearline text can match just at the last two \r before the dashes, so the final \r of
      // the body stays in the compared part.
      size_t end = text.find(kTear);
      ASSERT_NE(end, std::string::npos);
      EXPECT_EQ(text.substr(begin, end - begin), k.bodies[i]) << "message " << i;
    }
  }
}

TEST(Packet, EveryTagGetsTheWholeListWithItsOwnSerials) {
  TestContext t;
  AnnounceRecord a = PktAnnounce(t.dir);
  a.PKTAREA = {"one", "Two.Area"};
  // From 0x10 the packet takes 0x11, and the two messages take 0x12 and 0x13.
  uint32_t serial = 0x10;
  ParsedPacket p =
      ParsePacket(t.Read(PostLinesToPacket(t.ctx, a, serial, {"x\r", "y\r"}).substr(t.dir.size())));
  ASSERT_EQ(p.messages.size(), 2u);
  // rfind with position 0 tests for a prefix without searching the rest of the text.
  EXPECT_EQ(p.messages[0].text.rfind("AREA:ONE\r\x01MSGID: 1:23/45 00000012\r", 0), 0u);
  EXPECT_EQ(p.messages[1].text.rfind("AREA:TWO.AREA\r\x01MSGID: 1:23/45 00000013\r", 0), 0u);
  for (const auto& m : p.messages) {
    EXPECT_NE(m.text.find(kPid + "x\ry\r" + kTear), std::string::npos);
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.from, "Quvix Tic");
    EXPECT_EQ(m.subject, "New files");
  }
}

TEST(Packet, TakenNameMovesToTheNextSerial) {
  TestContext t;
  t.Write("000000ff.pkt", "unread packet");
  t.Write("00000100.tmp", "another writer at work");
  AnnounceRecord a = PktAnnounce(t.dir);
  // 255 is taken by a .pkt and 256 by a .tmp. Either one rules the number out, so the packet lands
  // on 257, which is 0x101.
  uint32_t serial = 254;
  std::string path = PostLinesToPacket(t.ctx, a, serial, {"x\r"});
  EXPECT_EQ(path, t.Path("00000101.pkt"));
  EXPECT_EQ(t.Read("000000ff.pkt"), "unread packet");
  EXPECT_EQ(t.Read("00000100.tmp"), "another writer at work");
  EXPECT_FALSE(std::filesystem::exists(t.Path("00000101.tmp")));
  EXPECT_TRUE(ParsePacket(t.Read("00000101.pkt")).terminated);
}

// A disk whose files accept only a given number of writes.
class ShortWriteDisk : public testing::FaultyDisk {
 public:
  // The budget counts per opened file, since each OpenWrite hands the full number to a new File.
  ShortWriteDisk(Disk& base, int writes) : FaultyDisk(base), writes_(writes) {}
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    auto inner = FaultyDisk::OpenWrite(p, m, e);
    // A failed open is passed on as null, so the caller sees the error of the wrapped disk.
    if (!inner) return inner;
    return std::make_unique<File>(std::move(inner), writes_);
  }

 private:
  struct File : OutputFile {
    File(std::unique_ptr<OutputFile> f, int left) : inner(std::move(f)), left(left) {}
    Status Write(std::string_view d) override {
      // The count is tested before it is lowered: a budget of 1 lets one write through and fails
      // the second.
      if (left-- <= 0) return Status::Error("disk full", 28);
      return inner->Write(d);
    }
    Status Sync() override { return inner->Sync(); }
    Status Close() override { return inner->Close(); }
    std::unique_ptr<OutputFile> inner;
    int left;
  };
  int writes_;
};

TEST(Packet, FailuresAreFatalWithTheirTags) {
  // The budget picks the stage that fails: 0 stops the packet header, 1 the message header, 2 the
  // message end. The last case has 20000 lines of 17 bytes, 340000 in all, and must report the
  // same tag as a short message.
  struct Case {
    int writes;
    size_t lines;
    std::string tag;
  } cases[] = {
      {0, 1, "PKT_HEADER"},      // the packet header
      {1, 1, "MSG_HEADER"},      // the message header and its line
      {2, 1, "MSG"},             // the message end and the terminator
      {1, 20000, "MSG_HEADER"},  // lines beyond the first flush
  };
  for (const Case& c : cases) {
    // Declared before the context that uses it, so it is destroyed after it.
    ShortWriteDisk disk(PosixDisk(), c.writes);
    TestContext t(disk);
    AnnounceRecord a = PktAnnounce(t.dir);
    uint32_t serial = 0;
    std::vector<std::string> lines(c.lines, "some report line\r");
    try {
      PostLinesToPacket(t.ctx, a, serial, lines);
      ADD_FAILURE() << "no fatal error for " << c.tag;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.name(), c.tag);
      EXPECT_EQ(e.message(), "can't write to pkt");
      EXPECT_FALSE(e.show_line());
    }
    // Serial 0 advances to 1, so this is the name the packet would have had. A broken packet must
    // not appear under it.
    EXPECT_FALSE(std::filesystem::exists(t.Path("00000001.pkt")));
  }

  TestContext t;
  // The directory does not exist, so opening fails before any line matters, and the message shows
  // the path in upper case.
  AnnounceRecord a = PktAnnounce(t.Path("missing/"));
  uint32_t serial = 254;
  try {
    PostLinesToPacket(t.ctx, a, serial, {});
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.name(), "PKT_OPEN");
    EXPECT_EQ(e.message(),
              "can't create pkt file (" + ToUpperAscii(t.Path("missing/000000ff.pkt")) + ")");
  }
}

}  // namespace
}  // namespace quvix
