// The requests that wait for an uplink's area: the file read and written back, old entries
// dropped, and the requesters that a newly created area admits.
#include "quvix/run/waiting_requests.h"

#include <gtest/gtest.h>

#include "quvix/config/area_record.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

LinkRecord Link(const std::string& address, const std::string& group, int security = 0) {
  LinkRecord l;
  l.Link = address;
  l.Aka = "2:5020/1";
  l.Group = {group};
  l.Security = security;
  return l;
}

TEST(WaitingRequestsTest, FileRoundTripAndExpiry) {
  TestContext t;
  t.Write("waiting.req",
          "NEWAREA 2:5020/2 2:5020/10 1000\r\nnot an entry\r\nNEWAREA 2:5020/3 2:5020/10 "
          "5000000\r\n\r\nOTHER 2:5020/2 2:5020/10 4000000\r\n");
  WaitingRequests w = ReadWaitingRequests(t.ctx, t.dir);
  ASSERT_EQ(w.entries.size(), 3u);
  EXPECT_TRUE(w.changed) << "a dropped line is a change";
  EXPECT_NE(t.LogText().find(" bad line in ("), std::string::npos);

  // 30 days before 5,000,000 s is 2,408,000 s: the first entry is older.
  DropExpiredRequests(t.ctx, w, 5000000);
  ASSERT_EQ(w.entries.size(), 2u);
  EXPECT_NE(t.LogText().find(" request of (2:5020/2) for area (NEWAREA) waited more than 30 "
                             "days, dropped"),
            std::string::npos);
  EXPECT_TRUE(IsWaiting(w, "newarea"));
  AddWaitingRequest(w, {"OTHER", "2:5020/2", "2:5020/10", 6000000});  // already waits
  EXPECT_EQ(w.entries.size(), 2u);

  ASSERT_TRUE(SaveWaitingRequests(t.ctx, t.dir, w));
  EXPECT_EQ(t.Read("waiting.req"),
            "NEWAREA 2:5020/3 2:5020/10 5000000\r\nOTHER 2:5020/2 2:5020/10 4000000\r\n");
  w.entries.clear();
  w.changed = true;
  ASSERT_TRUE(SaveWaitingRequests(t.ctx, t.dir, w));
  EXPECT_EQ(t.ctx.disk.FileClass(t.Path("waiting.req")), 0) << "no entry left: no file";
}

TEST(WaitingRequestsTest, TheNewAreaAdmitsWhomItMay) {
  TestContext t;
  t.config.links = {Link("2:5020/2", "A"), Link("2:5020/3", "B"), Link("2:5020/4", "A", 1),
                    Link("2:5020/5", "a", 9), Link("2:5020/10", "A")};
  WaitingRequests w;
  for (const char* who :
       {"2:5020/2", "2:5020/3", "2:5020/4", "2:5020/9", "2:5020/5", "2:5020/10"}) {
    w.entries.push_back({"NEWAREA", who, "2:5020/10", 1});
  }
  w.entries.push_back({"LATER", "2:5020/2", "2:5020/10", 1});
  AreaRecord area;
  area.Tag = "NewArea";
  area.Group = "A";
  area.ReadSecurity = 5;
  area.Link = {"2:5020/10"};

  std::vector<std::string> joined = JoinWaitingRequesters(t.ctx, w, area);
  // 2:5020/2 has security 0 < 5, 2:5020/3 the wrong group, 2:5020/4 too little security,
  // 2:5020/9 is no link; 2:5020/5 (group "a" matches "A") joins; the uplink is there already.
  EXPECT_EQ(joined, std::vector<std::string>{"2:5020/5"});
  EXPECT_EQ(area.Link, (std::vector<std::string>{"2:5020/10", "2:5020/5"}));
  ASSERT_EQ(w.entries.size(), 1u) << "the tag's entries are gone, the others stay";
  EXPECT_EQ(w.entries[0].tag, "LATER");
  EXPECT_TRUE(w.changed);
  const std::string log = t.LogText();
  EXPECT_NE(log.find(" waiting link (2:5020/3) has not the area's group, not connected to new "
                     "area (NewArea)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" waiting link (2:5020/9) is no link"), std::string::npos);
  EXPECT_NE(log.find(" waiting link (2:5020/5) connected to new area (NewArea)"),
            std::string::npos);

  // A full subscriber list admits nobody more.
  AreaRecord full = area;
  full.ReadSecurity = 0;
  full.Link.assign(50, "2:5021/1");
  WaitingRequests one;
  one.entries.push_back({"NEWAREA", "2:5020/2", "2:5020/10", 1});
  EXPECT_TRUE(JoinWaitingRequesters(t.ctx, one, full).empty());
  EXPECT_EQ(full.Link.size(), 50u);
  EXPECT_NE(t.LogText().find(" waiting link (2:5020/2) finds the area full"), std::string::npos);
}

}  // namespace
}  // namespace quvix
