// What the TICs of a forwarded file say: the true size and CRC of the file they go with, and a
// SeenBy list that names every destination of the run, so that downlinks do not send the file
// to each other and a link that has seen it gets nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>

#include "tests/support/toss_fixture.h"

namespace quvix::testing {
namespace {

constexpr char kCreatedBy[] = "Created by Quvix Tic 1.04.1052.a (kernel-w32/tovo)";
constexpr char kOwnPath[] = "Path <own>";

// The BSO sender 2:5020/2 (its extra lines inside its block) and box links 2:5020/3 to /6.
std::string BoxLinks(const std::string& sender_extra = "") {
  std::string links =
      "Link 2:5020/2\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"secret\"\n"
      "  OutboundMode BSO\n  BSOFlavour Normal\n" +
      sender_extra + "}\n";
  for (int node = 3; node <= 6; ++node) {
    links += "Link 2:5020/" + std::to_string(node) +
             "\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"pw" + std::to_string(node) +
             "\"\n  OutboundMode Box\n}\n";
  }
  return links;
}

std::string AreaWithLinks(const std::string& tag, const std::string& path,
                          const std::vector<int>& nodes) {
  std::string area = "FileArea \"" + tag + "\"\n{\n" +
                     (path.empty() ? "" : "  Path \"" + path + "\"\n") + "  Group \"A\"\n";
  for (int node : nodes) area += "  Link 2:5020/" + std::to_string(node) + "\n";
  return area + "}\n";
}

std::string Box(int node) { return "boxes/024SS00" + std::to_string(node) + ".00/"; }

// The one TIC waiting in dir, its own Path line (checked for its form) replaced by kOwnPath.
std::string OnlyTic(const TossStation& s, const std::string& dir) {
  const std::vector<std::string> tics = s.Tics(dir);
  if (tics.size() != 1) {
    ADD_FAILURE() << dir << " holds " << tics.size() << " TICs";
    return "";
  }
  std::string text = s.st.Read(dir + tics[0]);
  static const std::regex own(
      "\r\nPath 2:5020/1 [0-9]+ [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
      "[0-9]{4} UTC\\+0300\r\n");
  std::smatch m;
  if (!std::regex_search(text, m, own)) {
    ADD_FAILURE() << "no own Path line in\n" << text;
    return text;
  }
  return text.replace(static_cast<size_t>(m.position(0)), static_cast<size_t>(m.length(0)),
                      std::string("\r\n") + kOwnPath + "\r\n");
}

// A TIC without Size, or with one that is not the file's, is forwarded with the file's size;
// a Size that disagrees is logged, and the toss goes on (the CRC is right).
TEST(ForwardedTicTest, SizeIsTheFilesWhateverTheTicSaid) {
  struct Case {
    const char* name;
    std::optional<std::string> size;  // the received Size line's value; "": none
    bool logged;
  } cases[] = {
      {"right", std::nullopt, false},
      {"no Size line", "", false},
      {"zero", "0", true},
      {"too small", "8", true},
      {"leading zeros", "0009", false},
      {"with a word", "9 bytes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TossStation s;
    s.Configure("UTC 3\n");
    TicSpec tic;
    if (c.size) tic.Size(*c.size);
    s.Put("A1.TIC", tic);
    s.Toss();
    EXPECT_EQ(s.st.Read("area/news/news.zip"), "news data");
    EXPECT_EQ(OnlyTic(s, Box(3)),
              Crlf({kCreatedBy, "From 2:5020/1", "Origin 2:5020/9", "To 2:5020/3", "Area NEWS",
                    "File news.zip", "Pw other", "Size 9", "Crc " + CrcText("news data"),
                    "AreaDesc no description for this area", "Desc a file", "Path 2:5020/9 1 x",
                    kOwnPath, "Seenby 2:5020/1", "Seenby 2:5020/2", "Seenby 2:5020/3"}));
    const std::string line =
        "file (news.zip) has 9 bytes, tic says size (" + c.size.value_or("") + ")\n";
    const std::string log = s.Log();
    const size_t at = log.find(line);
    EXPECT_EQ(at != std::string::npos, c.logged) << log;
    if (at != std::string::npos) {
      EXPECT_EQ(log[log.rfind('\n', at) + 1], '!') << log;
    }
  }
}

// The received LDesc lines and Date go on, in their places; a keyword this system does not
// know (Magic) does not.
TEST(ForwardedTicTest, LDescAndDateGoOnUnknownKeywordsDoNot) {
  TossStation s;
  s.Configure("UTC 3\n");
  s.Put("A1.TIC", TicSpec().Extra(Crlf({"LDesc long one", "Date Sun Mar 03 10:00:00 2024",
                                        "LDesc long two", "Magic NEWS"})));
  s.Toss();
  EXPECT_EQ(OnlyTic(s, Box(3)),
            Crlf({kCreatedBy, "From 2:5020/1", "Origin 2:5020/9", "To 2:5020/3", "Area NEWS",
                  "File news.zip", "Pw other", "Size 9", "Crc " + CrcText("news data"),
                  "Date Sun Mar 03 10:00:00 2024", "AreaDesc no description for this area",
                  "Desc a file", "LDesc long one", "LDesc long two", "Path 2:5020/9 1 x", kOwnPath,
                  "Seenby 2:5020/1", "Seenby 2:5020/2", "Seenby 2:5020/3"}));
}

// A repacked file goes with the new archive's name, size and CRC.
TEST(ForwardedTicTest, RepackedFileGoesWithItsOwnSizeAndCrc) {
  TossStation s;
  s.Configure("UTC 3\nREPACK \"TXT\"\n{\n  ARCHIVER \"ZIP\"\n}\n");
  s.Put("A1.TIC", TicSpec().File("NEWS.TXT").Data("plain news text, plain news text"));
  s.Toss();
  const std::string packed = s.st.Read(Box(3) + "NEWS.ZIP");
  ASSERT_FALSE(packed.empty()) << s.Log();
  EXPECT_EQ(s.st.Read("area/news/NEWS.ZIP"), packed);
  EXPECT_EQ(OnlyTic(s, Box(3)),
            Crlf({kCreatedBy, "From 2:5020/1", "Origin 2:5020/9", "To 2:5020/3", "Area NEWS",
                  "File NEWS.ZIP", "Pw other", "Size " + std::to_string(packed.size()),
                  "Crc " + CrcText(packed), "AreaDesc no description for this area", "Desc a file",
                  "Path 2:5020/9 1 x", kOwnPath, "Seenby 2:5020/1", "Seenby 2:5020/2",
                  "Seenby 2:5020/3"}));
}

// The Crc goes on as eight upper-case hex digits, whatever form the sender wrote; a sender
// whose CRC is not tested has its text passed on as written.
TEST(ForwardedTicTest, CrcGoesOnInItsFullForm) {
  const struct {
    const char* received;
    bool tested;
    const char* forwarded;
  } cases[] = {
      {"3ac72f6", true, "03AC72F6"},
      {"0x03ac72F6", true, "03AC72F6"},
      {"03AC72F6", true, "03AC72F6"},
      {"3ac72f6", false, "3ac72f6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    TossStation s;
    s.Configure("UTC 3\n", BoxLinks(c.tested ? "" : "  TestCRC32 No\n"));
    ASSERT_EQ(CrcText("news data"), "03AC72F6");
    s.Put("A1.TIC", TicSpec().Crc(c.received));
    s.Toss();
    const std::string tic = OnlyTic(s, Box(3));
    EXPECT_NE(tic.find(std::string("\r\nCrc ") + c.forwarded + "\r\n"), std::string::npos) << tic;
  }
}

// Every destination's TIC names the sender and all destinations of the run, each once, after
// the received entries; a link the received SeenBy names (in any spelling of its address) gets
// nothing.
TEST(ForwardedTicTest, SeenByNamesEveryDestinationOnceAndKeepsTheSeenAway) {
  TossStation s;
  s.Configure("UTC 3\n", BoxLinks(),
              AreaWithLinks("ECHO", s.st.Path("area/echo"), {3, 2, 5, 4, 6}));
  s.Put("A1.TIC", TicSpec().Area("ECHO").Extra(
                      Crlf({"SeenBy 2:5020/9", "Seenby 2:5020/1", "SEENBY 2:5020/5.0@fidonet"})));
  s.Toss();
  EXPECT_TRUE(s.Logged(" link (2:5020/5) is in seen-by, skipped")) << s.Log();
  EXPECT_FALSE(s.Logged(" sending file to link: 2:5020/5"));
  EXPECT_FALSE(s.st.Exists(Box(5)));
  EXPECT_FALSE(s.st.Exists("out/139c0002.flo"));
  const std::string seen_by =
      Crlf({"SeenBy 2:5020/9", "SeenBy 2:5020/1", "SeenBy 2:5020/5.0@fidonet", "Seenby 2:5020/2",
            "Seenby 2:5020/3", "Seenby 2:5020/4", "Seenby 2:5020/6"});
  for (int node : {3, 4, 6}) {
    SCOPED_TRACE(node);
    const std::string tic = OnlyTic(s, Box(node));
    EXPECT_NE(tic.find("\r\nTo 2:5020/" + std::to_string(node) + "\r\n"), std::string::npos) << tic;
    EXPECT_EQ(tic.substr(tic.find(kOwnPath) + sizeof kOwnPath + 1), seen_by);
  }
  EXPECT_EQ(s.st.Read("area/echo/news.zip"), "news data");
}

// A passthrough file that every link has seen has nowhere to go: it and its TIC are deleted
// instead of waiting in the inbound for every later run.
TEST(ForwardedTicTest, PassthroughFileThatEveryLinkHasSeenIsDropped) {
  TossStation s;
  s.Configure("PASSTHROUGHOUTBOUNDDIR \"" + s.st.Path("pass") + "\"\n", BoxLinks(),
              AreaWithLinks("PASS", "", {2, 3, 4}));
  s.Put("A1.TIC",
        TicSpec().Area("PASS").File("p.zip").Extra(Crlf({"SeenBy 2:5020/3", "SeenBy 2:5020/4"})));
  s.Toss();
  EXPECT_TRUE(s.Logged(" no link to pass file (p.zip) to")) << s.Log();
  EXPECT_FALSE(s.Logged(" sending file to link"));
  EXPECT_EQ(s.st.List("in"), std::vector<std::string>{});
  EXPECT_FALSE(s.st.Exists(Box(3)));
  EXPECT_FALSE(s.st.Exists(Box(4)));
  EXPECT_TRUE(s.st.List("pass").empty());
}

// A file of more than 4 GiB (sparse and never read: the sender's CRC is not tested, and the
// BSO link is sent the file where it is filed) goes with its whole size.
TEST(ForwardedTicTest, SizesBeyondFourGibibytes) {
  TossStation s;
  s.Configure("UTC 3\n",
              std::string(kLinks) +
                  "Link 2:5020/4\n{\n  Aka 2:5020/1\n  Group \"A\"\n  Password \"big\"\n"
                  "  TestCRC32 No\n}\n",
              AreaWithLinks("BIG", s.st.Path("area/big"), {2, 4}));
  s.Put("A1.TIC",
        TicSpec().Area("BIG").File("big.iso").Data("head").Size("4").From("2:5020/4").Pw("big"));
  const uint64_t size = (uint64_t{1} << 32) + 1;
  std::filesystem::resize_file(s.st.Path("in/big.iso"), size);
  s.Toss();
  EXPECT_TRUE(s.Logged("file (big.iso) has 4294967297 bytes, tic says size (4)\n")) << s.Log();
  EXPECT_EQ(std::filesystem::file_size(s.st.Path("area/big/big.iso")), size);
  const std::string tic = OnlyTic(s, "out/");
  EXPECT_NE(tic.find("\r\nSize 4294967297\r\n"), std::string::npos) << tic;
}

}  // namespace
}  // namespace quvix::testing
