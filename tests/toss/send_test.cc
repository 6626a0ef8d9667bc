/*
 * Checks what SendCommand does with received TICs: it takes those of the send areas from the
 * inbound and puts their data file, and on request a TIC written for the link, into the box
 * directory of one address. A test lays files out in the fixture's station, runs the command in
 * process, then compares the inbound, the box and the log with what it expects. The tests about
 * copying put a wrapped disk into a context of their own, which shares the log and the
 * configuration with the fixture.
 */
#include "quvix/toss/send.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "quvix/base/fatal.h"
#include "quvix/tic/tic_record.h"
#include "tests/support/outbound_fixture.h"

namespace quvix {
namespace {

using testing::Crlf;
using testing::RunFixture;

class SendTest : public RunFixture {
 protected:
  SendTest() {
    config_.main.BOXOUTBOUNDDIR = station_.Path("boxes/");
    config_.main.SENDAREA = {"NODEDIFF"};
    config_.main.UTC = 3;
    LinkRecord box;
    box.Link = "2:5020/2";
    // This Aka differs from the addresses in the received TICs, so finding it in From, Path and
    // SeenBy shows that they were built from the link record.
    box.Aka = "2:5020/1.5";
    box.Password = "boxpw";
    config_.links.push_back(box);
  }
  // Puts a TIC and its data file into the inbound. The data repeats the file name, so a content
  // check also tells which file arrived. Crc is a fixed 1, not computed from the data, so these
  // tests depend on a send that does not compare the two.
  void Receive(const std::string& tic, const std::string& area, const std::string& file) {
    station_.Write("in/" + tic, Crlf({"Area " + area, "File " + file, "Crc 1", "Origin 2:5020/9",
                                      "From 2:5020/9", "Pw x"}));
    station_.Write("in/" + file, "data of " + file);
  }
  bool Has(const std::string& rel) { return station_.Exists(rel); }
};

// Crosses copy and move with the TIC word, in mixed case since neither word is case sensitive.
// With "yes" the TIC stays out of the box: a copy leaves it in the inbound, a move deletes it.
TEST_F(SendTest, ModesAndTicWords) {
  struct Case {
    const char* mode;
    const char* tic_word;
    bool file_in_inbound, tic_in_inbound, tic_in_box;
    const char* tic_line;
  } cases[] = {
      {"copy", "no", true, true, true, ". tic (%in%A.TIC) was copied to (%box%A.TIC)"},
      {"COPY", "yes", true, true, false, ". tic (%in%A.TIC) was ignored"},
      {"Move", "NO", false, false, true, ". tic (%in%A.TIC) was moved to (%box%A.TIC)"},
      {"move", "yes", false, false, false, ". tic (A.TIC) ignored and deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.tic_word);
    // The cases share one station, so the log is emptied; otherwise a line of an earlier case
    // could satisfy the searches below.
    station_.Write("test.log", "");
    // The first and third case leave a TIC here, and the case after each expects none. NEWS.ZIP is
    // not removed, so later cases send onto a name that already exists.
    std::remove(station_.Path("boxes/2.5020.2.0/A.TIC").c_str());
    // The area is in lower case while SENDAREA has NODEDIFF: the match must ignore case.
    Receive("A.TIC", "nodediff", "NEWS.ZIP");
    SendCommand(ctx_, "2:5020/2", "direct", c.mode, c.tic_word, true);

    // The last argument of SendCommand, true here, selects the long box name: zone, net, node and
    // point in decimal, with 0 for a point not given.
    const std::string box = "boxes/2.5020.2.0/";
    EXPECT_EQ(station_.Read(box + "NEWS.ZIP"), "data of NEWS.ZIP");
    EXPECT_EQ(Has("in/NEWS.ZIP"), c.file_in_inbound);
    EXPECT_EQ(Has("in/A.TIC"), c.tic_in_inbound);
    EXPECT_EQ(Has(box + "A.TIC"), c.tic_in_box);
    std::string tic_line = c.tic_line;
    for (auto [macro, value] : {std::pair<std::string, std::string>{"%in%", station_.Path("in/")},
                                {"%box%", station_.Path(box)}}) {
      // The station's paths are known only at run time, so each macro is replaced until none is
      // left. The line of the last case has no macro and stays as it is.
      for (size_t at; (at = tic_line.find(macro)) != std::string::npos;) {
        tic_line.replace(at, macro.size(), value);
      }
    }
    const std::string verb =
        std::string(c.mode) == "copy" || std::string(c.mode) == "COPY" ? "copied" : "moved";
    EXPECT_NE(LogText().find(". file (" + station_.Path("in/NEWS.ZIP") + ") was " + verb + " to (" +
                             station_.Path(box + "NEWS.ZIP") + ")\n"),
              std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find(tic_line + "\n"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("T  (A.TIC)\nT   --- from: 2:5020/9\n"), std::string::npos);
  }
}

TEST_F(SendTest, CopiesReachTheBoxWhole) {
  // A mailer sends a box's files as soon as they appear, so nothing is copied inside it.
  testing::CopyWatchingDisk disk(ctx_.disk);
  // The disk is reached through the platform, so watching the copies takes a platform and a
  // context of the test's own.
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  Receive("A.TIC", "NODEDIFF", "NEWS.ZIP");
  SendCommand(ctx, "2:5020/2", "direct", "copy", "no", true);
  const std::string box = "boxes/2.5020.2.0/";
  // One copy is the data file's; the TIC is written, not copied. Asserting the count also keeps
  // the loop below from passing on an empty list.
  ASSERT_EQ(disk.copied_to.size(), 1u);
  for (const std::string& target : disk.copied_to) {
    EXPECT_EQ(target.find(station_.Path(box)), std::string::npos) << target;
  }
  EXPECT_EQ(station_.List(box), (std::vector<std::string>{"A.TIC", "NEWS.ZIP"}));
  EXPECT_EQ(station_.Read(box + "NEWS.ZIP"), "data of NEWS.ZIP");
  EXPECT_TRUE(ParseTic(station_.Read(box + "A.TIC")).valid);
  // The copy is completed outside the box and then renamed into it, so nothing of it may stay
  // behind beside the box either.
  EXPECT_EQ(station_.List("boxes"), std::vector<std::string>{"2.5020.2.0"});
}

// The box gets a TIC written for its link, as the toss writes one: From our Aka for it, its
// To and Pw, our Path line after the received ones, SeenBy with the sender and the link; the
// file's size, and the received CRC in the eight-digit form. The received TIC is not copied.
TEST_F(SendTest, TheBoxGetsATicWrittenForItsLink) {
  station_.Write("in/A.TIC", Crlf({"Area NODEDIFF", "File NEWS.ZIP", "Crc abc", "Origin 2:5020/9",
                                   "From 2:5020/9", "To 2:5020/1", "Pw uplink", "Desc news",
                                   "LDesc long news", "Path 2:5020/9 1 x", "SeenBy 2:5020/9"}));
  station_.Write("in/NEWS.ZIP", "data of NEWS.ZIP");
  SendCommand(ctx_, "2:5020/2", "direct", "move", "no", true);
  const std::string text = station_.Read("boxes/2.5020.2.0/A.TIC");
  const TicRecord tic = ParseTic(text);
  EXPECT_TRUE(tic.valid) << text;
  EXPECT_EQ(tic.from, "2:5020/1.5");
  EXPECT_EQ(tic.to, "2:5020/2");
  EXPECT_EQ(tic.pw, "boxpw");
  EXPECT_EQ(tic.origin, "2:5020/9");
  EXPECT_EQ(tic.crc, "00000ABC");
  // "data of " and "NEWS.ZIP" are 8 bytes each; the received TIC had no size, so 16 comes from the
  // file itself.
  EXPECT_EQ(tic.size, "16");
  EXPECT_EQ(tic.ldesc, std::vector<std::string>{"long news"});
  ASSERT_EQ(tic.path.size(), 2u) << text;
  // Ten characters of address and a space, which ends the address; what follows on the line is not
  // compared.
  EXPECT_EQ(tic.path[1].substr(0, 11), "2:5020/1.5 ");
  EXPECT_EQ(tic.seen_by, (std::vector<std::string>{"2:5020/9", "2:5020/1.5", "2:5020/2"}));
  // The sender's password must not appear anywhere in the outgoing text, so the raw text is
  // searched rather than the parsed fields.
  EXPECT_EQ(text.find("uplink"), std::string::npos);
  EXPECT_TRUE(station_.List("in").empty());
}

// The file is found under its long name when it arrived under that one; a long name that is
// no plain name leaves the TIC alone.
TEST_F(SendTest, LongNames) {
  station_.Write("in/A.TIC",
                 Crlf({"Area NODEDIFF", "File NODELI~1.ZIP", "LFile nodelist-2024-163.zip", "Crc 1",
                       "Origin 2:5020/9", "From 2:5020/9", "Pw x"}));
  station_.Write("in/nodelist-2024-163.zip", "nodelist");
  // B.ZIP is there under its File name, yet the LFile with a directory in it is enough to refuse
  // the TIC.
  station_.Write("in/B.TIC", Crlf({"Area NODEDIFF", "File B.ZIP", "LFile ../b.zip", "Crc 1",
                                   "Origin 2:5020/9", "From 2:5020/9", "Pw x"}));
  station_.Write("in/B.ZIP", "b");
  SendCommand(ctx_, "2:5020/2", "direct", "move", "no", true);
  const std::string box = "boxes/2.5020.2.0/";
  EXPECT_EQ(station_.List(box), (std::vector<std::string>{"A.TIC", "nodelist-2024-163.zip"}));
  // The long name goes into File of the new TIC, so the TIC and the file beside it agree.
  EXPECT_EQ(ParseTic(station_.Read(box + "A.TIC")).file, "nodelist-2024-163.zip");
  EXPECT_NE(LogText().find("! tic (B.TIC) names no plain file (../b.zip), left alone\n"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(station_.List("in"), (std::vector<std::string>{"B.TIC", "B.ZIP"}));
}

// A box whose address is no configured link gets nothing when the TIC is to go along: there
// is no password and no Aka of ours to write it with.
TEST_F(SendTest, NoTicForABoxThatIsNoLink) {
  Receive("A.TIC", "NODEDIFF", "NEWS.ZIP");
  SendCommand(ctx_, "2:5020/7", "direct", "move", "no", true);
  EXPECT_NE(LogText().find("!  link (2:5020/7) not found, nothing sent\n"), std::string::npos)
      << LogText();
  EXPECT_TRUE(Has("in/A.TIC") && Has("in/NEWS.ZIP"));
  // The link is looked up before the box directory is made, so a refused send leaves no empty box.
  EXPECT_FALSE(Has("boxes/2.5020.7.0"));
  // Without the TIC, no link is needed.
  SendCommand(ctx_, "2:5020/7", "direct", "move", "yes", true);
  EXPECT_EQ(station_.Read("boxes/2.5020.7.0/NEWS.ZIP"), "data of NEWS.ZIP");
}

// The received files on another file system than the boxes: renames fail with EXDEV except
// those of copies completed beside the boxes.
TEST_F(SendTest, MovesAcrossFileSystemsNeverShowAPartInTheBox) {
  testing::CrossDeviceDisk disk(ctx_.disk, testing::FromAPartialCopy);
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  Receive("A.TIC", "NODEDIFF", "NEWS.ZIP");
  const std::string tic = station_.Read("in/A.TIC");
  SendCommand(ctx, "2:5020/2", "direct", "move", "no", true);
  const std::string box = "boxes/2.5020.2.0/";
  // Renaming the received file fails here, so the move becomes one copy beside the box, a rename
  // into it and the removal of the source.
  ASSERT_EQ(disk.copied_to.size(), 1u);
  for (const std::string& target : disk.copied_to) {
    EXPECT_EQ(target.find(station_.Path(box)), std::string::npos) << target;
  }
  EXPECT_EQ(station_.List(box), (std::vector<std::string>{"A.TIC", "NEWS.ZIP"}));
  EXPECT_EQ(station_.Read(box + "NEWS.ZIP"), "data of NEWS.ZIP");
  EXPECT_TRUE(ParseTic(station_.Read(box + "A.TIC")).valid);
  EXPECT_TRUE(station_.List("in").empty());
  EXPECT_EQ(station_.List("boxes"), std::vector<std::string>{"2.5020.2.0"});
}

// The area is listed twice in different case, and the send runs once for each listing. Copy mode
// leaves the file in the inbound for the second pass.
TEST_F(SendTest, OnlySendAreasAndEachListingOnce) {
  config_.main.SENDAREA = {"NODEDIFF", "nodediff"};
  Receive("A.TIC", "NODEDIFF", "NEWS.ZIP");
  Receive("B.TIC", "OTHER", "OTHER.ZIP");
  SendCommand(ctx_, "2:5020/2", "hold", "copy", "no", false);

  // The short box name is in base 32: zone 2 is 02, net 5020 is 4SS (4*1024 + 28*32 + 28), node 2
  // is 002 and point 0 is 00. The H comes from "hold".
  const std::string box = "boxes/024SS002.00H/";
  EXPECT_EQ(station_.List(box), (std::vector<std::string>{"A.TIC", "NEWS.ZIP"}));
  const std::string log = LogText();
  size_t first = log.find(". file (" + station_.Path("in/NEWS.ZIP"));
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find(". file (" + station_.Path("in/NEWS.ZIP"), first + 1), std::string::npos);
  EXPECT_EQ(log.find("B.TIC"), std::string::npos);
  EXPECT_TRUE(Has("in/B.TIC") && Has("in/OTHER.ZIP"));
}

// A TIC whose file is gone is still deleted by a move with "yes"; compare the next test, where the
// file exists but cannot be placed and both stay.
TEST_F(SendTest, AMissingFileIsReportedAndTheTicStillHandled) {
  Receive("A.TIC", "NODEDIFF", "NEWS.ZIP");
  std::remove(station_.Path("in/NEWS.ZIP").c_str());
  SendCommand(ctx_, "2:5020/2", "direct", "move", "yes", true);
  EXPECT_NE(LogText().find("! file " + station_.Path("in/NEWS.ZIP") + " not found (tic: A.TIC)\n"),
            std::string::npos)
      << LogText();
  EXPECT_FALSE(Has("in/A.TIC"));
  EXPECT_EQ(LogText().find("was moved"), std::string::npos);
}

TEST_F(SendTest, AFileThatCannotBeMovedKeepsItsTic) {
  Receive("A.TIC", "NODEDIFF", "NEWS.ZIP");
  station_.MakeDir("boxes/2.5020.2.0/NEWS.ZIP");  // a directory where the file should go
  SendCommand(ctx_, "2:5020/2", "direct", "move", "yes", true);
  EXPECT_TRUE(Has("in/A.TIC"));
  EXPECT_TRUE(Has("in/NEWS.ZIP"));
  EXPECT_NE(LogText().find("can't be moved"), std::string::npos);
}

TEST_F(SendTest, EmptyInboundUnsafeNamesAndBadBoxes) {
  SendCommand(ctx_, "2:5020/2", "direct", "copy", "no", false);
  EXPECT_NE(LogText().find("*  scanning inbound directory for *.tic's\n*  no one of (*.TIC's) not "
                           "found\n"),
            std::string::npos);

  station_.Write("secret", "keep");
  // Taken from the inbound, ../secret is the file written just above, which a move would carry
  // away.
  station_.Write("in/A.TIC", Crlf({"Area NODEDIFF", "File ../secret"}));
  SendCommand(ctx_, "2:5020/2", "direct", "move", "no", true);
  EXPECT_EQ(station_.Read("secret"), "keep");
  EXPECT_TRUE(Has("in/A.TIC"));
  EXPECT_FALSE(Has("boxes/2.5020.2.0/secret"));

  Receive("A.TIC", "NODEDIFF", "NEWS.ZIP");
  try {
    // The short name has two base-32 digits for the point, so 32*32 - 1 = 1023 is the highest. The
    // TIC word "yes" makes a configured link unnecessary, so the run gets as far as the box name.
    SendCommand(ctx_, "2:5020/2.1024", "direct", "copy", "yes", false);
    ADD_FAILURE() << "point 1024 accepted for a short box";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.name(), "FILEBOX");
    EXPECT_EQ(e.message(), "invalid point (1024) (must be in range 0-1023)");
  }
}

}  // namespace
}  // namespace quvix
