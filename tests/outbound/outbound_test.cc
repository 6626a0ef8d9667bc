#include "quvix/outbound/outbound.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "quvix/outbound/flow_batch.h"
#include "quvix/outbound/local_file.h"
#include "quvix/tic/tic_record.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/outbound_fixture.h"

namespace quvix {
namespace {

using testing::CopyWatchingDisk;
using testing::Crlf;
using testing::RunFixture;

// Makes the first no-replace rename fail: with EEXIST after a namesake appeared at the
// destination (another program won the race), or with EIO.
class RaceDisk : public testing::FaultyDisk {
 public:
  RaceDisk(Disk& base, int code) : FaultyDisk(base), code_(code) {}
  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    // Later renames go straight to the real disk, so a retry under another name can succeed.
    if (tripped_) return base().RenameNoReplace(from, to);
    tripped_ = true;
    // Keeps the full destination path, so a test can look up the namesake afterwards.
    raced_name = to;
    if (code_ == EEXIST) {
      if (auto out = base().OpenWrite(to, WriteMode::kExclusive)) {
        (void)out->Write("waiting");
        (void)out->Close();
      }
    }
    return Status::Error("raced", code_);
  }
  std::string raced_name;

 private:
  int code_;
  bool tripped_ = false;
};

class OutboundTest : public RunFixture {
 protected:
  OutboundTest() : namer_(ctx_.clock, ctx_.serial) {
    tic_.area = "NODEDIFF";
    tic_.file = "NEWS.ZIP";
    tic_.crc = "1a2b3c";
    tic_.origin = tic_.from = "2:5020/9";
    tic_.pw = "in";
    tic_.size = "5";
    area_.Tag = "NODEDIFF";
    area_.Path = station_.Path("files/nodediff/");
    area_.Description = "Nodelist diffs";
    link_.Link = "2:5020/2";
    link_.Aka = "2:5020/1";
    link_.Password = "secret";
    station_.Write("in/NEWS.ZIP", "hello");
    config_.main.BOXOUTBOUNDDIR = station_.Path("boxes/");
    config_.main.BINKOUTBOUNDDIR = station_.Path("out/");
  }

  // The received file as the writers hand it on: passed through from the inbound, or filed in
  // its area.
  ForwardedFile Received() {
    TicText text = ReceivedTicText(ctx_, tic_, area_);
    if (area_.Passthrough)
      return ForwardedFile::Passthrough(tic_.file, station_.Path("in/" + tic_.file),
                                        station_.Path("in/RECEIVED.TIC"), text,
                                        station_.Path("in/"));
    station_.Write("files/nodediff/" + tic_.file, "hello");
    return ForwardedFile::Filed(tic_.file, *area_.Path + tic_.file, text, station_.Path("in/"));
  }

  // Picks the names that end in ".TIC", in capitals and with at least one character before the
  // dot: "QX000000.TIC" counts, "a.tic" and a bare ".TIC" do not. The order is that of
  // station_.List, so callers can't take it for the order of sending.
  std::vector<std::string> Tics(const std::string& rel) {
    std::vector<std::string> tics;
    for (const std::string& name : station_.List(rel)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".TIC") tics.push_back(name);
    }
    return tics;
  }

  TicNamer namer_;
  TicRecord tic_;
  AreaRecord area_;
  LinkRecord link_;
};

TEST_F(OutboundTest, BoxGetsTicAndCopyOfTheFile) {
  const std::string to = "2:5020/2";
  ForwardedFile file = Received();
  ASSERT_TRUE(SendToBox(ctx_, namer_, file, {link_, to}, false));

  const std::string box = "boxes/024SS002.00/";
  EXPECT_EQ(station_.Read(box + "NEWS.ZIP"), "hello");
  EXPECT_EQ(station_.Read("in/NEWS.ZIP"), "hello");  // the toss files the received one
  ASSERT_EQ(Tics(box).size(), 1u);
  EXPECT_TRUE(Tics("in").empty());
  const std::string tic = station_.Read(box + Tics(box)[0]);
  EXPECT_NE(tic.find("\r\nFrom 2:5020/1\r\n"), std::string::npos) << tic;
  EXPECT_NE(tic.find("\r\nTo 2:5020/2\r\nArea NODEDIFF\r\nFile NEWS.ZIP\r\nPw secret\r\n"),
            std::string::npos)
      << tic;

  link_.BoxFlavour = BoxFlavourType::kHold;
  link_.OutboundMode = OutboundModeType::kLBox;
  ASSERT_TRUE(SendToLink(ctx_, namer_, file, {link_, to}));
  EXPECT_EQ(station_.Read("boxes/2.5020.2.0.H/NEWS.ZIP"), "hello");
  EXPECT_EQ(Tics("boxes/2.5020.2.0.H/").size(), 1u);
}

TEST_F(OutboundTest, ABoxNeverHoldsAPartOfAFile) {
  // A mailer may send the box at any moment, so no copy is written inside it.
  CopyWatchingDisk disk(ctx_.disk);
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  ForwardedFile file = Received();
  ASSERT_TRUE(SendToBox(ctx, namer_, file, {link_, "2:5020/2"}, false));
  ASSERT_EQ(disk.copied_to.size(), 1u);
  EXPECT_EQ(disk.copied_to[0].find(station_.Path("boxes/024SS002.00")), std::string::npos)
      << disk.copied_to[0];
  EXPECT_EQ(station_.Read("boxes/024SS002.00/NEWS.ZIP"), "hello");
  EXPECT_EQ(station_.List("boxes").size(), 1u);  // the box alone: no copy left beside it

  // A failed rename into the box leaves neither the copy nor a file in the box.
  disk.FailAt(3);  // the box is made, the copy succeeds, its rename into the box fails
  ForwardedFile again = Received();
  EXPECT_FALSE(SendToBox(ctx, namer_, again, {link_, "2:5020/3"}, false));
  EXPECT_EQ(disk.copied_to.size(), 2u);
  EXPECT_TRUE(station_.List("boxes/024SS003.00").empty());
  EXPECT_EQ(station_.List("boxes").size(), 2u);
  EXPECT_NE(LogText().find("!  can't copy file (" + *area_.Path + "NEWS.ZIP)"), std::string::npos)
      << LogText();
}

TEST_F(OutboundTest, PassthroughBoxesShareTheOneFile) {
  area_.Passthrough = true;
  area_.Path.reset();
  link_.OutboundMode = OutboundModeType::kLBox;
  const std::string a = "2:5020/2", b = "2:5020/3";
  ForwardedFile file = Received();
  ASSERT_TRUE(SendToLink(ctx_, namer_, file, {link_, a}));
  ASSERT_TRUE(SendToLink(ctx_, namer_, file, {link_, b}));
  // The inbound copy stays until every link has the file: the toss removes it.
  EXPECT_EQ(station_.Read("in/NEWS.ZIP"), "hello");
  EXPECT_EQ(station_.Read("boxes/2.5020.2.0/NEWS.ZIP"), "hello");
  EXPECT_EQ(station_.Read("boxes/2.5020.3.0/NEWS.ZIP"), "hello");
  EXPECT_EQ(Tics("boxes/2.5020.3.0/").size(), 1u);
}

// The inbound on another file system than the outbound: renames of received files and of
// forwarded TICs, and hard links, fail with EXDEV; renames of copies completed in the outbound
// go through.
TEST_F(OutboundTest, MovesAcrossFileSystemsNeverShowAPartInABox) {
  testing::CrossDeviceDisk disk(ctx_.disk, testing::FromAPartialCopy);
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  area_.Passthrough = true;
  area_.Path.reset();
  ForwardedFile file = Received();
  ASSERT_TRUE(SendToBox(ctx, namer_, file, {link_, "2:5020/2"}, true));
  ASSERT_TRUE(SendToBox(ctx, namer_, file, {link_, "2:5020/3"}, true));

  ASSERT_FALSE(disk.copied_to.empty());
  for (const std::string& target : disk.copied_to) {
    EXPECT_EQ(target.find(station_.Path("boxes/2.5020.")), std::string::npos) << target;
  }
  for (const char* box : {"boxes/2.5020.2.0/", "boxes/2.5020.3.0/"}) {
    EXPECT_EQ(station_.Read(std::string(box) + "NEWS.ZIP"), "hello") << box;
    EXPECT_EQ(Tics(box).size(), 1u) << box;
    EXPECT_EQ(station_.List(box).size(), 2u) << box;
  }
  EXPECT_EQ(station_.List("boxes").size(), 2u);  // no copy left beside the boxes
  // The inbound copy stays until every link has the file: the toss removes it.
  EXPECT_EQ(station_.Read("in/NEWS.ZIP"), "hello");
  EXPECT_TRUE(Tics("in").empty());
}

TEST_F(OutboundTest, BsoOldStyleQueuesTheAreaFileAndTheTic) {
  link_.OutboundMode = OutboundModeType::kBso;
  link_.BSOFlavour = BsoFlavourType::kNormal;
  const std::string to = "2:5020/2";
  ForwardedFile file = Received();
  ASSERT_TRUE(SendToLink(ctx_, namer_, file, {link_, to}));
  ASSERT_TRUE(SendToLink(ctx_, namer_, file, {link_, to}));

  std::vector<std::string> tics = Tics("out");
  ASSERT_EQ(tics.size(), 2u);
  const std::string flo = station_.Read("out/139c0002.flo");
  const std::string data = *area_.Path + "NEWS.ZIP";
  const std::string expect_a = Crlf(
      {data, "^" + station_.Path("out/" + tics[0]), data, "^" + station_.Path("out/" + tics[1])});
  const std::string expect_b = Crlf(
      {data, "^" + station_.Path("out/" + tics[1]), data, "^" + station_.Path("out/" + tics[0])});
  EXPECT_TRUE(flo == expect_a || flo == expect_b) << flo;
  EXPECT_FALSE(station_.Exists("out/139c0002.bsy"));
  EXPECT_EQ(station_.Read("in/NEWS.ZIP"), "hello");  // not copied: the area's file is sent
  EXPECT_TRUE(Tics("in").empty());
}

TEST_F(OutboundTest, BsoNewStyleCopiesTheFileAndKeepsTicsApart) {
  config_.main.BinkStyle = BinkStyleType::kNew;
  config_.main.BINKFILEOUTBOUNDDIR = station_.Path("outfiles/");
  config_.main.BINKTICOUTBOUNDDIR = station_.Path("outtics/");
  station_.MakeDir("outfiles");
  station_.MakeDir("outtics");
  link_.BSOFlavour = BsoFlavourType::kCrash;
  CopyWatchingDisk disk(ctx_.disk);
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  const std::string to = "3:10/20.5";
  ForwardedFile file = Received();
  ASSERT_TRUE(SendToBso(ctx, namer_, file, {link_, to}));

  std::vector<std::string> tics = Tics("outtics");
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_EQ(station_.Read("outfiles/NEWS.ZIP"), "hello");
  EXPECT_EQ(station_.Read("out.003/000a0014.pnt/00000005.clo"),
            Crlf({station_.Path("outfiles/NEWS.ZIP"), "^" + station_.Path("outtics/" + tics[0])}));

  // The next destination replaces the copy that the first one's flow file already names: by a
  // rename of a complete copy, never by rewriting it under a mailer that is sending it.
  ASSERT_TRUE(SendToBso(ctx, namer_, file, {link_, "2:5020/2"}));
  for (const std::string& target : disk.copied_to) {
    EXPECT_NE(target, station_.Path("outfiles/NEWS.ZIP"));
  }
  EXPECT_EQ(disk.copied_to.size(), 2u);
  EXPECT_EQ(station_.List("outfiles"), std::vector<std::string>{"NEWS.ZIP"});
  EXPECT_EQ(station_.Read("outfiles/NEWS.ZIP"), "hello");
}

TEST_F(OutboundTest, BsoPassthroughSharesTheFileOnceAndDropsTheReceivedTic) {
  area_.Passthrough = true;
  area_.Path.reset();
  config_.main.PASSTHROUGHOUTBOUNDDIR = station_.Path("pass/");
  station_.MakeDir("pass");
  station_.Write("in/RECEIVED.TIC", "Area NODEDIFF\r\n");
  link_.BSOFlavour = BsoFlavourType::kHold;
  const std::string a = "2:5020/2", b = "2:5020/3";
  ForwardedFile file = Received();
  ASSERT_TRUE(SendToBso(ctx_, namer_, file, {link_, a}));
  EXPECT_FALSE(station_.Exists("in/RECEIVED.TIC"));
  ASSERT_TRUE(SendToBso(ctx_, namer_, file, {link_, b}));
  link_.OutboundMode = OutboundModeType::kLBox;
  ASSERT_TRUE(SendToLink(ctx_, namer_, file, {link_, b}));

  // The inbound copy stays until every link has the file: the toss removes it.
  EXPECT_EQ(station_.Read("in/NEWS.ZIP"), "hello");
  EXPECT_EQ(station_.Read("pass/NEWS.ZIP"), "hello");
  EXPECT_EQ(station_.Read("boxes/2.5020.3.0/NEWS.ZIP"), "hello");
  EXPECT_EQ(Tics("pass").size(), 2u);
  for (const char* flow : {"out/139c0002.hlo", "out/139c0003.hlo"}) {
    EXPECT_EQ(station_.Read(flow).rfind(
                  station_.Path("pass/NEWS.ZIP") + "\r\n^" + station_.Path("pass/QX"), 0),
              0u)
        << flow;
  }
}

// A local file goes to one BSO link where it lies, with a TIC of this system's own (From our
// address toward the link, Origin the area's), and its lines start on a line of their own
// even when the flow file's last line lacks its end.
TEST_F(OutboundTest, ALocalFileGoesToOneLinkWithAFreshTic) {
  link_.OutboundMode = OutboundModeType::kBso;
  link_.BSOFlavour = BsoFlavourType::kNormal;
  area_.Aka = "2:5020/1.7";
  station_.Write("local/report.txt", "local data");
  station_.Write("out/139c0002.flo", "/elsewhere/old.zip");
  LocalFile local;
  local.name = "report.txt";
  local.path = station_.Path("local/report.txt");
  local.area_tag = "NODEDIFF";
  local.description = "monthly report";
  local.size = 10;
  local.crc = 0x1234abcd;
  ASSERT_TRUE(SendLocalFile(ctx_, namer_, area_, local, {link_, "2:5020/2"}, station_.Path("in/")));

  const std::vector<std::string> tics = Tics("out");
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_EQ(station_.Read("out/139c0002.flo"),
            "/elsewhere/old.zip\r\n" + Crlf({local.path, "^" + station_.Path("out/" + tics[0])}));
  EXPECT_EQ(station_.Read("local/report.txt"), "local data");
  const TicRecord tic = ParseTic(station_.Read("out/" + tics[0]));
  EXPECT_TRUE(tic.valid) << tic.bad_reason;
  EXPECT_EQ(tic.from, "2:5020/1");
  EXPECT_EQ(tic.origin, "2:5020/1.7");
  EXPECT_EQ(tic.to, "2:5020/2");
  EXPECT_EQ(tic.pw, "secret");
  EXPECT_EQ(tic.file, "report.txt");
  EXPECT_EQ(tic.crc, "1234ABCD");
  EXPECT_EQ(tic.size, "10");
  EXPECT_EQ(tic.desc, std::vector<std::string>{"monthly report"});
  EXPECT_EQ(tic.seen_by, (std::vector<std::string>{"2:5020/1.7", "2:5020/1", "2:5020/2"}));
  EXPECT_FALSE(station_.Exists("out/139c0002.bsy"));
}

// The received TIC becomes the TIC of the file's first destination only where that is a BSO
// link and the TIC can be renamed into its directory; otherwise it is removed, and a rename
// that cannot work on this outbound is not tried again in the run.
TEST_F(OutboundTest, TheReceivedTicIsTakenOverByTheFirstBsoLinkOrRemoved) {
  LinkRecord bso = link_, box = link_;
  bso.OutboundMode = OutboundModeType::kBso;
  box.OutboundMode = OutboundModeType::kBox;
  const std::string address = "2:5020/2";
  struct Case {
    const char* what;
    const LinkRecord* first;
    bool cross_device;
    bool taken_over;
  } cases[] = {
      {"bso", &bso, false, true},
      {"box", &box, false, false},
      {"none", nullptr, false, false},
      {"bso on another file system", &bso, true, false},
  };
  for (const Case& c : cases) {
    station_.Write("in/RECEIVED.TIC", "Area NODEDIFF\r\n");
    FileInfo identity;
    ASSERT_TRUE(ctx_.disk.Stat(station_.Path("in/RECEIVED.TIC"), &identity));
    testing::CrossDeviceDisk cross(ctx_.disk, testing::InOneDirectory);
    Platform platform{c.cross_device ? static_cast<Disk&>(cross) : ctx_.disk, clock_, console_};
    Context ctx(platform, log_, config_);
    FlowBatch batch(ctx, nullptr, namer_, TicWrites::kInline);
    SpareTic spare;
    std::optional<Destination> first;
    if (c.first != nullptr) first.emplace(Destination{*c.first, address});
    const ReceivedTic received{station_.Path("in/RECEIVED.TIC"), identity};
    TakeOverReceivedTic(ctx, namer_, batch, first ? &*first : nullptr, received, &spare);

    EXPECT_FALSE(station_.Exists("in/RECEIVED.TIC")) << c.what;
    EXPECT_EQ(!spare.dir.empty(), c.taken_over) << c.what;
    if (c.taken_over) {
      EXPECT_EQ(spare.dir, station_.Path("out/")) << c.what;
      EXPECT_EQ(station_.Read("out/" + spare.name), "Area NODEDIFF\r\n") << c.what;
      EXPECT_EQ(spare.identity.inode, identity.inode) << c.what;
      (void)ctx_.disk.Remove(spare.dir + spare.name);
    }
    EXPECT_EQ(batch.reuses_tics(), !c.cross_device) << c.what;
    if (c.cross_device) {
      station_.Write("in/RECEIVED.TIC", "again");
      TakeOverReceivedTic(ctx, namer_, batch, &*first, received, &spare);
      EXPECT_EQ(cross.refused, 1) << "tried again";
      EXPECT_FALSE(station_.Exists("in/RECEIVED.TIC"));
    }
  }
}

TEST_F(OutboundTest, WaitsWhileAMailerHoldsTheBusyFile) {
  station_.MakeDir("out");
  station_.Write("out/139c0002.bsy", "");
  bool flow_seen_while_busy = true;
  std::thread mailer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    flow_seen_while_busy = station_.Exists("out/139c0002.dlo");
    std::remove(station_.Path("out/139c0002.bsy").c_str());
  });
  const std::string to = "2:5020/2";
  ForwardedFile file = Received();
  bool sent = SendToBso(ctx_, namer_, file, {link_, to});
  mailer.join();
  EXPECT_TRUE(sent);
  EXPECT_FALSE(flow_seen_while_busy);
  EXPECT_TRUE(station_.Exists("out/139c0002.dlo"));
  EXPECT_FALSE(station_.Exists("out/139c0002.bsy"));
}

TEST_F(OutboundTest, GoesOnWhenTheBusyFileStaysAndLeavesItAlone) {
  station_.MakeDir("out");
  station_.Write("out/139c0002.bsy", "mailer");
  clock_.jump_millis = 10000;  // the minute runs out after a few polls
  const std::string to = "2:5020/2";
  ForwardedFile file = Received();
  EXPECT_TRUE(SendToBso(ctx_, namer_, file, {link_, to}));
  EXPECT_NE(LogText().find("!  busy flag (" + station_.Path("out/139c0002.bsy") +
                           ") still present, going on\n"),
            std::string::npos);
  EXPECT_TRUE(station_.Exists("out/139c0002.dlo"));
  EXPECT_EQ(station_.Read("out/139c0002.bsy"), "mailer");
}

TEST_F(OutboundTest, ANamesakeThatAppearsInTheBoxIsNeverReplaced) {
  RaceDisk disk(ctx_.disk, EEXIST);
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  const std::string to = "2:5020/2";
  ForwardedFile file = Received();
  ASSERT_TRUE(SendToBox(ctx, namer_, file, {link_, to}, true));

  const std::string box = "boxes/2.5020.2.0/";
  ASSERT_EQ(Tics(box).size(), 2u);
  EXPECT_EQ(station_.Read(box + disk.raced_name.substr(disk.raced_name.rfind('/') + 1)), "waiting");
  EXPECT_TRUE(Tics("in").empty());
}

TEST_F(OutboundTest, AFailedTicMoveQueuesNothingAndLeavesNothingBehind) {
  RaceDisk disk(ctx_.disk, EIO);
  Platform platform{disk, clock_, console_};
  Context ctx(platform, log_, config_);
  const std::string to = "2:5020/2";
  ForwardedFile file = Received();
  EXPECT_FALSE(SendToBox(ctx, namer_, file, {link_, to}, true));
  EXPECT_TRUE(station_.List("boxes/2.5020.2.0").empty());
  EXPECT_TRUE(Tics("in").empty());
  EXPECT_EQ(station_.Read("in/NEWS.ZIP"), "hello");
  EXPECT_NE(LogText().find("!  can't move tic (QX"), std::string::npos);
}

}  // namespace
}  // namespace quvix
