// PURGE: the passthrough outbound and the BinkStyle New file directory, by the real program in
// a station, and a delete that fails, called directly.
#include "quvix/maintenance/purge.h"

#include <gtest/gtest.h>

#include "quvix/foundation/text.h"
#include "quvix/outbound/delivery_queue.h"
#include "tests/support/outbound_fixture.h"
#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Crlf;
using testing::Station;

// The File and Crc values reappear in the Parsing line of the log, and the File name is what keeps
// a file from being purged.
std::string Tic(const std::string& file) {
  return Crlf(
      {"Area PASS", "File " + file, "Crc 1234ABCD", "Origin 2:5020/9", "From 2:5020/9", "Pw x"});
}

class PurgeTest : public ::testing::Test {
 protected:
  // Sets BINKOUTBOUNDDIR in each configuration, since the flow files in it decide what must stay.
  // The directories to purge come in through extra, so a test can leave them out.
  void Configure(const std::string& extra) {
    st_.WriteBasicConfig("WORKFLAG \"quvix.bsy\"\nBINKOUTBOUNDDIR \"" + st_.Path("out") + "\"\n" +
                         extra);
  }
  std::string Log() const { return st_.Read("quvix.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  Station st_;
};

// A file stays if a TIC in its directory, a flow file or the delivery queue still needs it, or if
// it is hidden or a directory. Each of these has one case here or more, next to files that none of
// them covers.
TEST_F(PurgeTest, KeepsWhatTicsAndFlowFilesNameAndDeletesTheRest) {
  Configure("BinkStyle New\nPASSTHROUGHOUTBOUNDDIR \"" + st_.Path("pass") +
            "\"\nBINKTICOUTBOUNDDIR \"" + st_.Path("tics") + "\"\nBINKFILEOUTBOUNDDIR \"" +
            st_.Path("files") + "\"\n");
  // Passthrough: TICs and files together; names in either case.
  st_.Write("pass/QX000001.TIC", Tic("a.zip"));
  st_.Write("pass/qx000002.tic", Tic("C.ZIP"));
  // A.ZIP and c.zip are named by the TICs in the opposite case and must stay. OLD.TIC.BAK contains
  // .TIC but does not end in it, so it is treated as a plain file and goes.
  for (const char* f : {"pass/A.ZIP", "pass/B.ZIP", "pass/c.zip", "pass/d.zip", "pass/f.zip",
                        "pass/.g.zip.part", "pass/OLD.TIC.BAK"})
    st_.Write(f, "data");
  st_.MakeDir("pass/sub");
  // A flow file still queues f.zip; d.zip was sent already ("~").
  st_.Write("out/139c0002.flo",
            "~" + st_.Path("pass/d.zip") + "\r\n" + st_.Path("pass/F.ZIP") + "\r\n");
  // A delivery that the last toss could not make still takes its copy from q.zip.
  st_.Write("pass/q.zip", "data");
  {
    DeliveryQueue queue(PosixDisk(), st_.Path("quvix.que"));
    QueuedDelivery entry;
    entry.address = "2:5020/4";
    entry.name = "q.zip";
    entry.source = st_.Path("pass/q.zip");
    entry.passthrough = true;
    entry.tic = Tic("q.zip");
    // Without this entry q.zip would look unused, as no TIC or flow file names it.
    ASSERT_TRUE(queue.Add(&entry).ok());
  }
  // BinkStyle New: no TIC waits, so every file but the TICs goes.
  st_.Write("files/z.zip", "data");
  // This TIC lies in the file directory and not in the TIC directory, so it does not hold z.zip
  // back. Being a TIC, it is itself passed over.
  st_.Write("files/Y.TIC", Tic("z.zip"));
  // Must exist even when empty, because a TIC directory that can't be entered skips the purge of
  // sent files.
  st_.MakeDir("tics");

  auto r = st_.Run({"PURGE"});
  EXPECT_EQ(r.exit_code, 0);
  // B.ZIP, d.zip and OLD.TIC.BAK are missing from the list. The "~" line for d.zip marks a
  // finished entry and gives no protection.
  EXPECT_EQ(st_.List("pass"),
            (std::vector<std::string>{".g.zip.part", "A.ZIP", "QX000001.TIC", "c.zip", "f.zip",
                                      "q.zip", "qx000002.tic", "sub"}));
  EXPECT_EQ(st_.List("files"), std::vector<std::string>{"Y.TIC"});
  EXPECT_FALSE(st_.Exists("quvix.bsy"));

  const std::string log = Log();
  // Names are expected as written: the Parsing lines use the spelling inside the TIC, the later
  // lines the one on disk. Upper case sorts before lower case, so QX000001.TIC comes ahead of
  // qx000002.tic.
  const char* const in_order[] = {
      "* --- ( Purge ) ---",
      "*  Purging sent passthrough files.",
      "P   Listing (*.tic) files",
      "*    \x10\x10\x10 Parsing [QX000001.TIC]: (a.zip)-(1234ABCD)",
      "P     Adding [a.zip] to chain collection.",
      "*    \x10\x10\x10 Parsing [qx000002.tic]: (C.ZIP)-(1234ABCD)",
      "P     Adding [C.ZIP] to chain collection.",
      "P     Chain collection created.",
      "P   Listing (*.*)-(!*.tic) files",
      "P    [.g.zip.part] kept: hidden, a copy in progress",
      "*    [B.ZIP] Purged successfully",
      "*    [d.zip] Purged successfully",
      "P    [f.zip] kept: a flow file still names it",
      "*    [OLD.TIC.BAK] Purged successfully",
      "P    [q.zip] kept: a delivery still to be made needs it",
      "P    [sub] kept: a directory",
      "*  Purging sent files.",
      "P   Listing (*.*)-(!*.tic) files",
      "*    [z.zip] Purged successfully",
      "* --- ( Shutdown ) ---",
  };
  size_t at = 0;
  for (const char* line : in_order) {
    // Drops the mark and one space. The mark is checked separately against the first character of
    // the log line.
    const std::string text = std::string(line).substr(2);
    size_t found = log.find(" QUVX " + text + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    EXPECT_EQ(log[log.rfind('\n', found) + 1], line[0]) << line;
    at = found;
  }
  // Starts at the heading of the second purge, because the first one does log a TIC listing.
  EXPECT_EQ(log.find("Listing (*.tic)", log.find("Purging sent files.")), std::string::npos);
}

TEST_F(PurgeTest, ADirectoryNotSetOrNotEnterableSkipsItsPurge) {
  // Nothing is set: both purges are skipped, and nothing in the program's directory goes.
  Configure("");
  st_.Write("stray.zip", "data");
  st_.Run({"PURGE"});
  // An outbound the station does not use is no trouble: a '*' line, never a '!' one.
  const std::string log = Log();
  for (const char* key : {"PASSTHROUGHOUTBOUNDDIR", "BINKTICOUTBOUNDDIR"}) {
    const size_t at = log.find(std::string(" purge skipped: (") + key + ") not defined\n");
    ASSERT_NE(at, std::string::npos) << key << "\n" << log;
    const size_t start = log.rfind('\n', at);
    EXPECT_EQ(log[start == std::string::npos ? 0 : start + 1], '*') << key;
  }
  EXPECT_EQ(log.find("\n!"), std::string::npos) << log;
  EXPECT_TRUE(st_.Exists("stray.zip"));
  EXPECT_FALSE(Logged("Listing"));

  // A file where the TIC directory should be: the purge of sent files is skipped whole.
  std::remove(st_.Path("quvix.log").c_str());
  st_.Write("tics", "not a directory");
  Configure("BINKTICOUTBOUNDDIR \"" + st_.Path("tics") + "\"\nBINKFILEOUTBOUNDDIR \"" +
            st_.Path("files") + "\"\n");
  st_.Write("files/z.zip", "data");
  st_.Run({"PURGE"});
  EXPECT_TRUE(Logged(" purge skipped: can't enter directory (" + st_.Path("tics/") + ")\n"))
      << Log();
  EXPECT_TRUE(st_.Exists("files/z.zip"));
  EXPECT_TRUE(st_.Exists("stray.zip"));
}

// Calls the purge in the test process, so that a disk that refuses a delete can be put in.
class PurgeDirectTest : public testing::RunFixture {};

TEST_F(PurgeDirectTest, AFileThatCannotBeDeletedIsNeverReportedAsPurged) {
  // Ends in a slash, as the value is set directly and not read from a configuration file.
  config_.main.PASSTHROUGHOUTBOUNDDIR = station_.Path("pass/");
  station_.Write("pass/a.zip", "data");
  station_.Write("pass/b.zip", "data");
  // Refuses to delete a.zip and leaves b.zip alone, so one run shows both outcomes.
  testing::RefusingDisk disk(ctx_.disk, "/a.zip");
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  PurgePassthrough(ctx);
  EXPECT_NE(LogText().find("!    [a.zip] can't be purged: delete (" + station_.Path("pass/a.zip") +
                           "): Operation not permitted\n"),
            std::string::npos)
      << LogText();
  EXPECT_EQ(LogText().find("[a.zip] Purged"), std::string::npos);
  // A refused delete must not end the loop: b.zip is still purged after a.zip fails.
  EXPECT_NE(LogText().find("*    [b.zip] Purged successfully\n"), std::string::npos);
  EXPECT_EQ(station_.List("pass"), std::vector<std::string>{"a.zip"});
}

// The files that go are removed a group at a time: every line still comes in listing order,
// each removal's outcome beside its own name, across the groups and with kept files between.
TEST_F(PurgeDirectTest, LinesFollowTheListingAcrossRemovalGroups) {
  config_.main.PASSTHROUGHOUTBOUNDDIR = station_.Path("pass/");
  std::string expected;
  size_t left = 1;  // the one that cannot be deleted, and the directories
  for (int i = 0; i < 1300; ++i) {
    const std::string name = StringPrintf("f%04d.zip", i);
    if (i % 7 == 3) {
      station_.MakeDir("pass/" + name);
      expected += "P    [" + name + "] kept: a directory\n";
      ++left;
    } else if (i == 777) {
      station_.Write("pass/" + name, "data");
      expected += "!    [" + name + "] can't be purged: delete (" + station_.Path("pass/" + name) +
                  "): Operation not permitted\n";
    } else {
      station_.Write("pass/" + name, "data");
      expected += "*    [" + name + "] Purged successfully\n";
    }
  }
  testing::RefusingDisk disk(ctx_.disk, "/f0777.zip");
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  PurgePassthrough(ctx);
  const std::string log = LogText();
  const std::string head = "P   Listing (*.*)-(!*.tic) files\n";
  ASSERT_NE(log.find(head), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.find(head) + head.size()), expected);
  EXPECT_EQ(station_.List("pass").size(), left);
}

}  // namespace
}  // namespace quvix
