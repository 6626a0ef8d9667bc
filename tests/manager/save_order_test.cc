// Nothing accepted is lost: with any one change of the disk failing during a manager run, the
// request either stays in NETMAILIN (the next run carries it out again) or its changes are in
// the saved area and link files; and no answer tells of a change that was not saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "quvix/config/area_file.h"
#include "quvix/config/link_file.h"
#include "quvix/config/rewrite.h"
#include "quvix/manager/area_fix.h"
#include "tests/support/disk_wrapper.h"
#include "tests/support/dying_disk.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/manager_fixture.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::FaultyDisk;
using testing::RequestBytes;
using testing::RequestSpec;
using testing::TestContext;

void LayOut(TestContext& t) {
  MainSettings& m = t.config.main;
  m.HOMEDIR = t.dir;
  m.NETMAILIN = t.dir + "netin/";
  m.NETMAILOUT = t.dir + "netout/";
  m.ROBOTNAME = {"FileFix"};
  m.WORKFLAG = t.dir + "quvix.bsy";
  m.ADDRESS = "2:5020/1";
  t.ctx.program_dir = t.dir;
  LinkRecord link;
  link.Link = "2:5020/2";
  link.Aka = "2:5020/1";
  link.Group = {"A"};
  link.Password = "secret";
  t.config.links = {link};
  AreaRecord area;
  area.Tag = "NEWS";
  area.Aka = "2:5020/1";
  area.Group = "A";
  area.Path = t.dir + "area/news/";
  area.Link = {"2:5020/3"};
  t.config.areas = {area};
  t.Write("areas.ctl", FormatAreas(t.config));
  t.Write("links.ctl", FormatLinks(t.config));
  t.Write("netout/.keep", "");
  RequestSpec r;
  r.lines = {"+NEWS", "%PAUSE"};
  t.Write("netin/1.msg", RequestBytes(r));
}

bool AnswerWritten(TestContext& t) {
  for (const std::string& n : t.ctx.disk.List(t.dir + "netout/", "*.msg")) {
    if (t.Read("netout/" + n).find("connect complete. (NEWS)") != std::string::npos) return true;
  }
  return false;
}

TEST(SaveOrderTest, AnyFailedChangeLosesNothing) {
  int completed_at = 0;
  for (int n = 1; n < 60 && !completed_at; ++n) {
    SCOPED_TRACE("failing change " + std::to_string(n));
    FaultyDisk disk(PosixDisk());
    TestContext t(disk);
    LayOut(t);
    disk.FailAt(n);
    AreaFix(t.ctx);
    if (disk.changes() < n) completed_at = n;  // the run needed fewer changes: nothing failed

    const std::string areas = t.Read("areas.ctl");
    const std::string links = t.Read("links.ctl");
    const bool saved = areas.find("  Link 2:5020/2\r\n") != std::string::npos &&
                       links.find("  Status Passive\r\n") != std::string::npos;
    const bool request_stays = !t.Read("netin/1.msg").empty();
    EXPECT_TRUE(request_stays || saved) << t.LogText();
    if (AnswerWritten(t)) {
      EXPECT_TRUE(saved) << "an answer for an unsaved change\n" << t.LogText();
    }
    // Whatever failed, both files are whole: the old table or the new one.
    EXPECT_EQ(areas.rfind("// Quvix Tic\r\n", 0), 0u);
    EXPECT_NE(areas.find("FileArea \"NEWS\""), std::string::npos);
    EXPECT_NE(links.find("Link 2:5020/2\r\n"), std::string::npos);
  }
  EXPECT_GT(completed_at, 4) << "the run makes several changes, each of which was failed";
}

// A NETMAILOUT without room: nothing can be created there.
class FullOutboxDisk : public testing::DiskWrapper {
 public:
  using DiskWrapper::DiskWrapper;
  std::unique_ptr<OutputFile> OpenWrite(const std::string& p, WriteMode m, Status* e) override {
    if (full && !outbox.empty() && p.rfind(outbox, 0) == 0) {
      if (e) *e = Status::Error("open (" + p + "): No space left on device", ENOSPC);
      return nullptr;
    }
    return DiskWrapper::OpenWrite(p, m, e);
  }
  std::string outbox;
  bool full = true;
};

TEST(SaveOrderTest, AnUnwrittenAnswerKeepsItsRequestUntilItIsAnswered) {
  FullOutboxDisk disk(PosixDisk());
  TestContext t(disk);
  disk.outbox = t.dir + "netout/";
  LayOut(t);
  t.config.main.REQDIR = t.dir + "done/";
  t.Write("done/.keep", "");
  AreaFix(t.ctx);
  // The change is saved, the request stays, and the log says where and why.
  EXPECT_NE(t.Read("areas.ctl").find("  Link 2:5020/2\r\n"), std::string::npos);
  EXPECT_FALSE(t.Read("netin/1.msg").empty());
  EXPECT_FALSE(AnswerWritten(t));
  const std::string log = t.LogText();
  EXPECT_NE(log.find("couldn't write message to (2:5020/2) into (" + t.dir + "netout/): open (" +
                     t.dir + "netout/"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("No space left on device"), std::string::npos);

  // With room again, the next run answers it, telling the link it is connected already.
  disk.full = false;
  AreaFix(t.ctx);
  bool told = false;
  for (const std::string& n : t.ctx.disk.List(t.dir + "netout/", "*.msg"))
    told |= t.Read("netout/" + n).find("you already connected to this area (NEWS)") !=
            std::string::npos;
  EXPECT_TRUE(told) << t.LogText();
  EXPECT_EQ(t.ctx.disk.List(t.dir + "netin/", "*.msg"), std::vector<std::string>{});
  EXPECT_FALSE(t.Read("done/1.msg").empty());
}

// Records the flushes of NETMAILOUT and the removals of requests, in order; the flush of its
// names can be made to fail.
class FlushWatchingDisk : public testing::DiskWrapper {
 public:
  using DiskWrapper::DiskWrapper;
  Status SyncFileSystem(const std::string& p) override {
    events.push_back("flush files");
    return DiskWrapper::SyncFileSystem(p);
  }
  Status SyncDir(const std::string& d) override {
    events.push_back("flush names");
    return fail_names ? Status::Error("fsync (" + d + "): I/O error", EIO)
                      : DiskWrapper::SyncDir(d);
  }
  Status Remove(const std::string& p) override {
    if (p.find("/netin/") != std::string::npos) events.push_back("remove request");
    return DiskWrapper::Remove(p);
  }
  std::vector<std::string> events;
  bool fail_names = false;
};

// The answers of a run are flushed to disk together, and no request leaves NETMAILIN before
// its answer is there; when the flush fails, every request stays for the next run.
TEST(SaveOrderTest, RequestsLeaveOnlyOnceTheirAnswersAreOnDisk) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the flush fails" : "the flush succeeds");
    FlushWatchingDisk disk(PosixDisk());
    TestContext t(disk);
    LayOut(t);
    disk.fail_names = fail;
    RequestSpec r;
    r.lines = {"+NEWS"};
    for (int i = 2; i <= 10; ++i) t.Write("netin/" + std::to_string(i) + ".msg", RequestBytes(r));
    AreaFix(t.ctx);
    std::vector<std::string> expected = {"flush files", "flush names"};
    if (!fail) expected.insert(expected.end(), 10, "remove request");
    EXPECT_EQ(disk.events, expected) << t.LogText();
    EXPECT_EQ(t.ctx.disk.List(t.dir + "netin/", "*.msg").size(), fail ? 10u : 0u);
    EXPECT_EQ(t.LogText().find("couldn't write message") != std::string::npos, fail);
  }
}

// Killed at each of its changes in turn, the manager leaves the request to the next run, which
// carries it out (finding the changes made) and answers it; a tosser never finds a part of a
// message in NETMAILOUT.
TEST(SaveOrderTest, AKilledRunIsAnsweredByTheNext) {
  testing::DyingDisk disk(PosixDisk(), 0);
  TestContext t(disk);
  bool finished = false;
  for (int n = 1; n < 100 && !finished; ++n) {
    SCOPED_TRACE("killed at change " + std::to_string(n));
    std::filesystem::remove_all(t.dir + "netout");
    std::filesystem::remove_all(t.dir + "done");
    LayOut(t);
    t.config.main.REQDIR = t.dir + "done/";
    t.Write("done/.keep", "");
    disk.DieAt(n);
    AreaFix(t.ctx);
    finished = !disk.died();
    disk.DieAt(0);
    for (const std::string& name : PosixDisk().List(t.dir + "netout/", "*.msg")) {
      const NetmailMessage m = ReadMessage(PosixDisk(), t.dir + "netout/" + name);
      ASSERT_FALSE(m.lines.empty()) << name;
      EXPECT_EQ(m.lines.back().rfind(" * Origin: ", 0), 0u) << name;
    }
    // The next run reads the tables as the killed one left them.
    t.config.areas.clear();
    t.config.links.clear();
    ReadAreaFile(t.ctx, t.dir + "areas.ctl");
    ReadLinkFile(t.ctx, t.dir + "links.ctl");
    AreaFix(t.ctx);
    EXPECT_EQ(PosixDisk().List(t.dir + "netin/", "*.msg"), std::vector<std::string>{});
    EXPECT_FALSE(t.Read("done/1.msg").empty());
    EXPECT_NE(t.Read("areas.ctl").find("  Link 2:5020/2\r\n"), std::string::npos);
    EXPECT_NE(t.Read("links.ctl").find("  Status Passive\r\n"), std::string::npos);
    int answered = 0;
    for (const std::string& name : PosixDisk().List(t.dir + "netout/", "*.msg")) {
      const std::string text = t.Read("netout/" + name);
      EXPECT_NE(text.find(" * Origin: "), std::string::npos) << name;
      if (text.find("connect complete. (NEWS)") != std::string::npos ||
          text.find("you already connected to this area (NEWS)") != std::string::npos)
        ++answered;
    }
    EXPECT_GE(answered, 1);
    if (::testing::Test::HasFailure()) {
      std::printf("%s\n", t.LogText().c_str());
      break;
    }
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace quvix
