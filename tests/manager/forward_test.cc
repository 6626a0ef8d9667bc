// Requests for areas this system does not carry, passed on to the uplink whose list names them:
// the netmail to the uplink's robot, the requester's answer, the waiting entry, and the toss of
// the uplink's first TIC for the area subscribing every requester.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/manager_fixture.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

std::string WithUplink() {
  return std::string(kManagerLinks) +
         "Link 2:5020/10\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"up\"\n"
         "  OutboundMode BSO\n  BSOFlavour Normal\n  AutoCreate Yes\n  AutoCreateGroup \"A\"\n"
         "  Path \"{ST}area/\"\n  ForwardRequests Yes\n  ForwardFechoList \"uplink.lst\"\n"
         "  ForwardRobot \"UpFix\"\n  ForwardPassword \"UPPW\"\n}\n";
}

void ConfigureWithUplink(ManagerStation& s) {
  std::string links = WithUplink();
  for (size_t at; (at = links.find("{ST}")) != std::string::npos;) links.replace(at, 4, s.st.dir());
  s.st.Write("uplink.lst", "; areas of the uplink\nNEWAREA Fresh_files\nOTHER.AREA\n");
  s.Configure("BINKOUTBOUNDDIR \"" + s.st.Path("out") + "\"\nBOXOUTBOUNDDIR \"" +
                  s.st.Path("boxes") + "\"\n",
              links);
}

TEST(ForwardTest, RoundTripFromRequestToCreatedArea) {
  ManagerStation s;
  ConfigureWithUplink(s);
  RequestSpec first;
  first.lines = {"+NEWAREA", "+NEWA*", "+UNLISTED"};
  s.Put("1.msg", first);
  RequestSpec second;  // another link asks for the same area
  second.node = 3;
  second.subject = "other";
  second.lines = {"+newarea"};
  s.Put("2.msg", second);
  s.Mgr();

  std::vector<Answer> out = s.Answers();
  ASSERT_EQ(out.size(), 3u) << s.Log();
  // The uplink's robot gets one request, from the uplink's Aka, with its password as subject.
  const Answer& fwd = out[0];
  EXPECT_EQ(fwd.to, "UpFix");
  EXPECT_EQ(fwd.from, "Quvix Tic");
  EXPECT_EQ(fwd.subject, "UPPW");
  EXPECT_EQ(fwd.dest_node, 10);
  EXPECT_EQ(fwd.orig_node, 1);
  EXPECT_EQ(AnswerBody(fwd), "+NEWAREA\r");
  EXPECT_NE(AnswerBody(out[1]).find(" connecting to area (NEWAREA)\r\n"
                                    " request for area (NEWAREA) forwarded to (2:5020/10)\r\n"
                                    " connecting to area (NEWA*)\r\n"
                                    " filearea (NEWA*) not exist\r\n"
                                    " connecting to area (UNLISTED)\r\n"
                                    " filearea (UNLISTED) not exist\r\n"),
            std::string::npos)
      << AnswerBody(out[1]);
  // Each answer holds the header and the lines of its own request only.
  EXPECT_EQ(AnswerBody(out[2]),
            "\r\nanswer for your request:\r\n~~~~~~ ~~~ ~~~~ ~~~~~~~~\r\n\r\n"
            " connecting to area (NEWAREA)\r\n"
            " request for area (NEWAREA) forwarded to (2:5020/10)\r\n");
  EXPECT_TRUE(s.Logged(" request for area (NEWAREA) already forwarded to (2:5020/10)"));
  EXPECT_EQ(s.Log().find("UPPW"), std::string::npos) << "the uplink's password is not logged";
  const std::string waiting = s.st.Read("waiting.req");
  EXPECT_NE(waiting.find("NEWAREA 2:5020/2 2:5020/10 "), std::string::npos) << waiting;
  EXPECT_NE(waiting.find("NEWAREA 2:5020/3 2:5020/10 "), std::string::npos) << waiting;

  // The uplink's first TIC creates the area with both requesters subscribed.
  s.st.Write("in/new.tic", TicText(TicSpec().Area("NEWAREA").From("2:5020/10").Pw("up")));
  s.st.Write("in/news.zip", "news data");
  s.st.Run({"TOSS"});
  const std::string areas = s.st.Read("areas.ctl");
  EXPECT_NE(areas.find("FileArea \"NEWAREA\"\r\n {\r\n  AKA 2:5020/1\r\n  Description "
                       "\"default area\"\r\n  Path \"" +
                       s.st.Path("area/NEWAREA") +
                       "\"\r\n  Group \"A\"\r\n  ReadSecurity 0\r\n  WriteSecurity 0\r\n"
                       "  Link 2:5020/10\r\n  Link 2:5020/2\r\n  Link 2:5020/3\r\n }\r\n"),
            std::string::npos)
      << areas << s.Log();
  EXPECT_TRUE(s.Logged(" waiting link (2:5020/2) connected to new area (NEWAREA)"));
  EXPECT_FALSE(s.st.Exists("waiting.req"));
  EXPECT_TRUE(s.st.Exists("area/NEWAREA/news.zip"));
  EXPECT_FALSE(s.st.List("out").empty()) << "the first file went on to the BSO requester";

  // The next start reads the new block: the requester finds itself subscribed.
  RequestSpec query;
  query.lines = {"+NEWAREA"};
  s.Put("3.msg", query);
  s.Mgr();
  EXPECT_TRUE(s.Logged(" link (2:5020/2) already connect to area (NEWAREA)")) << s.Log();
}

TEST(ForwardTest, OldWaitingRequestsAreDropped) {
  ManagerStation s;
  ConfigureWithUplink(s);
  // One entry from 1970, one from a moment ago (the test's own clock is the real one).
  s.st.Write("waiting.req", "OTHER.AREA 2:5020/3 2:5020/10 1000\r\nbroken line\r\n");
  RequestSpec r;
  r.lines = {"+OTHER.AREA"};
  s.Put("1.msg", r);
  s.Mgr();
  EXPECT_TRUE(
      s.Logged(" request of (2:5020/3) for area (OTHER.AREA) waited more than 30 days, "
               "dropped"))
      << s.Log();
  EXPECT_TRUE(s.Logged(" bad line in ("));
  // With the old entry gone the new request is forwarded again.
  std::vector<Answer> out = s.Answers();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(AnswerBody(out[0]), "+OTHER.AREA\r");
  const std::string waiting = s.st.Read("waiting.req");
  EXPECT_EQ(waiting.find("2:5020/3"), std::string::npos) << waiting;
  EXPECT_NE(waiting.find("OTHER.AREA 2:5020/2 2:5020/10 "), std::string::npos) << waiting;
}

}  // namespace
}  // namespace quvix::testing
