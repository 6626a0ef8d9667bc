// A symbolic link planted at a name the program writes under (by anyone who can write the
// directory) never makes the program write into the link's target: its working files are
// created exclusively under a free name, a temporary file replaces whatever its name held,
// and an append into the outbound refuses a link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "quvix/config/rewrite.h"
#include "quvix/foundation/files.h"
#include "quvix/outbound/busy_file.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/flow_file.h"
#include "quvix/platform/process.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

constexpr char kTarget[] = "precious";
constexpr char kKept[] = "the sysop's file\n";

// Plants a link at rel pointing to the target file outside the written directory.
void Plant(TestContext& t, const std::string& rel) {
  ASSERT_EQ(::symlink(t.Path(kTarget).c_str(), t.Path(rel).c_str()), 0) << rel;
}

TEST(PlantedLinkTest, NoWriterWritesThroughALinkAtItsName) {
  struct Case {
    const char* what;
    const char* planted;  // the predictable name
    std::function<void(TestContext&)> run;
    const char* result;  // a file the writer must have written, "" when none
  } cases[] = {
      {"node busy file's working name", "",
       [](TestContext& t) {
         BusyFile busy(t.ctx, t.Path("out/00010002.bsy"), 0);
         EXPECT_TRUE(busy.held());
         EXPECT_EQ(t.Read("out/00010002.bsy"), std::to_string(CurrentProcessId()) + "\n");
       },
       ""},
      {"table rewrite's temporary file", "areas.$$$",
       [](TestContext& t) {
         t.Write("areas.ctl", "old\n");
         EXPECT_TRUE(ReplaceConfigFile(t.ctx, t.dir, kAreaFileNames, OldFile::kDrop, "new\n"));
       },
       "areas.ctl"},
      {"flow file rewrite's temporary file", "out/.00010002.flo.part",
       [](TestContext& t) {
         t.Write("out/00010002.flo", "a\r\nb\r\n");
         Status error;
         auto drop_a = [](const FlowLine& line, const FlowLine*, bool*) {
           return line.path == "a";
         };
         EXPECT_EQ(RewriteFlowFile(t.ctx.disk, t.Path("out/00010002.flo"), drop_a, &error),
                   FlowRewrite::kRewritten)
             << error.message();
       },
       "out/00010002.flo"},
      {"queue's compacted copy", "queue.dat.new",
       [](TestContext& t) {
         DeliveryQueue queue(t.ctx.disk, t.Path("queue.dat"));
         QueuedDelivery entry;
         entry.address = "2:5020/3";
         entry.name = "f.txt";
         entry.source = t.Path("f.txt");
         entry.tic = "Area X\r\n";
         ASSERT_TRUE(queue.Add(&entry).ok());
         ASSERT_TRUE(queue.Compact().ok());
       },
       "queue.dat"},
      {"copy into place", "out/.f.txt.part",
       [](TestContext& t) {
         t.Write("f.txt", "data\n");
         EXPECT_TRUE(CopyIntoPlace(t.ctx.disk, t.Path("f.txt"), t.Path("out/f.txt"), "",
                                   CopySync::kNone, OnExisting::kReplace)
                         .ok());
       },
       "out/f.txt"},
      {"append to the queue", "queue.dat",
       [](TestContext& t) {
         DeliveryQueue queue(t.ctx.disk, t.Path("queue.dat"));
         QueuedDelivery entry;
         entry.address = "2:5020/3";
         EXPECT_FALSE(queue.Add(&entry).ok());
       },
       ""},
      {"append to a flow file", "out/00010002.flo",
       [](TestContext& t) {
         Status error;
         EXPECT_EQ(
             t.ctx.disk.OpenWrite(t.Path("out/00010002.flo"), WriteMode::kAppendNoLink, &error),
             nullptr);
         EXPECT_EQ(error.code(), ELOOP);
       },
       ""},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.Write(kTarget, kKept);
    t.Write("out/.keep", "");
    std::string planted = c.planted;
    if (planted.empty()) planted = "out/00010002.bsy." + std::to_string(CurrentProcessId());
    Plant(t, planted);
    c.run(t);
    EXPECT_EQ(t.Read(kTarget), kKept) << c.what;
    if (*c.result != '\0') {
      EXPECT_NE(t.Read(c.result), "") << c.what;
    }
  }
}

}  // namespace
}  // namespace quvix
