// The list commands with masks (LIST, QUERY/LINKED, UNLINKED, AVAIL/ALL) and INFO: each a
// netmail answer of its own, checked byte for byte, including masks that try to reach beyond
// the link's groups or look like paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/manager_fixture.h"

namespace quvix::testing {
namespace {

// This text opens the answer that closes a request, after the netmails of its list commands. Its
// lines end in \r\n, while the lists themselves use a bare \r, so the two kinds of expected text
// cannot share constants.
constexpr char kHeader[] = "\r\nanswer for your request:\r\n~~~~~~ ~~~ ~~~~ ~~~~~~~~\r\n\r\n";

// Two uplinks offering areas: 2:5020/10 (NEWS is carried here already, NEWAREA twice) and
// 2:5020/11.
std::string WithUplinks(const std::string& dir) {
  // Both links bring a list and a forward password, but just the first names a robot and a
  // flavour. Its Crash turns up again in the %INFO answer checked last, so changing it here breaks
  // that test. dir must end in a slash, as "area/" is appended directly.
  return std::string(kManagerLinks) +
         "Link 2:5020/10\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"up\"\n"
         "  OutboundMode BSO\n  BSOFlavour Crash\n  Path \"" +
         dir +
         "area/\"\n  ForwardRequests Yes\n  ForwardFechoList \"uplink.lst\"\n"
         "  ForwardRobot \"UpFix\"\n  ForwardPassword \"UPPW\"\n}\n"
         "Link 2:5020/11\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"up2\"\n"
         "  OutboundMode BSO\n  ForwardRequests Yes\n  ForwardFechoList \"second.lst\"\n"
         "  ForwardPassword \"P2\"\n}\n";
}

// extra is appended to the main settings as it is, so it has to be whole lines, each with its own
// line end.
void Configure(ManagerStation& s, const std::string& extra = "") {
  // NEWAREA stands three times in the two lists, each time with another text, so an answer shows
  // which entry was taken. "news" in lower case must still count as the carried area NEWS.
  s.st.Write("uplink.lst",
             "; areas of the uplink\nNEWAREA Fresh files\nOTHER.AREA\nnews Also here\n"
             "NEWAREA the same again\n");
  // A tab parts tag and text here, yet the answers are expected to show one blank: "ZETA The last
  // one".
  s.st.Write("second.lst", "ZETA\tThe last one\nNEWAREA once more\n");
  s.Configure("BINKOUTBOUNDDIR \"" + s.st.Path("out") + "\"\nBOXOUTBOUNDDIR \"" +
                  s.st.Path("boxes") + "\"\n" + extra,
              WithUplinks(s.st.dir()));
}

// Runs one request per (link, lines) and gives every answer body in order.
std::vector<std::string> Bodies(ManagerStation& s) {
  // Put every message before calling this: a single manager run takes them all, and the bodies
  // come back request by request.
  const RunResult run = s.Mgr();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  std::vector<std::string> out;
  for (const Answer& a : s.Answers()) out.push_back(AnswerBody(a));
  return out;
}

// The address is part of the text, so this head fits answers to 2:5020/2 only; the point's lists
// are spelled out in full.
const char kList[] = "Areas for 2:5020/2:\r";
const char kListEnd[] = "end of list\r";

TEST(ListCommandsTest, MasksLimitEveryList) {
  ManagerStation s;
  Configure(s);
  RequestSpec r;  // 2:5020/2: groups A and B, receives FILES.SOFT only
  // Small letters, doubled blanks and words after the mask are all meant to be tolerated: the
  // fourth line must end up as UNLINKED *SOFT.
  r.lines = {"%LIST *SOFT", "%linked", "%UNLINKED", "%unlinked  *soft  extra words",
             "%QUERY *.SOFT"};
  s.Put("1.msg", r);
  std::vector<std::string> bodies = Bodies(s);
  // Five commands give five netmails, and the sixth is the closing answer that names the commands
  // processed.
  ASSERT_EQ(bodies.size(), 6u) << s.Log();
  // "x" marks an area the link does not receive and "*" one it does. SOFT is listed even though
  // its read security of 5 is above this link's 3.
  EXPECT_EQ(bodies[0], std::string(kList) +
                           "x SOFT no description for this area\r"
                           "* FILES.SOFT no description for this area\r" +
                           kListEnd);
  EXPECT_EQ(bodies[1], "Linked areas:\r* FILES.SOFT\rend of query\r");
  EXPECT_EQ(bodies[2], std::string(kList) +
                           "x NEWS News\rx SOFT no description for this area\r"
                           "x BETA no description for this area\r" +
                           kListEnd);
  // The mask *SOFT also matches FILES.SOFT, which is left out because the link receives it.
  EXPECT_EQ(bodies[3], std::string(kList) + "x SOFT no description for this area\r" + kListEnd);
  EXPECT_EQ(bodies[4], "Linked areas:\r* FILES.SOFT\rend of query\r");
  EXPECT_EQ(bodies[5], std::string(kHeader) +
                           " processing (LIST *SOFT) command\r\n"
                           " processing (LINKED) command\r\n"
                           " processing (UNLINKED) command\r\n"
                           " processing (UNLINKED *SOFT) command\r\n"
                           " processing (QUERY *.SOFT) command\r\n");
  EXPECT_TRUE(s.Logged(" running (UNLINKED *SOFT) command"));
}

// Masks that look like paths, climb directories or name areas of other groups list nothing;
// "*" alone lists what no mask lists.
TEST(ListCommandsTest, HostileMasksListNothingBeyondTheLink) {
  struct Case {
    const char* line;
    std::string body;
  };
  // A mask that matches nothing still gets an answer, made of the head and the end line.
  const std::string empty = std::string(kList) + kListEnd;
  const std::string all = std::string(kList) +
                          "x NEWS News\rx SOFT no description for this area\r"
                          "x BETA no description for this area\r"
                          "* FILES.SOFT no description for this area\r" +
                          kListEnd;
  const std::string avail_head = "Areas the uplinks of Tovo offer that are not carried here yet:\r";
  const std::string avail_tail = "Send +AREA to have one of them requested for you.\r";
  const Case cases[] = {
      {"%LIST *", all},
      {"%LIST ../*", empty},
      {"%LIST ..", empty},
      {"%LIST /ETC/*", empty},
      {"%LIST FILES.SOFT/../*", empty},
      {"%UNLINKED ../NEWS", empty},
      {"%QUERY NEWS", "Linked areas:\rend of query\r"},  // not received
      {"%AVAIL NEWS", avail_head + avail_tail},          // offered, but carried here
      {"%AVAIL ../*", avail_head + avail_tail},
  };
  ManagerStation s;
  Configure(s);
  RequestSpec r;
  // All the lines go into one request, so that bodies[i] answers cases[i]; the loop below relies
  // on this order.
  for (const Case& c : cases) r.lines.push_back(c.line);
  s.Put("1.msg", r);
  RequestSpec point;  // group A only: BETA (group B) is never listed for it
  point.node = 1;
  point.point = 7;
  point.subject = "pt";
  point.lines = {"%LIST BETA", "%UNLINKED *"};
  s.Put("2.msg", point);
  std::vector<std::string> bodies = Bodies(s);
  // Nine cases give nine lists, and the 4 are the closing answer to them, the point's two lists
  // and its own closing answer, 13 in all.
  ASSERT_EQ(bodies.size(), std::size(cases) + 4) << s.Log();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(bodies[i], cases[i].body) << cases[i].line;
  }
  // Skips the nine lists and the closing answer after them: the point's first list is at index 10.
  const size_t p = std::size(cases) + 1;
  EXPECT_EQ(bodies[p], "Areas for 2:5020/1.7:\rend of list\r");
  EXPECT_EQ(bodies[p + 1],
            "Areas for 2:5020/1.7:\rx NEWS News\rx SOFT no description for this area\r"
            "x FILES.SOFT no description for this area\rend of list\r");
}

TEST(ListCommandsTest, AvailListsWhatUplinksOfferAndAPlusForwardsIt) {
  ManagerStation s;
  Configure(s);
  RequestSpec r;
  // A bare %AVAIL lists everything on offer, and %all is the same command under another name.
  r.lines = {"%AVAIL", "%all NEW*", "+OTHER.AREA"};
  s.Put("1.msg", r);
  RequestSpec uplink;  // an uplink is never offered its own list
  uplink.node = 10;
  uplink.subject = "up";
  uplink.lines = {"%AVAIL"};
  s.Put("2.msg", uplink);
  s.Mgr();
  std::vector<Answer> out = s.Answers();
  // Four netmails come from the first request: two lists, the forwarded request to the robot and
  // the closing answer. The uplink's list and closing answer make six.
  ASSERT_EQ(out.size(), 6u) << s.Log();
  const std::string head = "Areas the uplinks of Tovo offer that are not carried here yet:\r";
  // The first NEWAREA wins, hence "Fresh files" and neither of the later texts. OTHER.AREA has no
  // text in its list but keeps the blank after the tag.
  const std::string tail = "Send +AREA to have one of them requested for you.\r";
  // In the order of the links and their lists, each tag once, with the rest of its line.
  EXPECT_EQ(AnswerBody(out[0]),
            head + "NEWAREA Fresh files\rOTHER.AREA \rZETA The last one\r" + tail);
  EXPECT_EQ(AnswerBody(out[1]), head + "NEWAREA Fresh files\r" + tail);
  EXPECT_EQ(out[2].to, "UpFix");
  EXPECT_EQ(AnswerBody(out[2]), "+OTHER.AREA\r");
  EXPECT_NE(AnswerBody(out[3]).find(" request for area (OTHER.AREA) forwarded to (2:5020/10)\r\n"),
            std::string::npos);
  // The other uplink's NEWAREA is offered to it all the same.
  EXPECT_EQ(AnswerBody(out[4]), head + "ZETA The last one\rNEWAREA once more\r" + tail);
}

TEST(ListCommandsTest, AvailTemplateReplacesTheBuiltInText) {
  ManagerStation s;
  // The row between <begin> and <end> stands for an area, the lines around it for the answer as a
  // whole. @S brings its own blank, so "@S@A" becomes "x ZETA".
  s.st.Write("tpl/avail.tpl", "Offered to @LINK:\n<begin>\n@S@A - @D\n<end>\nthat is all\n");
  Configure(s, "AVAILTEMPLATE \"avail.tpl\"\n");
  RequestSpec r;
  r.lines = {"%AVAIL Z*"};
  s.Put("1.msg", r);
  std::vector<std::string> bodies = Bodies(s);
  ASSERT_EQ(bodies.size(), 2u) << s.Log();
  EXPECT_EQ(bodies[0], "Offered to 2:5020/2:\rx ZETA - The last one\rthat is all\r");
}

TEST(ListCommandsTest, InfoShowsTheLinksRecordButNeverItsPassword) {
  ManagerStation s;
  Configure(s);
  RequestSpec r;
  r.lines = {"%INFO"};
  s.Put("1.msg", r);
  RequestSpec point;
  point.node = 1;
  point.point = 7;
  point.subject = "pt";
  point.lines = {"%info"};
  s.Put("2.msg", point);
  s.Mgr();
  std::vector<Answer> out = s.Answers();
  // Each request yields its record and then a closing answer, which puts the records at 0 and 2.
  ASSERT_EQ(out.size(), 4u) << s.Log();
  EXPECT_EQ(AnswerBody(out[0]),
            "Your record at this station:\r"
            " address        2:5020/2\r"
            " our aka        2:5020/1\r"
            " groups         A, B\r"
            " security       3\r"
            " status         active\r"
            " delivery       BSO, flavour Normal\r"
            " areas received 1\r");
  // A paused link is still answered. The one area counted is none of those its %UNLINKED * list
  // shows as open to it, so the count is not limited to the link's groups.
  EXPECT_EQ(AnswerBody(out[2]),
            "Your record at this station:\r"
            " address        2:5020/1.7\r"
            " our aka        2:5020/1\r"
            " groups         A\r"
            " security       0\r"
            " status         passive (paused)\r"
            " delivery       file box, flavour Direct\r"
            " areas received 1\r");
  // The search covers the raw text of all four netmails, control lines included. The point's
  // password is just two letters, so it is looked for with a line end, as "pt" may also occur
  // inside a word.
  for (const Answer& a : out) {
    EXPECT_EQ(a.text.find("secret"), std::string::npos);
    EXPECT_EQ(a.text.find("pt\r"), std::string::npos);
  }
  EXPECT_EQ(s.Log().find("secret"), std::string::npos);

  // HAND gives the same answer, to the link, without a password.
  ManagerStation h;
  // A station of its own keeps the four answers above out of the count below.
  Configure(h);
  h.st.Run({"HAND", "2:5020/10", "%INFO"});
  std::vector<Answer> hand = h.Answers();
  // HAND sends the record alone, without the closing answer a netmail request gets.
  ASSERT_EQ(hand.size(), 1u) << h.Log();
  EXPECT_EQ(hand[0].dest_node, 10);
  EXPECT_NE(AnswerBody(hand[0]).find(" delivery       BSO, flavour Crash\r"
                                     " areas received 0\r"),
            std::string::npos);
}

}  // namespace
}  // namespace quvix::testing
