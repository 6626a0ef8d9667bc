/*
 * Exercises the announcements that end a toss, checking the files and log lines they leave on
 * disk. Each test puts AnnounceRecord targets into the config and collects entries in one
 * AnnounceRun, which every later call reads or changes. Where new areas matter, StartNewEchoReport
 * comes first, then AddNewFile and AnnounceCreatedArea, and FinishTossAnnouncements delivers both
 * reports. Tests that need only the file list call CreateNewFilesReport directly, which skips the
 * tossed and area_created switches. Results are read back as text files, packets or netmail
 * messages.
 */
#include "quvix/announce/announce_run.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "quvix/mail/message.h"
#include "tests/support/packet_parse.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::ParsePacket;
using testing::TestContext;

NewFileEntry Entry(std::string file, std::string area, std::string size) {
  NewFileEntry e;
  e.file = std::move(file);
  e.area = std::move(area);
  e.size = std::move(size);
  e.group = "GRP";
  // Reads e.file, not the parameter, because file was moved from above and no longer has a
  // dependable value.
  e.desc = {"about " + e.file};
  return e;
}

AnnounceRecord TextAnnounce(const std::string& files, AnnounceSortType sort) {
  AnnounceRecord a;
  a.Kind = AnnounceKind::kText;
  // Limits the target to the new-files report; a test that also wants the new-echo report has to
  // override this.
  a.ANNOUNCETYPE = AnnounceTypeCode::kNewFiles;
  a.SORTTYPE = sort;
  a.TEXTFILENAME = files;
  return a;
}

// A station with a files template "<file> <size>" and a new-echo template.
void WriteTemplates(TestContext& t) {
  // The part between <begin> and <end> is repeated for each entry, and the template's \n comes out
  // as \r in the reports.
  t.Write("files.tpl", "<begin>\n@F @S\n<end>\n");
  // Here @F is the address the area came from, not a file name as in the files template. The lines
  // outside the markers are printed once around the areas.
  t.Write("fecho.tpl", "New areas:\n<begin>\n@A - @D (from @F)\n<end>\ntotal\n");
  t.ctx.config.main.FILESTEMPLATE = t.Path("files.tpl");
  t.ctx.config.main.FECHOTEMPLATE = t.Path("fecho.tpl");
}

TEST(NewFilesReport, SortIsNotUndoneForTheNextAnnouncement) {
  TestContext t;
  WriteTemplates(t);
  t.Write("b.txt", "old\r");
  // The order of the two records is the point: the first sorts the list held in the run, and the
  // second, with kNone, must show that same order and not the x, y, z of arrival.
  t.ctx.config.announces = {TextAnnounce(t.Path("a.txt"), AnnounceSortType::kSize),
                            TextAnnounce(t.Path("b.txt"), AnnounceSortType::kNone)};
  AnnounceRun run;
  for (auto& e : {Entry("x", "A", "31"), Entry("y", "A", "1500"), Entry("z", "A", "200")})
    AddNewFile(t.ctx, run, e);
  CreateNewFilesReport(t.ctx, run);
  EXPECT_EQ(t.Read("a.txt"), "y 1500\rz 200\rx 31\r");
  // The existing line survives because a text target is appended to, not rewritten.
  EXPECT_EQ(t.Read("b.txt"), "old\ry 1500\rz 200\rx 31\r");
}

TEST(NewFilesReport, NothingPassedTheFiltersButNewEchoStillDelivered) {
  TestContext t;
  WriteTemplates(t);
  AnnounceRecord a = TextAnnounce(t.Path("files.txt"), AnnounceSortType::kNone);
  a.ANNOUNCETYPE = AnnounceTypeCode::kAll;
  // The entry below is in NEWAREA, so this filter leaves the files report empty. No files.txt may
  // then be created, while the new-echo text, which has its own file name, must still appear.
  a.POSTFECHO = "NOSUCHAREA";
  a.TEXTFECHONAME = t.Path("fecho.txt");
  t.ctx.config.announces = {a};
  AnnounceRun run;
  StartNewEchoReport(t.ctx, run);
  AddNewFile(t.ctx, run, Entry("x", "NEWAREA", "1"));
  AnnounceCreatedArea(t.ctx, run, TicValues{"NEWAREA", "Fresh area", "2:5020/7", "x", "d"});
  FinishTossAnnouncements(t.ctx, run, /*tossed=*/true, /*area_created=*/true);
  EXPECT_FALSE(std::filesystem::exists(t.Path("files.txt")));
  EXPECT_EQ(t.Read("fecho.txt"), "New areas:\rNEWAREA - Fresh area (from 2:5020/7)\rtotal\r");
}

TEST(NewFilesReport, NothingWithoutAnnouncementsOrWithoutTossedFiles) {
  TestContext t;
  WriteTemplates(t);
  AnnounceRun run;
  // With no announcement configured the entry is not even stored, so the record has to be in the
  // config before files are added.
  AddNewFile(t.ctx, run, Entry("x", "A", "1"));
  EXPECT_TRUE(run.new_files.empty());
  t.ctx.config.announces = {TextAnnounce(t.Path("files.txt"), AnnounceSortType::kNone)};
  AddNewFile(t.ctx, run, Entry("x", "A", "1"));
  // An entry is now waiting in the run, yet tossed=false alone must keep the report from being
  // written.
  FinishTossAnnouncements(t.ctx, run, /*tossed=*/false, false);
  EXPECT_FALSE(std::filesystem::exists(t.Path("files.txt")));
}

TEST(NewFilesReport, PacketKindGivesNewEchoAndNewFilesPackets) {
  TestContext t;
  WriteTemplates(t);
  std::filesystem::create_directories(t.Path("pkt"));
  AnnounceRecord a;
  a.Kind = AnnounceKind::kPkt;
  a.FROMADDRESS = {2, 5020, 1, 0};
  a.TOADDRESS = {2, 5020, 2, 0};
  a.PKTPATH = t.Path("pkt/");
  a.PKTPASSWORD = "pw";
  a.PKTAREA = {"announce"};
  a.PKTSIZE = 0;  // one message per file line
  t.ctx.config.announces = {a};
  AnnounceRun run;
  StartNewEchoReport(t.ctx, run);
  for (const char* f : {"a.zip", "b.zip", "c.zip", "d.zip", "x.zip"})
    AddNewFile(t.ctx, run, Entry(f, "NEWAREA", "1"));
  AnnounceCreatedArea(t.ctx, run, TicValues{"NEWAREA", "Fresh", "2:5020/7", "x.zip", "d"});
  FinishTossAnnouncements(t.ctx, run, true, true);

  // The new-echo packet takes its name from the clock (plus 2); the new-files packet, whose
  // clock serial would lie below, continues after the new-echo packet's last MSGID.
  auto name = [&](int64_t serial) {
    char buf[32];
    // The name is the serial in lower-case hex, padded with zeros to eight digits; the cast makes
    // the argument match %lx.
    std::snprintf(buf, sizeof buf, "pkt/%08lx.pkt", static_cast<unsigned long>(serial));
    return std::string(buf);
  };
  auto echo = ParsePacket(t.Read(name(t.clock.Now() + 2)));
  auto files = ParsePacket(t.Read(name(t.clock.Now() + 6)));
  // With PKTSIZE 0 the heading, the area line and the total become three messages. The offset of 6
  // used for the second packet's name depends on this count, so a longer template would move it.
  ASSERT_EQ(echo.messages.size(), 3u);
  ASSERT_EQ(files.messages.size(), 5u);
  EXPECT_NE(echo.messages[1].text.find("NEWAREA - Fresh (from 2:5020/7)\r"), std::string::npos);
  EXPECT_NE(files.messages[4].text.find("x.zip 1\r"), std::string::npos);

  // A tosser drops a message whose MSGID it has seen in the area: all of them differ.
  std::set<std::string> msgids;
  for (const auto* p : {&echo, &files})
    for (const auto& m : p->messages) {
      size_t at = m.text.find("MSGID:");
      // Takes the text from "MSGID:" up to the next \r. A message without the kludge makes substr
      // throw, which fails the test.
      msgids.insert(m.text.substr(at, m.text.find('\r', at) - at));
    }
  // Three new-echo messages plus five file messages; one repeated MSGID would shrink the set below
  // 8.
  EXPECT_EQ(msgids.size(), 8u);
}

// The steps of a toss's announcements, as the sysop reads them in the log: each mark and text.
TEST(NewFilesReport, EachStepLogsItsMarkAndName) {
  TestContext t;
  WriteTemplates(t);
  std::filesystem::create_directories(t.Path("pkt"));
  std::filesystem::create_directories(t.Path("net"));
  AnnounceRecord pkt;
  pkt.Kind = AnnounceKind::kPkt;
  pkt.ANNOUNCETYPE = AnnounceTypeCode::kAll;
  pkt.PKTPATH = t.Path("pkt/");
  pkt.PKTPASSWORD = "pw";
  pkt.PKTAREA = {"announce"};
  AnnounceRecord net;
  net.Kind = AnnounceKind::kNetMail;
  net.ANNOUNCETYPE = AnnounceTypeCode::kNewFiles;
  net.NETMAILPATH = t.Path("net");
  t.ctx.config.announces = {pkt, net};
  AnnounceRun run;
  StartNewEchoReport(t.ctx, run);
  AddNewFile(t.ctx, run, Entry("x.zip", "NEWAREA", "1"));
  AnnounceCreatedArea(t.ctx, run, TicValues{"NEWAREA", "Fresh", "2:5020/7", "x.zip", "d"});
  FinishTossAnnouncements(t.ctx, run, true, true);

  std::vector<std::string> steps;
  std::istringstream log(t.LogText());
  for (std::string line; std::getline(log, line);) {
    size_t text = line.find(" QUVX ");
    // Skips the six characters of the marker and joins the line's first character, its mark, to
    // the rest. The rest still starts with a blank, which gives "K (Gener)". Lines without the
    // marker are ignored.
    if (!line.empty() && text != std::string::npos)
      steps.push_back(line[0] + line.substr(text + 6));
  }
  // The netmail record takes new files only, so the new-echo part opens one packet, for the first
  // record. Sorting and generating then appear twice, once for each record. Upper and lower case
  // marks are distinct.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "K (PrintBegin)",
                       "K (Gener)",
                       "K (PrintEnd)",
                       "K (CreateNewFechoReport)",
                       "K (OpenPkt)",
                       "K (WriteMsgHeader)",
                       "K (EndMsg)",
                       "K (CreateNewFilesReport)",
                       "K (SortAnnounce)",
                       "k (generatenewfiles)",
                       "K (OpenPkt)",
                       "K (WriteMsgHeader)",
                       "K (EndMsg)",
                       "K (SortAnnounce)",
                       "k (generatenewfiles)",
                       "K (AnnounceNewFiles)",
                   }));
}

TEST(NewFilesReport, NetMailKindWritesOneMessage) {
  TestContext t;
  WriteTemplates(t);
  std::filesystem::create_directories(t.Path("net"));
  // The number after the highest one present is expected, so the new message must become 6.msg
  // although 1 to 4 are free.
  t.Write("net/5.msg", "older");
  AnnounceRecord a;
  a.Kind = AnnounceKind::kNetMail;
  a.ANNOUNCETYPE = AnnounceTypeCode::kNewFiles;
  a.FROMADDRESS = {2, 5020, 1, 0};
  a.TOADDRESS = {2, 5020, 1, 3};
  a.SUBJ = "New files here";
  a.ORIGIN = "Tovo";
  a.NETMAILPATH = t.Path("net");
  t.ctx.config.announces = {a};
  AnnounceRun run;
  AddNewFile(t.ctx, run, Entry("x.zip", "A", "12"));
  CreateNewFilesReport(t.ctx, run);
  NetmailMessage m = ReadMessage(t.ctx.disk, t.Path("net/6.msg"));
  EXPECT_EQ(m.subject, "New files here");
  EXPECT_EQ(m.from, "Quvix Tic");
  EXPECT_EQ(m.to, "SysOp");
  EXPECT_EQ(m.destination, (FidoAddress{2, 5020, 1, 3}));
  ASSERT_GE(m.lines.size(), 4u);
  EXPECT_EQ(m.lines[m.lines.size() - 3], "x.zip 12");
  EXPECT_EQ(m.lines.back(), " * Origin: Tovo (2:5020/1)");
  std::string raw = t.Read("net/6.msg");
  // Compares the bytes in the file itself, so a header layout changed in both writer and reader
  // would still be noticed.
  EXPECT_EQ(raw.substr(186, 2), std::string("\x85\x01", 2));
}

TEST(NewFilesReport, UnwritableTargetsAreLoggedAndTheRestGoesOn) {
  TestContext t;
  WriteTemplates(t);
  AnnounceRecord net;
  net.Kind = AnnounceKind::kNetMail;
  net.NETMAILPATH = t.Path("missing");
  // The two failing targets stand before the good one, so ok.txt is written only if each failure
  // is logged and passed over.
  t.ctx.config.announces = {TextAnnounce(t.Path("no/dir/files.txt"), AnnounceSortType::kNone), net,
                            TextAnnounce(t.Path("ok.txt"), AnnounceSortType::kNone)};
  AnnounceRun run;
  AddNewFile(t.ctx, run, Entry("x", "A", "1"));
  CreateNewFilesReport(t.ctx, run);
  EXPECT_EQ(t.Read("ok.txt"), "x 1\r");
  std::string log = t.LogText();
  EXPECT_NE(log.find("! "), std::string::npos);
  EXPECT_NE(log.find("can't append report to (" + t.Path("no/dir/files.txt") + ")"),
            std::string::npos);
  EXPECT_NE(log.find("can't write netmail message into (" + t.Path("missing") + ")"),
            std::string::npos);
}

TEST(AddNewFile, LimitsStopAddingWithALogLine) {
  TestContext t;
  // A default record is enough to make AddNewFile keep entries; with an empty list nothing would
  // be stored to measure.
  t.ctx.config.announces = {AnnounceRecord{}};
  AnnounceRun run;
  NewFileEntry big = Entry(std::string(200, 'f'), "A", "1");
  big.desc.assign(60, std::string(150, 'd'));
  AddNewFile(t.ctx, run, big);
  ASSERT_EQ(run.new_files.size(), 1u);
  EXPECT_EQ(run.new_files[0].file.size(), kNewFileNameChars);
  EXPECT_EQ(run.new_files[0].desc.size(), kNewFileDescLines);
  EXPECT_EQ(run.new_files[0].desc[0].size(), kNewFileDescChars);
  // The long entry already fills one place, so of these kMaxNewFiles + 4 calls the last five find
  // the list full.
  for (size_t i = 1; i < kMaxNewFiles + 5; ++i) AddNewFile(t.ctx, run, Entry("n", "A", "1"));
  EXPECT_EQ(run.new_files.size(), kMaxNewFiles);
  std::string log = t.LogText();
  EXPECT_NE(log.find("only 50 announced"), std::string::npos);
  size_t full = log.find("more than 900 new files");
  ASSERT_NE(full, std::string::npos);
  // Five entries were refused, but the message may be logged only once.
  EXPECT_EQ(log.find("more than 900 new files", full + 1), std::string::npos);
}

TEST(CountRunFile, AddsSizesAsDecimalNumbers) {
  AnnounceRun run;
  // Leading blanks are skipped and reading stops at the first non-digit, so " 23kb" adds 23. "x"
  // adds 0 but still counts as a file. The last size exceeds 32 bits and must not wrap.
  for (const char* s : {"100", " 23kb", "x", "99999999999"}) CountRunFile(run, s);
  EXPECT_EQ(run.run_file_count, 4u);
  EXPECT_EQ(run.run_file_bytes, 100u + 23u + 99999999999u);
}

}  // namespace
}  // namespace quvix
