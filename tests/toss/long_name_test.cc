// A TIC that gives the file's long name (LFile, or Fullname): the file is found under either
// name, filed, described and passed on under the long one, and the long name is held to every
// name rule of File.
#include <gtest/gtest.h>

#include "quvix/tic/tic_record.h"
#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr char kShort[] = "NODELI~1.ZIP";
constexpr char kLong[] = "nodelist-2024-163.zip";
constexpr char kBox3[] = "boxes/024SS003.00/";

// kLinks, with link 2:5020/3 taking LFile lines when lfile is set.
std::string Links(bool lfile) {
  return std::string(kLinks).replace(std::string(kLinks).rfind("}"), 1,
                                     lfile ? "  LFile Yes\n}" : "}");
}

TEST(LongNameTest, FileIsFiledAndPassedOnUnderItsLongName) {
  const struct {
    const char* name;
    const char* keyword;
    bool arrives_long;  // the mailer kept the long name
    bool lfile_link;
  } cases[] = {
      {"arrived under the long name", "LFile", true, false},
      {"arrived under the short name", "LFile", false, false},
      {"Fullname, to a link that takes LFile", "Fullname", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TossStation s;
    s.Configure("DESCFILE \"files.bbs\"\n", Links(c.lfile_link));
    const TicSpec tic = TicSpec()
                            .File(kShort)
                            .Data("nodelist")
                            .Extra(std::string(c.keyword) + " " + kLong + "\r\n");
    s.Put("A1.TIC", tic, /*with_data=*/false);
    s.st.Write(std::string("in/") + (c.arrives_long ? kLong : kShort), "nodelist");
    s.Toss();
    EXPECT_EQ(s.st.List("in"), std::vector<std::string>{}) << s.Log();
    EXPECT_EQ(s.st.Read(std::string("area/news/") + kLong), "nodelist") << s.Log();
    EXPECT_FALSE(s.st.Exists(std::string("area/news/") + kShort));
    EXPECT_NE(s.st.Read("area/news/files.bbs").find(std::string(kLong) + " "), std::string::npos)
        << s.st.Read("area/news/files.bbs");
    EXPECT_EQ(s.st.Read(std::string(kBox3) + kLong), "nodelist");
    const std::vector<std::string> tics = s.Tics(kBox3);
    ASSERT_EQ(tics.size(), 1u);
    const std::string text = s.st.Read(kBox3 + tics[0]);
    const TicRecord sent = ParseTic(text);
    EXPECT_EQ(sent.file, kLong) << text;
    EXPECT_EQ(sent.lfile, c.lfile_link ? kLong : "") << text;
    EXPECT_EQ(text.find(kShort), std::string::npos) << text;
  }
}

// The long name is no way around the name rules: a path, a control character, the name of the
// description file or a name cut at its room is refused, and no file is touched.
TEST(LongNameTest, LongNameObeysTheNameRules) {
  const struct {
    std::string lfile;
    const char* reason;
  } cases[] = {
      {"../etc/passwd", kBadFileUnsafe},
      {"a/b.zip", kBadFileUnsafe},
      {std::string("b\x01.zip"), kBadFileUnsafe},
      {"files.bbs", kBadFileUnsafe},
      {std::string(kTicFileRoom + 1, 'n'), kBadFileCut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lfile);
    TossStation s;
    s.Configure("DESCFILE \"files.bbs\"\n");
    s.Put("A1.TIC", TicSpec().File(kShort).Extra("LFile " + c.lfile + "\r\n"));
    s.Toss();
    EXPECT_TRUE(s.Logged(std::string("bad tic detected. reason is (") + c.reason + ")")) << s.Log();
    EXPECT_EQ(s.st.Read(std::string("in/") + kShort), "news data");
    EXPECT_EQ(s.st.List("area/news"), std::vector<std::string>{});
    EXPECT_TRUE(s.Tics(kBox3).empty());
  }
}

}  // namespace
}  // namespace quvix::testing
