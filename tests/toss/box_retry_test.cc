// A run killed after it placed a box TIC, before the queue marked the delivery done, leaves the
// delivery queued: the next run finds the TIC in the box and does not send the file again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "quvix/outbound/delivery_queue.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr char kBox[] = "boxes/024SS003.00/";

TEST(BoxRetryTest, ADeliveryWhoseTicIsInTheBoxIsNotMadeAgain) {
  struct Case {
    const char* name;
    bool tic_placed;  // the queued TIC is the one in the box
    size_t tics_after;
  };
  const Case cases[] = {{"placed before the kill", true, 1}, {"not placed yet", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TossStation s;
    s.Configure();
    s.Put("A1.TIC", TicSpec());
    s.Toss();
    const std::vector<std::string> tics = s.Tics(kBox);
    ASSERT_EQ(tics.size(), 1u);

    // The queue as the killed run left it: the box delivery added, not marked done.
    struct stat filed {};
    ASSERT_EQ(::stat(s.st.Path("area/news/news.zip").c_str(), &filed), 0);
    QueuedDelivery entry;
    entry.id = 1;
    entry.address = "2:5020/3";
    entry.name = "news.zip";
    entry.source = entry.sent_from = s.st.Path("area/news/news.zip");
    entry.size = static_cast<uint64_t>(filed.st_size);
    entry.mtime = filed.st_mtime;
    entry.tic = s.st.Read(kBox + tics[0]);
    if (!c.tic_placed) entry.tic += "Desc another run's\r\n";
    s.st.Write("quvix.que", FormatQueuedDelivery(entry) + "\n");

    s.Toss();
    EXPECT_EQ(s.Tics(kBox).size(), c.tics_after) << s.Log();
    EXPECT_EQ(s.Logged(" sending queued file (news.zip) to link: 2:5020/3"), !c.tic_placed);
    EXPECT_FALSE(s.st.Exists("quvix.que"));
    EXPECT_EQ(s.st.Read(std::string(kBox) + "news.zip"), "news data");
  }
}

// A delivery queued for a link that has since become passive, or has left the area, is not
// made: the entry is dropped with an 'A' line.
TEST(BoxRetryTest, ADeliveryForAPassiveOrDepartedLinkIsDropped) {
  const std::string passive = std::string(kLinks).replace(
      std::string(kLinks).find("  Password \"other\"\n"),
      std::string("  Password \"other\"\n").size(), "  Password \"other\"\n  Status Passive\n");
  struct Case {
    const char* name;
    std::string links;
    std::string area_links;  // NEWS's Link lines after the toss
    const char* logged;
  };
  const Case cases[] = {
      {"passive", passive, "  Link 2:5020/2\n  Link 2:5020/3\n",
       " link (2:5020/3) is passive, queued file (news.zip) dropped"},
      {"left the area", kLinks, "  Link 2:5020/2\n",
       " link (2:5020/3) left area (NEWS), queued file (news.zip) dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TossStation s;
    s.Configure("LOGCHARS \"*!FTA\"\n");
    s.Put("A1.TIC", TicSpec());
    // The box link's delivery fails: its box is a file.
    s.st.Write("boxes/024SS003.00", "in the way");
    s.Toss();
    ASSERT_TRUE(s.st.Exists("quvix.que")) << s.Log();
    s.st.Write("links.ctl", c.links);
    s.st.Write("areas.ctl", "FileArea \"NEWS\"\n{\n  Path \"" + s.st.Path("area/news") +
                                "\"\n  Group \"A\"\n" + c.area_links + "}\n");
    std::remove(s.st.Path("boxes/024SS003.00").c_str());
    s.Toss();
    const std::string log = s.Log();
    const size_t at = log.find(std::string(c.logged) + "\n");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log[log.rfind('\n', at) + 1], 'A');
    EXPECT_FALSE(s.Logged(" sending queued file (news.zip)"));
    EXPECT_FALSE(s.st.Exists("quvix.que"));
    EXPECT_TRUE(s.Tics(kBox).empty());
  }
}

}  // namespace
}  // namespace quvix::testing
