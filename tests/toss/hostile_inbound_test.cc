// What a local user who can write to the inbound, or a peer, must never achieve: publish a file
// of the system, hang the toss, replace an area's descriptions, or forge lines downstream.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr char kBox[] = "boxes/024SS003.00/";

class HostileInboundTest : public ::testing::Test, public TossStation {};

TEST_F(HostileInboundTest, OnlyRegularFilesAreTossed) {
  Configure("BADDIR \"" + st.Path("bad") + "\"\n");
  st.MakeDir("bad");
  // A link to a file of the system with the right CRC, a fifo, a directory.
  st.Write("secret", "news data");
  ASSERT_EQ(symlink(st.Path("secret").c_str(), st.Path("in/news.zip").c_str()), 0);
  Put("LINK.TIC", TicSpec(), false);
  ASSERT_EQ(mkfifo(st.Path("in/pipe.zip").c_str(), 0644), 0);
  Put("FIFO.TIC", TicSpec().File("pipe.zip"), false);
  st.MakeDir("in/dir.zip");
  Put("DIR.TIC", TicSpec().File("dir.zip"), false);
  // TICs that are no regular files are passed over.
  ASSERT_EQ(mkfifo(st.Path("in/x.tic").c_str(), 0644), 0);
  ASSERT_EQ(symlink(st.Path("in/LINK.TIC").c_str(), st.Path("in/y.tic").c_str()), 0);

  Toss();
  for (const char* file : {"news.zip", "pipe.zip", "dir.zip"}) {
    EXPECT_FALSE(st.Exists(std::string("area/news/") + file)) << file;
    EXPECT_FALSE(st.Exists(std::string(kBox) + file)) << file;
  }
  EXPECT_TRUE(Tics(kBox).empty());
  size_t refusals = 0;
  for (size_t p = Log().find("bad tic detected. reason is (file = not a regular file)");
       p != std::string::npos;
       p = Log().find("bad tic detected. reason is (file = not a regular file)", p + 1))
    ++refusals;
  EXPECT_EQ(refusals, 3u) << Log();
  EXPECT_TRUE(Logged(" tic (x.tic) is not a regular file, skipped"));
  EXPECT_TRUE(Logged(" tic (y.tic) is not a regular file, skipped"));
  // The refused TICs are unlinked; the entries they named are left alone, never moved or read.
  EXPECT_TRUE(Logged(" tic (link.tic) unlinked")) << Log();
  EXPECT_FALSE(st.Exists("in/LINK.TIC"));
  EXPECT_TRUE(st.List("bad").empty());
  EXPECT_EQ(st.Read("secret"), "news data");
}

TEST_F(HostileInboundTest, AFileNamedLikeTheDescriptionFileIsRefused) {
  Configure("DESCFILE \"files.bbs\"\n");
  st.Write("area/news/files.bbs", "old.zip  the area's own descriptions\r\n");
  Put("A.TIC", TicSpec().File("FILES.BBS").Data("forged"));
  Toss();
  EXPECT_TRUE(Logged("bad tic detected. reason is (file = unsafe name)")) << Log();
  EXPECT_EQ(st.Read("area/news/files.bbs"), "old.zip  the area's own descriptions\r\n");
  EXPECT_TRUE(Tics(kBox).empty());
}

TEST_F(HostileInboundTest, ControlCharactersFromATicNeverStartALine) {
  Configure();
  Put("A.TIC", TicSpec().Extra("Desc one\rSEEN-BY: 9999/9999\r\n"
                               "LDesc \x01PATH: 9999/1\r\n"));
  Put("B.TIC", TicSpec().File(std::string("b\x01c.zip")));
  Toss();
  ASSERT_EQ(Tics(kBox).size(), 1u) << Log();
  const std::string tic = st.Read(std::string(kBox) + Tics(kBox)[0]);
  // A bare CR ends the line: what follows it is a line of its own, and no keyword of a TIC.
  EXPECT_NE(tic.find("\r\nDesc one\r\n"), std::string::npos) << tic;
  EXPECT_EQ(tic.find("9999/9999"), std::string::npos) << tic;
  for (size_t p = 0; (p = tic.find('\r', p)) != std::string::npos; ++p) {
    EXPECT_EQ(tic[p + 1], '\n') << "a bare CR in the forwarded TIC";
  }
  EXPECT_EQ(tic.find('\x01'), std::string::npos);
  EXPECT_TRUE(Logged("bad tic detected. reason is (file = unsafe name)"));
}

}  // namespace
}  // namespace quvix::testing
