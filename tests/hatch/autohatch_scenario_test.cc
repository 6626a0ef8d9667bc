// AUTOHATCH on a real station: portions by file count and size, the day's limit and its end
// (dates set through the hatch list), completion, unknown areas, and blocks that keep to
// their own lists.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/station.h"

namespace quvix::testing {
namespace {

constexpr char kLinks[] =
    "Link 2:5020/3\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"three\"\n"
    "  OutboundMode Box\n  BoxFlavour Direct\n}\n";
constexpr char kBox[] = "boxes/024SS003.00";

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &t);
  return buf;
}

class AutoHatchScenario : public ::testing::Test {
 protected:
  // Areas NEWS (area/news/) and SOFT (area/soft/), both sent to one box link; the blocks
  // and further lines for QUVIX.CTL.
  void Configure(const std::string& blocks) {
    st.Write("links.ctl", kLinks);
    std::string areas;
    for (const char* tag : {"NEWS", "SOFT"}) {
      areas += std::string("FileArea \"") + tag + "\"\n{\n  Path \"" +
               st.Path(std::string("area/") + tag) + "\"\n  Group \"A\"\n  Link 2:5020/3\n}\n";
    }
    st.Write("areas.ctl", areas);
    st.WriteBasicConfig("BOXOUTBOUNDDIR \"" + st.Path("boxes") + "\"\nWORKFLAG \"quvix.bsy\"\n" +
                        blocks);
    st.MakeDir("in");
  }

  void Run() {
    RunResult r = st.Run({"AUTOHATCH"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  std::string Log() const { return st.Read("quvix.log"); }
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  // The data files in the box, sorted.
  std::vector<std::string> Boxed() const {
    std::vector<std::string> out;
    for (const std::string& n : st.List(kBox))
      if (n.rfind("QX", 0) != 0) out.push_back(n);
    return out;
  }
  size_t BoxedTics() const { return st.List(kBox).size() - Boxed().size(); }

  Station st;
};

std::string Block(const std::string& tag, const std::vector<std::string>& masks, int files,
                  int bytes) {
  std::string b = "AUTOHATCH \"" + tag + "\"\n{\n  FILESLIMIT " + std::to_string(files) +
                  "\n  SIZELIMIT " + std::to_string(bytes) + "\n";
  for (const std::string& m : masks) b += "  FILE \"" + m + "\"\n";
  return b + "}\n";
}

// FILESLIMIT 2 over five files: the third crosses the limit and is still hatched; the rest of
// the day is Limit End; a later day hatches the rest; a run with nothing new completes the
// block. The list and its marker are never hatched themselves, though "*.*" matches them.
TEST_F(AutoHatchScenario, PortionsLimitAndCompletion) {
  Configure(Block("news", {"*.*"}, 2, 1000000) + "CREATEFLAGAFTERAUTOHATCH \"auto.flag\"\n");
  for (const char* f : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"})
    st.Write(std::string("area/NEWS/") + f, f);

  Run();
  EXPECT_EQ(Boxed(), (std::vector<std::string>{"f1.txt", "f2.txt", "f3.txt"})) << Log();
  EXPECT_EQ(BoxedTics(), 3u);
  const std::string list = st.Read("area/NEWS/NEWS.qvx");
  EXPECT_NE(list.find("AlreadyHatched \"f1.txt\"\r\nAlreadyHatched \"f2.txt\"\r\n"
                      "AlreadyHatched \"f3.txt\"\r\n\r\nLimitEnd Yes\r\nLimitDate \"" +
                      Today() + "\"\r\nCurrentDate \""),
            std::string::npos)
      << list;
  EXPECT_EQ(list.substr(list.size() - 1), "\"");  // no line end after CurrentDate
  for (const char* line : {" Listing \"Autohatch\" Structures :: Total = (1)",
                           " Comparing FileArea (news) from Structure (0) with all FileAreas",
                           " Coincidence found. (news) <-> (NEWS)", " Begin Hatching :: (*.*)",
                           " FilesLimit :: (3)", " SizeLimit :: (18)", " Writing new HatchList"})
    EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
  EXPECT_TRUE(st.Exists("auto.flag"));

  Run();  // the same day
  EXPECT_TRUE(Logged(" (news) :: Limit End")) << Log();
  EXPECT_EQ(BoxedTics(), 3u);

  // As if the limit had been reached yesterday.
  st.Write("area/NEWS/NEWS.qvx",
           Crlf({"AlreadyHatched \"f1.txt\"", "AlreadyHatched \"F2.TXT\"",
                 "AlreadyHatched \"f3.txt\"", "LimitEnd Yes", "LimitDate \"2000-01-01\""}) +
               "CurrentDate \"31\"");
  Run();
  EXPECT_EQ(Boxed(), (std::vector<std::string>{"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"}));
  EXPECT_EQ(BoxedTics(), 5u);
  EXPECT_NE(st.Read("area/NEWS/NEWS.qvx").find("AlreadyHatched \"f5.txt\"\r\n\r\nLimitEnd No\r\n"),
            std::string::npos);

  Run();  // nothing new
  EXPECT_TRUE(Logged("QUVX Hatched complete")) << Log();
  EXPECT_TRUE(st.Exists("area/NEWS/NEWS_complete.qvx"));
  EXPECT_FALSE(st.Exists("area/NEWS/NEWS.qvx"));
  EXPECT_EQ(BoxedTics(), 5u);

  Run();
  EXPECT_TRUE(Logged(" Hatched Already Complete"));
  EXPECT_FALSE(st.Exists("area/NEWS/NEWS.qvx"));
  for (const std::string& n : Boxed()) EXPECT_EQ(n.find(".qvx"), std::string::npos) << n;
}

// SIZELIMIT counts bytes: the file that crosses it is hatched, then the block stops. An old
// list without LimitDate keeps the day-of-month rule (a limit of the 31st holds on any day).
TEST_F(AutoHatchScenario, SizeLimitAndOldLists) {
  Configure(Block("NEWS", {"*.txt"}, 100, 10) + Block("SOFT", {"*.txt"}, 100, 1000));
  for (const char* f : {"a.txt", "b.txt", "c.txt"})
    st.Write(std::string("area/NEWS/") + f, "sixsix");
  st.Write("area/SOFT/s.txt", "soft");
  st.Write("area/SOFT/SOFT.qvx", Crlf({"LimitEnd Yes"}) + "CurrentDate \"31\"");
  Run();
  EXPECT_EQ(Boxed(), (std::vector<std::string>{"a.txt", "b.txt"})) << Log();
  EXPECT_TRUE(Logged(" SizeLimit :: (12)"));
  EXPECT_TRUE(Logged(" (SOFT) :: Limit End"));
}

// A block naming an unknown area is logged and passed by; each block keeps to its own list, and
// a block is complete only once all its masks found nothing new.
TEST_F(AutoHatchScenario, UnknownAreaAndSeparateLists) {
  Configure(Block("GONE", {"*.txt"}, 10, 1000) + Block("NEWS", {"*.txt"}, 10, 1000) +
            Block("SOFT", {"*.a", "*.b"}, 10, 1000));
  st.Write("area/NEWS/shared.txt", "news");
  st.Write("area/NEWS/NEWS.qvx", Crlf({"AlreadyHatched \"shared.txt\"", "AlreadyHatched \"x.b\"",
                                       "LimitEnd Yes", "LimitDate \"" + Today() + "\""}) +
                                     "CurrentDate \"1\"");
  st.Write("area/SOFT/old.a", "a");
  st.Write("area/SOFT/x.b", "b");
  st.Write("area/SOFT/SOFT.qvx", Crlf({"AlreadyHatched \"old.a\"", "LimitEnd No"}));
  Run();
  EXPECT_TRUE(Logged(" Coincidence not found. FileArea (GONE) is unknown for me")) << Log();
  EXPECT_TRUE(Logged(" Error: Go to Next FileArea"));
  EXPECT_TRUE(Logged(" (NEWS) :: Limit End"));
  // NEWS's names do not hide SOFT's x.b, and SOFT's first mask finding nothing new does not
  // complete it.
  EXPECT_EQ(Boxed(), std::vector<std::string>{"x.b"}) << Log();
  EXPECT_FALSE(st.Exists("area/SOFT/SOFT_complete.qvx"));
  EXPECT_NE(
      st.Read("area/SOFT/SOFT.qvx").find("AlreadyHatched \"old.a\"\r\nAlreadyHatched \"x.b\""),
      std::string::npos);
  EXPECT_FALSE(st.Exists("area/GONE.qvx"));
}

}  // namespace
}  // namespace quvix::testing
