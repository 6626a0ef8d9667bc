/*
 * Runs the repacking of a received file into a new archive, and the reading of file_id.diz out of
 * a received archive, through real shell commands in a temporary inbound. A test fills config_
 * with archiver and repack records, calls RepackFile or ExtractDiz with the inbound path, and then
 * compares the TIC record or the description lines, the inbound listing and the log. The listings
 * matter as much as the results, since they show that no scratch file stays behind. The fixture
 * puts NEWS.TXT in the inbound beforehand, so that name also turns up in listings of tests about
 * other files.
 */
#include "quvix/toss/repack.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>

#include "quvix/toss/scratch_dir.h"
#include "tests/support/outbound_fixture.h"

namespace quvix {
namespace {

using testing::RunFixture;

// Extract takes the archive as its one %s, while Add takes the new archive first and the file to
// pack second. With -C, unzip matches the member name in either letter case; with -j, zip stores
// the file without its directory.
ArchiverRecord Zip() {
  ArchiverRecord zip;
  zip.Name = "ZIP";
  zip.Signature = std::string("PK\x03\x04", 4);
  zip.Extract = "unzip -o -C %s file_id.diz";
  zip.Add = "zip -9 -j -q %s %s";
  return zip;
}

// Extension picks the received files a block applies to and ARCHIVER names a record in
// config_.archivers.
RepackRecord Block(const char* extension, const char* archiver) {
  RepackRecord block;
  block.Extension = extension;
  block.ARCHIVER = archiver;
  return block;
}

class RepackTest : public RunFixture {
 protected:
  // The CRC is deliberately not that of "hello world", while 11 is its true length, so a test can
  // tell whether the repack rewrote the two fields or left them alone.
  RepackTest() {
    config_.archivers.push_back(Zip());
    tic_.file = "NEWS.TXT";
    tic_.crc = "deadbeef";
    tic_.size = "11";
    station_.Write("in/NEWS.TXT", "hello world");
  }

  // Eight upper case hex digits padded with zeros, the form RepackFile is expected to write into
  // the TIC record.
  std::string Crc(const std::string& rel) {
    std::string data = station_.Read(rel);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lX",
                  crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    return buf;
  }

  std::string Run(const std::string& command) { return testing::ShellOutput(command); }

  TicRecord tic_;
};

// A quote inside the text closes the quoted string, adds an escaped quote and opens it again. In a
// template, a %s with no argument left stays as it is, %% becomes one percent sign, and other
// percent sequences are copied unchanged.
TEST(RepackTextTest, ExtensionsTemplatesAndQuoting) {
  EXPECT_EQ(ShellQuote("a b"), "'a b'");
  EXPECT_EQ(ShellQuote("it's;rm -rf x"), "'it'\\''s;rm -rf x'");
  EXPECT_EQ(FillTemplate("zip %s %s %s 100%%", {"A", "B"}), "zip A B %s 100%");
  EXPECT_EQ(FillTemplate("x %d %n", {"A"}), "x %d %n");
}

// The extension is what follows the last dot, in its own letter case; a name with no dot is
// returned whole.
TEST_F(RepackTest, GetExtension) {
  EXPECT_EQ(GetExtension(log_, "NEWS.TXT"), "TXT");
  EXPECT_EQ(GetExtension(log_, "NOEXT"), "NOEXT");
  EXPECT_EQ(GetExtension(log_, "a.tar.gz"), "gz");
}

TEST_F(RepackTest, WrapsTheFileIntoANewArchiveWithItsOwnCrc) {
  // For NEWS.TXT the first block does not apply, the second matches "txt" in another case but
  // names an archiver that is not configured, and the third finds the record ZIP through "zip".
  config_.repacks = {Block("ZIP", "ZIP"), Block("txt", "RAR"), Block("TXT", "zip")};
  RepackFile(ctx_, station_.Path("in/"), &tic_);

  EXPECT_EQ(tic_.file, "NEWS.ZIP");
  EXPECT_EQ(tic_.crc, Crc("in/NEWS.ZIP"));
  EXPECT_EQ(tic_.size, std::to_string(station_.Read("in/NEWS.ZIP").size()));
  EXPECT_NE(tic_.size, "11");
  // The original goes once the archive has taken its place, so the TIC and the inbound agree on
  // one file.
  EXPECT_EQ(station_.List("in"), std::vector<std::string>{"NEWS.ZIP"});
  EXPECT_NE(Run("unzip -l " + station_.Path("in/NEWS.ZIP")).find("NEWS.TXT"), std::string::npos);
  // The unknown archiver RAR is passed over after its first line; the block after it is used.
  EXPECT_NE(LogText().find("*  try to repacking file (NEWS.TXT)\n*  try to repacking file "
                           "(NEWS.TXT)\n"),
            std::string::npos);
  EXPECT_NE(LogText().find("*  repacking complte\n"), std::string::npos);
}

TEST_F(RepackTest, AddsAFileIdDizFromTheTemplate) {
  station_.Write("templates/diz.tpl", "Weekly news\nfrom the editors\n");
  RepackRecord block = Block("TXT", "ZIP");
  block.ADDDIZ = true;
  block.DIZTEMPLATE = station_.Path("templates/diz.tpl");
  config_.repacks = {block};
  RepackFile(ctx_, station_.Path("in/"), &tic_);
  ASSERT_EQ(tic_.file, "NEWS.ZIP");
  // Each line feed of the template arrives in the archive as a lone carriage return.
  EXPECT_EQ(Run("unzip -p " + station_.Path("in/NEWS.ZIP") + " file_id.diz"),
            "Weekly news\rfrom the editors\r");
  EXPECT_EQ(station_.List("in"), std::vector<std::string>{"NEWS.ZIP"});
  EXPECT_NE(LogText().find("*  try to adding file_id.diz file\n"), std::string::npos);
  EXPECT_NE(LogText().find("*  file_id.diz writed\n"), std::string::npos);
}

TEST_F(RepackTest, AFailingArchiverLeavesEverythingAsItWas) {
  // The shell exits with 3 before it reaches the two arguments, so no archive is made. The logged
  // command shows what Add receives: the name without its extension for the archive, then the full
  // path of the file.
  config_.archivers[0].Add = "exit 3; %s %s";
  config_.repacks = {Block("TXT", "ZIP")};
  RepackFile(ctx_, station_.Path("in/"), &tic_);
  EXPECT_EQ(tic_.file, "NEWS.TXT");
  EXPECT_EQ(tic_.crc, "deadbeef");
  EXPECT_EQ(tic_.size, "11");
  EXPECT_EQ(station_.Read("in/NEWS.TXT"), "hello world");
  EXPECT_NE(LogText().find("!  execute command \"exit 3; 'NEWS' '" + station_.Path("in/NEWS.TXT") +
                           "' >/dev/null\" failed, rc=3\n"),
            std::string::npos)
      << LogText();

  config_.archivers[0].Add = "";
  RepackFile(ctx_, station_.Path("in/"), &tic_);
  EXPECT_NE(LogText().find("!  add command nod specified\n"), std::string::npos);
  EXPECT_EQ(tic_.file, "NEWS.TXT");
}

TEST_F(RepackTest, NoCharacterOfAReceivedNameReachesTheShell) {
  config_.repacks = {Block("TXT", "ZIP")};
  // The first name carries a quote, semicolons and two forms of command substitution; the second
  // starts with a dash, which zip would take for an option. Both must still be packed, under a new
  // name ending in .ZIP.
  for (std::string name : {"a;touch PWNED;'$(touch PWNED2)`touch PWNED3`.txt", "-T.txt"}) {
    station_.Write("in/" + name, "data");
    TicRecord tic;
    tic.file = name;
    RepackFile(ctx_, station_.Path("in/"), &tic);
    EXPECT_NE(tic.file, name);
    EXPECT_EQ(tic.file.substr(tic.file.size() - 4), ".ZIP");
    EXPECT_TRUE(station_.Exists("in/" + tic.file)) << tic.file;
  }
  for (const char* marker : {"PWNED", "PWNED2", "PWNED3"}) {
    EXPECT_FALSE(station_.Exists(std::string("in/") + marker)) << marker;
  }
}

TEST_F(RepackTest, ExtractsTheDescriptionFromAnArchive) {
  // The member is in upper case though Extract asks for file_id.diz. The expected lines lose their
  // CR LF, keep the blank line and include the last one, which has no line end.
  station_.Write("make/FILE_ID.DIZ", "Line one\r\n\r\nLast line without end");
  Run("cd " + station_.Path("make") + " && zip -q -X " + station_.Path("in/DIZ.ZIP") +
      " FILE_ID.DIZ");
  tic_.file = "DIZ.ZIP";
  std::vector<std::string> lines;
  ExtractDiz(ctx_, station_.Path("in/"), tic_, &lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"Line one", "", "Last line without end"}));
  EXPECT_EQ(station_.List("in"), (std::vector<std::string>{"DIZ.ZIP", "NEWS.TXT"}));
  FileInfo info;
  ASSERT_TRUE(ctx_.disk.Stat(station_.Path("in/DIZ.ZIP"), &info));
  EXPECT_NE(
      LogText().find("*  try to extracting description\n*  decompressing ZIP bundle DIZ.ZIP (" +
                     std::to_string(info.size) + ")\n*  extracting complete\n"),
      std::string::npos)
      << LogText();
}

TEST_F(RepackTest, AnArchivedLinkIsNeverReadAsTheDescription) {
  // A received archive whose file_id.diz is a symbolic link to a file of the system.
  station_.Write("links.ctl", "Password secret\r\n");
  station_.MakeDir("make");
  // zip -y stores the link itself instead of its target, so unpacking creates a link to links.ctl.
  // Following it would put the password line into the description.
  ASSERT_EQ(symlink(station_.Path("links.ctl").c_str(), station_.Path("make/file_id.diz").c_str()),
            0);
  Run("cd " + station_.Path("make") + " && zip -q -y " + station_.Path("in/LINK.ZIP") +
      " file_id.diz");
  tic_.file = "LINK.ZIP";
  std::vector<std::string> lines;
  ExtractDiz(ctx_, station_.Path("in/"), tic_, &lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(station_.List("in"), (std::vector<std::string>{"LINK.ZIP", "NEWS.TXT"}));
  EXPECT_EQ(station_.Read("links.ctl"), "Password secret\r\n");
  EXPECT_NE(LogText().find("!  file_id.diz is not a plain file, ignored\n"), std::string::npos)
      << LogText();
  EXPECT_EQ(LogText().find("extracting complete"), std::string::npos);
}

TEST_F(RepackTest, SignaturesFromTheEndAndTooShortFiles) {
  ArchiverRecord tail;
  tail.Name = "TAIL";
  // A negative offset counts from the end of the file: BUNDLE.BIN has 13 bytes, so -3 compares the
  // bytes from position 10 on, which are END.
  tail.Offset = -3;
  tail.Signature = "END";
  // Sixty-one lines: the description keeps sixty.
  tail.Extract = "for i in $(seq 61); do echo line$i; done > file_id.diz; true %s";
  config_.archivers = {tail};
  station_.Write("in/BUNDLE.BIN", "payload...END");
  tic_.file = "BUNDLE.BIN";
  std::vector<std::string> lines;
  ExtractDiz(ctx_, station_.Path("in/"), tic_, &lines);
  ASSERT_EQ(lines.size(), kDizLinesRoom);
  EXPECT_EQ(lines.back(), "line60");

  // Two bytes cannot hold a signature that starts three bytes before the end, so the file counts
  // as no known archive and no lines come back.
  station_.Write("in/SHORT.BIN", "EN");
  tic_.file = "SHORT.BIN";
  lines.clear();
  ExtractDiz(ctx_, station_.Path("in/"), tic_, &lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(LogText().find("bundle SHORT.BIN"), std::string::npos);

  config_.archivers[0].Extract = "";
  tic_.file = "BUNDLE.BIN";
  ExtractDiz(ctx_, station_.Path("in/"), tic_, &lines);
  EXPECT_NE(LogText().find("!  extract command nod specified\n"), std::string::npos);
}

// The clash is found without regard to letter case: NEWS.ZIP is refused because news.zip exists,
// and the received file and its TIC name stay as they were.
TEST_F(RepackTest, ANewArchiveNeverReplacesAReceivedFileOfItsName) {
  // Another TIC's file waits in the inbound under the name the repack would give.
  station_.Write("in/news.zip", "another received file");
  config_.repacks = {Block("TXT", "ZIP")};
  RepackFile(ctx_, station_.Path("in/"), &tic_);
  EXPECT_EQ(tic_.file, "NEWS.TXT");
  EXPECT_EQ(station_.Read("in/news.zip"), "another received file");
  EXPECT_EQ(station_.Read("in/NEWS.TXT"), "hello world");
  EXPECT_EQ(station_.List("in"), (std::vector<std::string>{"NEWS.TXT", "news.zip"}));
  EXPECT_NE(LogText().find("!  repacked file (NEWS.ZIP) not placed in inbound"), std::string::npos)
      << LogText();
}

TEST_F(RepackTest, ScratchDirectoriesOfEndedRunsAreRemoved) {
  const std::string in = station_.Path("in/");
  // The number after the last dot is a process id. The parent of the test is still running, so its
  // directory must stay; 999999999 lies above the highest id Linux gives out, so its owner cannot
  // be alive.
  const std::string live = ".quvix-work." + std::to_string(getppid());
  station_.Write("in/.quvix-work.999999999/file_id.diz", "left by a killed run");
  station_.Write("in/" + live + "/file_id.diz", "in use");
  RemoveStaleScratchDirs(ctx_.disk, in);
  EXPECT_FALSE(station_.Exists("in/.quvix-work.999999999"));
  EXPECT_TRUE(station_.Exists("in/" + live + "/file_id.diz"));
}

}  // namespace
}  // namespace quvix
