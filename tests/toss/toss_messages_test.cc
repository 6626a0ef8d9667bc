// The toss says what happened: a cut file name is not a TIC "too old", an unreadable data file
// is no CRC error, and an inbound that cannot be read is not an empty one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>

#include "quvix/toss/toss.h"
#include "tests/support/disk_wrapper.h"
#include "tests/support/test_context.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

class TossMessagesTest : public ::testing::Test, public TossStation {};

TEST_F(TossMessagesTest, ACutFileNameIsRefusedAndNamesNoOtherFile) {
  Configure();
  const std::string long_name = std::string(110, 'n') + ".zip";
  // The name cut at its room is a file of its own, which the TIC must not take for its file.
  const std::string cut_name = long_name.substr(0, 99);
  Put("a.tic", TicSpec().File(long_name), false);
  st.Write("in/" + cut_name, "news data");
  Toss();
  EXPECT_FALSE(Logged("is too old")) << Log();
  EXPECT_TRUE(
      Logged(" file name in tic (a.tic) is longer than 99 characters: cut there, it names "
             "no file that can arrive"))
      << Log();
  EXPECT_TRUE(Logged(" bad tic detected. reason is (file = name too long)"));
  EXPECT_FALSE(st.Exists("in/a.tic"));
  EXPECT_EQ(st.Read("in/" + cut_name), "news data");
  EXPECT_TRUE(Tics("boxes/024SS003.00").empty());
}

// Reads of one name fail, as on a file the toss may not read.
class UnreadableDisk : public DiskWrapper {
 public:
  UnreadableDisk(Disk& base, std::string name) : DiskWrapper(base), name_(std::move(name)) {}
  std::unique_ptr<InputFile> OpenRead(const std::string& p) override {
    return Hit(p) ? nullptr : DiskWrapper::OpenRead(p);
  }
  std::unique_ptr<InputFile> OpenRegular(const std::string& p, Status* e) override {
    if (!Hit(p)) return DiskWrapper::OpenRegular(p, e);
    if (e) *e = ReadError(p);
    return nullptr;
  }
  std::vector<std::string> List(const std::string& d, const std::string& m) override {
    return Hit(d) ? std::vector<std::string>{} : DiskWrapper::List(d, m);
  }
  NameList ListNames(const std::string& d, const std::string& m) override {
    return Hit(d) ? NameList{} : DiskWrapper::ListNames(d, m);
  }
  Status ReadError(const std::string& p) override {
    return Hit(p) ? PosixError("open", p, EACCES) : DiskWrapper::ReadError(p);
  }

 private:
  bool Hit(const std::string& p) const {
    return p.size() >= name_.size() && p.compare(p.size() - name_.size(), name_.size(), name_) == 0;
  }
  std::string name_;
};

// A station in the test's own process, its disk given.
struct InProcessStation {
  explicit InProcessStation(Disk& disk) : t(disk) {
    MainSettings& m = t.config.main;
    m.HOMEDIR = t.dir;
    m.ADDRESS = "2:5020/1";
    m.INBOUNDDIR = t.Path("in/");
    m.BOXOUTBOUNDDIR = t.Path("boxes/");
    LinkRecord from, to;
    from.Link = "2:5020/2";
    from.Password = "secret";
    to.Link = "2:5020/3";
    to.OutboundMode = OutboundModeType::kBox;
    t.config.links = {from, to};
    AreaRecord area;
    area.Tag = "NEWS";
    area.Path = t.Path("area/");
    area.Link = {"2:5020/2", "2:5020/3"};
    t.config.areas = {area};
    t.Write("area/.keep", "");
    t.Write("in/a.tic", TicText(TicSpec()));
    t.Write("in/news.zip", "news data");
  }
  TestContext t;
};

TEST(TossMessagesInProcessTest, AnUnreadableDataFileIsNoCrcErrorAndWaits) {
  UnreadableDisk disk(PosixDisk(), "news.zip");
  InProcessStation s(disk);
  Toss(s.t.ctx);
  const std::string log = s.t.LogText();
  EXPECT_EQ(log.find("incorrect crc"), std::string::npos) << log;
  EXPECT_NE(
      log.find(" file (news.zip) can't be read, tic (a.tic) left in inbound: open (news.zip): "
               "Permission denied"),
      std::string::npos)
      << log;
  EXPECT_EQ(s.t.Read("in/a.tic"), TicText(TicSpec()));
  EXPECT_EQ(s.t.Read("in/news.zip"), "news data");
}

TEST(TossMessagesInProcessTest, AnInboundThatCannotBeReadIsNotAnEmptyOne) {
  UnreadableDisk disk(PosixDisk(), "/in/");
  InProcessStation s(disk);
  Toss(s.t.ctx);
  const std::string log = s.t.LogText();
  EXPECT_EQ(log.find("no one of"), std::string::npos) << log;
  EXPECT_NE(log.find(" inbound directory (" + s.t.Path("in/") + ") can't be read: open (" +
                     s.t.Path("in/") + "): Permission denied"),
            std::string::npos)
      << log;
}

// Relative settings of the received files are taken from the inbound, the flag file after the
// toss from HOMEDIR, whatever the process's directory is.
TEST(TossMessagesInProcessTest, RelativeSettingsAreTakenFromTheirDirectories) {
  InProcessStation s(PosixDisk());
  s.t.config.areas[0].Path = "files/";
  s.t.config.main.TICSDIR = "tics/";
  s.t.config.main.CREATEFLAGAFTERTOSS = "tossed.flag";
  s.t.Write("in/files/.keep", "");
  s.t.Write("in/tics/.keep", "");
  Toss(s.t.ctx);
  const std::string log = s.t.LogText();
  EXPECT_EQ(s.t.Read("in/files/news.zip"), "news data") << log;
  EXPECT_EQ(s.t.Read("in/tics/a.tic"), TicText(TicSpec())) << log;
  EXPECT_TRUE(std::filesystem::exists(s.t.Path("tossed.flag"))) << log;
  EXPECT_NE(log.find(" file (news.zip) moved to (files/news.zip)"), std::string::npos) << log;
  // The configuration keeps its texts for the next command of the run.
  EXPECT_EQ(s.t.config.main.TICSDIR, "tics/");
}

// Once the toss has looked at the data file, it is replaced (swap runs once, right after the
// look); the calls of the real disk do the rest.
class SwappingDisk : public DiskWrapper {
 public:
  SwappingDisk(Disk& base, std::function<void()> swap) : DiskWrapper(base), swap_(swap) {}
  bool StatNoFollow(const std::string& p, FileInfo* i) override {
    const bool there = base().StatNoFollow(p, i);
    if (swap_ && p.ends_with("/in/news.zip")) std::exchange(swap_, nullptr)();
    return there;
  }

 private:
  std::function<void()> swap_;
};

// A data file replaced between its check and the reading of its CRC is judged by what is read:
// a link to a file with the right bytes is no regular file, other bytes have another CRC.
// Neither is filed, and nothing of either reaches the area.
TEST(TossMessagesInProcessTest, ADataFileReplacedAfterItsCheckIsJudgedByWhatIsRead) {
  struct Case {
    const char* what;
    std::function<void(TestContext&)> replace;
    const char* logged;
  } cases[] = {
      {"link",
       [](TestContext& t) {
         t.Write("secret", "news data");
         std::filesystem::remove(t.Path("in/news.zip"));
         ASSERT_EQ(::symlink(t.Path("secret").c_str(), t.Path("in/news.zip").c_str()), 0);
       },
       " file (news.zip) can't be read, tic (a.tic) left in inbound: open (news.zip): not a "
       "regular file"},
      {"other bytes", [](TestContext& t) { t.Write("in/news.zip", "news dat!"); },
       " file (news.zip) has incorrect crc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestContext* station = nullptr;
    SwappingDisk disk(PosixDisk(), [&] { c.replace(*station); });
    InProcessStation s(disk);
    station = &s.t;
    Toss(s.t.ctx);
    const std::string log = s.t.LogText();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::symlink_status(s.t.Path("area/news.zip"))))
        << log;
    EXPECT_EQ(log.find("moved to"), std::string::npos) << log;
  }
}

TEST_F(TossMessagesTest, AnInboundThatIsNoDirectoryIsNamedWithTheReason) {
  Configure();
  ::rmdir(st.Path("in").c_str());
  st.Write("in", "a file where the inbound should be");
  Toss();
  EXPECT_TRUE(Logged(" couldn't change to directory (" + st.Path("in/") + "): chdir (" +
                     st.Path("in/") + "): Not a directory"))
      << Log();
}

}  // namespace
}  // namespace quvix::testing
