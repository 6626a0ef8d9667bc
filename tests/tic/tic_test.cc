/*
 * Pins down how the text of a received TIC becomes a TicRecord, how a record becomes the text
 * passed on to a link, and the conversions around both: dates, file names, CRCs and sizes. Reading
 * tests often append the lines under study to kMinimal and send them through ReadText, which takes
 * the route over a file; others hand text straight to ParseTic. Formatting tests read a record the
 * same way and give it to FormatTic with a TicDestination. The clock of TestContext stands still,
 * which lets them compare dates and whole texts literally.
 */
#include <gtest/gtest.h>

#include <set>

#include "quvix/foundation/serial.h"
#include "quvix/foundation/text.h"
#include "quvix/tic/tic_format.h"
#include "quvix/tic/tic_namer.h"
#include "quvix/tic/tic_record.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

// Holds the six fields a valid TIC needs and nothing else, so the defaults of the other fields
// show. It ends in CR LF, so text appended to it starts a new line, and an appended Area or Crc
// replaces the one here.
constexpr char kMinimal[] =
    "Area NEWS\r\nFile news.zip\r\nCrc 1234ABCD\r\nOrigin 2:5020/9\r\nFrom 2:5020/2\r\nPw "
    "secret\r\n";

// Overwrites in.tic on each call, so one context serves any number of texts in a row.
TicRecord ReadText(TestContext& t, const std::string& text) {
  t.Write("in.tic", text);
  return ReadTic(t.ctx.disk, t.Path("in.tic"));
}

TEST(ReadTicTest, MinimalTicIsValidWithDefaults) {
  TestContext t;
  TicRecord tic = ReadText(t, kMinimal);
  EXPECT_TRUE(tic.valid);
  EXPECT_EQ(tic.area, "NEWS");
  EXPECT_EQ(tic.file, "news.zip");
  EXPECT_EQ(tic.crc, "1234ABCD");
  EXPECT_EQ(tic.pw, "secret");
  // A missing Size line and "Size 0" leave the same text in size; only size_given tells them
  // apart.
  EXPECT_EQ(tic.size, "0");
  EXPECT_FALSE(tic.size_given);
  EXPECT_TRUE(ReadText(t, std::string(kMinimal) + "Size 0\r\n").size_given);
  EXPECT_EQ(tic.area_desc, "default area");
  EXPECT_TRUE(tic.desc.empty());
  // The default description comes from DescEntry0 alone. The list itself stays empty, so code that
  // copies desc never passes the default on as if it had been received.
  EXPECT_EQ(tic.DescEntry0(), "default file");
  // An absent field holds the word "null" rather than an empty string, which is why a password
  // spelled "NuLL" counts as missing further down.
  EXPECT_EQ(tic.to, "null");
}

TEST(ReadTicTest, LineForms) {
  TestContext t;
  TicRecord tic = ReadText(t, std::string(kMinimal) +
                                  "AREADESC Fine files  \r\n"
                                  "   \tdesc indented line\n"
                                  "; Desc a comment\n"
                                  "// Desc another comment\n"
                                  "\n"
                                  "Created by Someone\n"
                                  "Date today\n"
                                  "Description text\n"
                                  "LDesc long one\n"
                                  "Size 1234 \t\n"
                                  "Path 2:5020/9 1 x\n"
                                  "path 2:5020/2 2 y\n"
                                  "SEENBY 2:5020/3\n"
                                  "Replaces old.zip\n"
                                  "Via somewhere\n"
                                  "To 2:5020/1\n"
                                  "Crc 0000ffff\n");
  EXPECT_TRUE(tic.valid);
  EXPECT_EQ(tic.area, "NEWS");  // "AREADESC" is not read as Area
  EXPECT_EQ(tic.area_desc, "Fine files");
  // Desc matches as a prefix, with no blank required after it: "Description text" loses its first
  // four letters and leaves "ription text". The two commented-out Desc lines add no entry.
  EXPECT_EQ(tic.desc, (std::vector<std::string>{"indented line", "ription text"}));
  EXPECT_EQ(tic.ldesc, (std::vector<std::string>{"long one"}));
  EXPECT_EQ(tic.size, "1234");  // a trailing tab goes like a blank
  EXPECT_EQ(tic.path, (std::vector<std::string>{"2:5020/9 1 x", "2:5020/2 2 y"}));
  EXPECT_EQ(tic.seen_by, (std::vector<std::string>{"2:5020/3"}));
  EXPECT_EQ(tic.replaces, "old.zip");
  EXPECT_EQ(tic.via, "somewhere");
  EXPECT_EQ(tic.to, "2:5020/1");
  EXPECT_EQ(tic.crc, "0000ffff");  // the later line replaces the earlier
}

// The first case lacks both Area and Crc and must report Area, so a change in the order of the
// checks shows. Absent and empty are different things: "Pw" with no value is a valid empty
// password, while "File" with an empty value was given and fails as unsafe, not as null.
TEST(ReadTicTest, RequiredFieldsAndTheirOrder) {
  struct Case {
    const char* text;
    const char* reason;  // nullptr: valid
  };
  const Case cases[] = {
      {"File a\nOrigin 1:1/1\nFrom 1:1/1\nPw x\n", kBadAreaNull},  // Area and Crc missing
      {"Area A\nCrc 1\nOrigin 1:1/1\nFrom 1:1/1\nPw x\n", kBadFileNull},
      {"Area A\nFile a\nOrigin 1:1/1\nFrom 1:1/1\nPw x\n", kBadCrcNull},
      {"Area A\nFile a\nCrc 1\nFrom 1:1/1\nPw x\n", kBadOriginNull},
      {"Area A\nFile a\nCrc 1\nOrigin 1:1/1\nPw x\n", kBadFromNull},
      {"Area A\nFile a\nCrc 1\nOrigin 1:1/1\nFrom 1:1/1\n", kBadPwNull},
      {"Area A\nFile a\nCrc 1\nOrigin 1:1/1\nFrom 1:1/1\nPw NuLL\n", kBadPwNull},
      {"Area A\nFile a\nCrc 1\nOrigin 1:1/1\nFrom 1:1/1\nPw\n", nullptr},  // empty password
      {"Area A\nFile ../etc/x\nCrc 1\nOrigin 1:1/1\nFrom 1:1/1\nPw x\n", kBadFileUnsafe},
      {"Area A\nFile ..\nCrc 1\nOrigin 1:1/1\nFrom 1:1/1\nPw x\n", kBadFileUnsafe},
      {"Area A\nFile \nCrc 1\nOrigin 1:1/1\nFrom 1:1/1\nPw x\n", kBadFileUnsafe},
      {"", kBadAreaNull},
  };
  TestContext t;
  for (const Case& c : cases) {
    TicRecord tic = ReadText(t, c.text);
    EXPECT_EQ(tic.valid, c.reason == nullptr) << c.text;
    // A valid record carries the text "null" as its reason, so valid is the field to test, not an
    // empty bad_reason.
    EXPECT_EQ(tic.bad_reason, c.reason ? c.reason : "null") << c.text;
  }
  // A file that does not exist gives the same result as the empty text in the table: an invalid
  // record, not an error of its own.
  TicRecord missing = ReadTic(t.ctx.disk, t.Path("nothing.tic"));
  EXPECT_FALSE(missing.valid);
  EXPECT_EQ(missing.bad_reason, kBadAreaNull);
}

TEST(ReadTicTest, PlainFileNames) {
  EXPECT_TRUE(IsPlainFileName("a.zip"));
  EXPECT_TRUE(IsPlainFileName("...zip"));
  // The rule is about paths only: no slash, no NUL, not empty, not "." or "..". Blanks and shell
  // characters pass, so a caller that builds a command line must quote the name itself.
  EXPECT_TRUE(IsPlainFileName("a b;rm -rf"));
  EXPECT_FALSE(IsPlainFileName(""));
  EXPECT_FALSE(IsPlainFileName("."));
  EXPECT_FALSE(IsPlainFileName(".."));
  EXPECT_FALSE(IsPlainFileName("/etc/passwd"));
  EXPECT_FALSE(IsPlainFileName("a/b"));
  // The length 3 is needed; built from the literal alone, the string would stop at the NUL and be
  // the acceptable name "a".
  EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
}

TEST(ReadTicTest, RoomsCutValuesAndLists) {
  TestContext t;
  std::string text = kMinimal;
  // This second Area replaces NEWS, and at 60 letters it is longer than its room, so the value
  // must come back cut rather than refused.
  text += "Area " + std::string(60, 'A') + "\n";
  text += "Desc " + std::string(400, 'd') + "\n";  // 299 per line: the rest is skipped
  // Together with the long one above this makes 61 Desc lines, more than the list takes. The
  // surplus is dropped from the end: desc[0] is still the long line. The 450 Path lines overfill
  // their list in the same way.
  for (int i = 0; i < 60; ++i) text += "Desc line\n";
  for (int i = 0; i < 450; ++i) text += "Path 1:1/1\n";
  TicRecord tic = ReadText(t, text);
  EXPECT_EQ(tic.area, std::string(kTicAreaRoom, 'A'));
  EXPECT_EQ(tic.desc.size(), kTicDescLines);
  EXPECT_EQ(tic.desc[0], std::string(kTicDescRoom, 'd'));
  EXPECT_EQ(tic.path.size(), kTicPathLines);
}

// A long line is cut at its room and its rest skipped, whatever its length and line end: a
// keyword in the tail never becomes a line of its own, and the line after it is read whole.
TEST(ReadTicTest, LongLinesNeverLendTheirTailToANewLine) {
  TestContext t;
  const std::string tail = "Area OTHERAREA";
  for (const char* end : {"\n", "\r\n", "\r"}) {
    // The tail is 14 bytes long, so over these lengths its start moves from offset 284 to 306.
    // With a cut after 299 bytes, lengths 298 and 299 fit whole, 300 to 312 are cut inside the
    // tail, 313 exactly at its first letter, and longer ones before it.
    for (size_t length = 298; length <= 320; ++length) {
      const std::string line = "Desc " + std::string(length - 5 - tail.size(), 'd') + tail;
      ASSERT_EQ(line.size(), length);
      const std::string text = std::string(kMinimal) + line + end + "Replaces next.zip" + end;
      SCOPED_TRACE(::testing::Message() << "length " << length << " end " << int(end[1]));
      // Both routes are checked, text in memory and the same text read from a file, since each
      // must find the cut in the same place.
      for (const TicRecord& tic : {ParseTic(text), ReadText(t, text)}) {
        EXPECT_EQ(tic.area, "NEWS");
        // An ASSERT, because desc[0] is read next and would be out of range on an empty list.
        ASSERT_EQ(tic.desc.size(), 1u);
        EXPECT_EQ(tic.desc[0], line.substr(5, kTicDescRoom));
        EXPECT_EQ(tic.replaces, "next.zip");
        EXPECT_TRUE(tic.valid);
      }
    }
  }
  // A line cut exactly where a keyword would start.
  const std::string exact =
      std::string(kMinimal) + "Desc " + std::string(kTicLineRoom - 5, 'x') + "Area OTHERAREA\r\n";
  EXPECT_EQ(ParseTic(exact).area, "NEWS");
}

// The last case doubles CR and puts CR after LF. Each counts as a line end of its own, and the
// empty lines that result are ignored. Its final Pw line has no end at all and must still be read.
TEST(ReadTicTest, TabsSeparateAndLoneCrEndsALine) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"tab after the keyword",
       "Area\tTESTAREA\nFile\ta.zip\nCrc\t1\nOrigin\t1:1/1\nFrom\t1:1/2\nPw\tp\n"},
      {"blanks and tabs on both sides",
       "Area \t TESTAREA\t \nFile a.zip\t\nCrc 1\nOrigin 1:1/1\nFrom 1:1/2\nPw p \t\n"},
      {"lone CR line ends", "Area TESTAREA\rFile a.zip\rCrc 1\rOrigin 1:1/1\rFrom 1:1/2\rPw p\r"},
      {"mixed line ends, no end at the end",
       "Area TESTAREA\r\nFile a.zip\rCrc 1\nOrigin 1:1/1\r\rFrom 1:1/2\n\rPw p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TicRecord tic = ParseTic(c.text);
    EXPECT_TRUE(tic.valid) << tic.bad_reason;
    EXPECT_EQ(tic.area, "TESTAREA");
    EXPECT_EQ(tic.file, "a.zip");
    EXPECT_EQ(tic.from, "1:1/2");
    EXPECT_EQ(tic.pw, "p");
  }
  // A tab inside a value stays part of it.
  EXPECT_EQ(ParseTic("Desc two\twords\n").desc, std::vector<std::string>{"two\twords"});
}

// Where asctime pads a one-digit day with a blank, this form writes "07". The moment is the second
// argument: the clock stands at 946729800 throughout, yet three different dates come out.
TEST(TicDateTest, AsctimeFormWithZeroPaddedDay) {
  TestContext t;
  EXPECT_EQ(TicDateOf(t.clock, 986634303), "Sat Apr 07 09:05:03 2001");
  EXPECT_EQ(TicDateOf(t.clock, 946729800), "Sat Jan 01 12:30:00 2000");
  EXPECT_EQ(TicDateOf(t.clock, 1000000000), "Sun Sep 09 01:46:40 2001");
}

// The six characters are base 37 digits, the lowest last, with "_" for 36; that makes 37 "10".
TEST(TicNameTest, NameForm) {
  EXPECT_EQ(TicNamer::NameFor(0), "QX000000.TIC");
  EXPECT_EQ(TicNamer::NameFor(36), "QX00000_.TIC");
  EXPECT_EQ(TicNamer::NameFor(37), "QX000010.TIC");
  // 37^6 has seven digits; only the low six are kept.
  EXPECT_EQ(TicNamer::NameFor(2565726409u + 1), "QX000001.TIC");
  // The largest 32-bit number lies beyond 37^6 as well and must still give 2 + 6 + 4 = 12
  // characters. Numbers 37^6 apart share a name, so the form alone does not make names unique.
  EXPECT_EQ(TicNamer::NameFor(0xFFFFFFFFu).size(), 12u);
}

// A TIC is written under a fresh name: one taken in any letter case (a TIC waiting for a link)
// is never written over, and no name is handed out twice.
TEST(TicNameTest, FreshNamesNeverMeetATakenOneIgnoringCase) {
  TestContext t;
  ASSERT_TRUE(t.ctx.disk.MakeDir(t.Path("out")).ok());
  // The name a namer draws first on a clock that stands still...
  std::string first;
  {
    // This pair lives only in the inner block. The pair made below starts afresh on the same
    // stopped clock, so its first draw would be the same name again.
    SerialGenerator serial;
    TicNamer namer(t.clock, serial);
    first = namer.Draw();
  }
  EXPECT_EQ(first.substr(0, 2), "QX");
  EXPECT_EQ(first.size(), 12u);
  // ...is not written when a namesake (in another case) waits there.
  t.Write("out/" + ToLowerAscii(first), "waiting");
  SerialGenerator serial;
  TicNamer namer(t.clock, serial);
  // On a disk that tells letter case apart, the lower-case file is no obstacle to creating the
  // upper-case name. WriteTicFile therefore has to compare names without regard to case and go on
  // to another one.
  const std::string second = WriteTicFile(t.ctx.disk, t.log, namer, "mine", t.Path("out/"));
  EXPECT_NE(second, first);
  EXPECT_EQ(t.Read("out/" + second), "mine");
  EXPECT_EQ(t.Read("out/" + ToLowerAscii(first)), "waiting");
  std::set<std::string> seen{second};
  // The insert reports false for a name already in the set, which starts with the one just
  // written, so draws made after a write are covered too.
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(seen.insert(namer.Draw()).second);
}

TEST(FormatTicTest, ForwardedTicLayout) {
  TestContext t;
  // LDesc comes before Desc here and Size near the end, to show that the output has its own order
  // of fields. To, Replaces, Via and Magic are given so that the comparison below proves they are
  // not copied.
  TicRecord tic = ReadText(t, std::string(kMinimal) +
                                  "LDesc long first\nDesc first\nDesc second\nLDesc long second\n"
                                  "Path 1:1/1 1 a\nPath 1:1/2 2 b\nPath 1:1/3 3 c\n"
                                  "SeenBy 1:1/1\nTo 9:9/9\nReplaces x\nVia y\nSize 77\n"
                                  "Date Sun Mar 03 10:00:00 2024\nMagic NEWS\n");
  // In order: our address toward the link, the link's address, its password, the area's
  // description and the UTC offset. They supply From, To, Pw and AreaDesc in place of the received
  // values, while Origin, Crc, Size and Date pass through.
  TicDestination dest{"2:5020/1", "2:5020/3", "pass", "Area description", 3};
  SerialGenerator serial;
  TicNamer namer(t.clock, serial);
  // The list of the run's destinations is empty, yet the sender and this destination still get
  // their Seenby lines.
  const std::string text = FormatTic(tic, dest, {}, t.clock.Now(), GetTicDate(t.clock));
  std::string name = WriteTicFile(t.ctx.disk, t.log, namer, text, t.Path(""));
  ASSERT_FALSE(name.empty());
  // The file must match byte for byte, CR LF included.
  EXPECT_EQ(t.Read(name), text);
  // Received Path and SeenBy lines come first and our own after them. Received entries are written
  // as "SeenBy" and added ones as "Seenby", so the spelling shows where a line came from.
  EXPECT_EQ(text,
            "Created by Quvix Tic 1.04.1052.a (kernel-w32/tovo)\r\n"
            "From 2:5020/1\r\n"
            "Origin 2:5020/9\r\n"
            "To 2:5020/3\r\n"
            "Area NEWS\r\n"
            "File news.zip\r\n"
            "Pw pass\r\n"
            "Size 77\r\n"
            "Crc 1234ABCD\r\n"
            "Date Sun Mar 03 10:00:00 2024\r\n"
            "AreaDesc Area description\r\n"
            "Desc first\r\n"
            "Desc second\r\n"
            "LDesc long first\r\n"
            "LDesc long second\r\n"
            "Path 1:1/1 1 a\r\n"
            "Path 1:1/2 2 b\r\n"
            "Path 1:1/3 3 c\r\n"
            "Path 2:5020/1 946729800 Sat Jan 01 12:30:00 2000 UTC+0300\r\n"
            "SeenBy 1:1/1\r\n"
            "Seenby 2:5020/1\r\n"
            "Seenby 2:5020/2\r\n"
            "Seenby 2:5020/3\r\n");
  // A link that takes LFile gets it after File, with the name the file travels under.
  tic.file = "nodelist-2024-163.zip";
  dest.lfile = true;
  const std::string with_lfile = FormatTic(tic, dest, {}, 1, "d");
  EXPECT_NE(with_lfile.find("\r\nFile nodelist-2024-163.zip\r\nLFile nodelist-2024-163.zip\r\nPw "
                            "pass\r\n"),
            std::string::npos)
      << with_lfile;
}

TEST(FormatTicTest, UtcOffsetsAndEmptyLists) {
  TestContext t;
  TicRecord tic = ReadText(t, kMinimal);
  // The offset is written as "UTC+0", the hours as a plain number, then "00". So 0 gives +0000, -5
  // gives +0-500 and 12 gives +01200; the hours are neither padded nor given a sign of their own
  // place.
  for (auto [utc, ending] : {std::pair{0, "UTC+0000"}, {-5, "UTC+0-500"}, {12, "UTC+01200"}}) {
    TicDestination dest{"1:1/1", "1:1/2", "", "d", utc};
    std::string text = FormatTic(tic, dest, {}, t.clock.Now(), GetTicDate(t.clock));
    EXPECT_NE(text.find(std::string(" 2000 ") + ending + "\r\nSeenby 1:1/1\r\nSeenby 2:5020/2\r\n"),
              std::string::npos)
        << text;
    // With no Desc received no such line is written, not even the default text. The line end in
    // the pattern keeps AreaDesc from matching.
    EXPECT_EQ(text.find("\r\nDesc "), std::string::npos);
    // An empty password still gets its line, with the blank after the keyword.
    EXPECT_NE(text.find("Pw \r\n"), std::string::npos);
  }
}

// The SeenBy lines: the received entries as read, then our address, the sender (From
// 2:5020/2) and every destination of the run, each only when no spelling of it is listed yet;
// the TIC's own destination is there even when the caller's list lacks it.
TEST(FormatTicTest, SeenByListsEverySystemOnce) {
  TestContext t;
  struct Case {
    const char* name;
    std::string received;  // SeenBy lines of the received TIC
    // The addresses of all destinations as the caller passes them; repeats are allowed.
    std::vector<std::string> run;
    std::string dest;
    std::string seen_by;  // the SeenBy lines written
  } cases[] = {
      {"every destination",
       "",
       {"2:5020/3", "2:5020/4", "2:5020/6"},
       "2:5020/4",
       "Seenby 2:5020/1\r\nSeenby 2:5020/2\r\nSeenby 2:5020/3\r\nSeenby 2:5020/4\r\n"
       "Seenby 2:5020/6\r\n"},
      {"listed ones once",
       "SeenBy 2:5020/1.0\nSeenBy 2:5020/4@fidonet\nSeenBy 2:5020/9\n",
       {"2:5020/3", "2:5020/4", "2:5020/3"},
       "2:5020/3",
       "SeenBy 2:5020/1.0\r\nSeenBy 2:5020/4@fidonet\r\nSeenBy 2:5020/9\r\n"
       "Seenby 2:5020/2\r\nSeenby 2:5020/3\r\n"},
      {"sender listed already",
       "SeenBy 2:5020/2.0\n",
       {"2:5020/3"},
       "2:5020/3",
       "SeenBy 2:5020/2.0\r\nSeenby 2:5020/1\r\nSeenby 2:5020/3\r\n"},
      {"received twice stays twice",
       "SeenBy 1:1/1\nSeenBy 1:1/1\n",
       {},
       "2:5020/3",
       "SeenBy 1:1/1\r\nSeenBy 1:1/1\r\nSeenby 2:5020/1\r\nSeenby 2:5020/2\r\n"
       "Seenby 2:5020/3\r\n"},
      {"own destination missing from the run",
       "",
       {"2:5020/3"},
       "2:5020/7",
       "Seenby 2:5020/1\r\nSeenby 2:5020/2\r\nSeenby 2:5020/3\r\nSeenby 2:5020/7\r\n"},
  };
  // In "listed ones once", 2:5020/1.0 already stands for our 2:5020/1 and 2:5020/4@fidonet for
  // 2:5020/4, so neither is added, and 2:5020/3 appears once although the run names it twice.
  // Received lines are never merged, not even exact repeats.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TicRecord tic = ReadText(t, std::string(kMinimal) + c.received);
    TicDestination dest{"2:5020/1", c.dest, "pw", "d", 0};
    const std::string text = FormatTic(tic, dest, c.run, t.clock.Now(), GetTicDate(t.clock));
    // With offset 0 our own Path line ends in these 10 bytes and is the last line before the
    // SeenBy block. Comparing all that follows also proves that nothing comes after the block.
    const size_t own = text.find("UTC+0000\r\n");
    ASSERT_NE(own, std::string::npos) << text;
    EXPECT_EQ(text.substr(own + 10), c.seen_by);
  }
}

// Leading white space, a sign and 0x are accepted, and reading stops at the first character that
// is no hex digit. Text without digits gives 0, the same as a real zero. "123456789" needs more
// than 32 bits and gives the maximum instead of losing its top digit, while "-2" wraps to
// 0xFFFFFFFE. Leading zeros do not count toward the limit.
TEST(ParseTicCrcTest, ReadsLikeStrtoulBase16) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"0A1B2C3D", 0x0A1B2C3D},
      {"0a1b2c3d", 0x0A1B2C3D},
      {"A1B2C3D", 0x0A1B2C3D},
      {"0xA1B2C3D", 0x0A1B2C3D},
      {"0XA1B2C3D", 0x0A1B2C3D},
      {"  \ta1b2c3d", 0x0A1B2C3D},
      {"+a1b2c3d", 0x0A1B2C3D},
      {"a1b2c3dz99", 0x0A1B2C3D},
      {"0", 0},
      {"", 0},
      {"zz", 0},
      {"0x", 0},
      {"123456789", 0xFFFFFFFF},
      {"-1", 0xFFFFFFFF},
      {"-2", 0xFFFFFFFE},
      {"00000000ffffffff", 0xFFFFFFFF},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseTicCrc(text), want) << text;
}

// Leading zeros are fine, but a sign, blank, prefix, trailing text or empty string never matches.
// The numbers are picked to catch shortcuts: 4294967297 is 2^32 + 1 and would shrink to 1 in 32
// bits, 2^64 would wrap to the 0 it is compared with, and "-1" would equal UINT64_MAX if read the
// way strtoull does.
TEST(TicSizeTest, DecimalDigitsOfTheSizeOnly) {
  const struct {
    const char* text;
    uint64_t size;
    bool same;
  } cases[] = {
      {"9", 9, true},
      {"0009", 9, true},
      {"0", 0, true},
      {"4294967297", 4294967297ull, true},
      {"18446744073709551615", UINT64_MAX, true},
      {"18446744073709551616", 0, false},  // beyond 64 bits: never wraps to a size
      {"8", 9, false},
      {"", 0, false},
      {"+9", 9, false},
      {" 9", 9, false},
      {"9 bytes", 9, false},
      {"0x9", 9, false},
      {"-1", UINT64_MAX, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TicSizeIs(c.text, c.size), c.same) << c.text;
}

}  // namespace
}  // namespace quvix

namespace quvix {
namespace {

// A control character inside a value becomes a blank; at its ends it leaves nothing, so the
// value still matches (a kludge character). A CR ends the line, wherever it stands.
TEST(ParseTicTest, ControlCharactersBecomeBlanksAndNeverPadAValue) {
  TicRecord tic = ParseTic(
      "Area NEWS\x01\r\r\nFile a.zip\r\nCrc 1\r\nOrigin 1:1/1\r\nFrom 1:1/2\r\nPw \x01x\r\n"
      "Desc one\x02two\r\nDesc \x01\r\nDesc three\rDesc four\r\n");
  EXPECT_EQ(tic.area, "NEWS");
  EXPECT_EQ(tic.pw, "x");
  // The Desc holding only a control character still adds an entry, an empty one, and the lone CR
  // splits "three" and "four" into two lines.
  EXPECT_EQ(tic.desc, (std::vector<std::string>{"one two", "", "three", "four"}));
  EXPECT_TRUE(tic.valid);
}

}  // namespace
}  // namespace quvix
