#include "quvix/tic/tic_format.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Crlf;

HatchTic Sample() {
  HatchTic t;
  t.aka = "2:5020/1.0";
  t.from = "2:5020/7";
  t.to = "2:5020/2";
  t.area = "news";
  t.file = "report.zip";
  t.password = "secret";
  t.size = 4096;
  t.crc = 0x0a1b2c3d;
  t.area_description = "Weekly news";
  t.desc = "The weekly report";
  t.utc = 3;
  return t;
}

// From is our address toward the link, Origin the area's; SeenBy names both, every
// destination of the hatch and this one, each once.
TEST(FormatHatchTicTest, LinesInOrderWithCrLf) {
  EXPECT_EQ(
      FormatHatchTic(Sample(), {"2:5020/3", "2:5020/2.0", "2:5020/4"}, 986634303,
                     "Sat Apr 07 09:05:03 2001"),
      Crlf({"Created by Quvix Tic 1.04.1052.a (kernel-w32/tovo)", "From 2:5020/7",
            "Origin 2:5020/1.0", "To 2:5020/2", "Area news", "File report.zip", "Pw secret",
            "Size 4096", "Crc 0A1B2C3D", "AreaDesc Weekly news", "Desc The weekly report",
            "Path 2:5020/1.0 986634303 Sat Apr 07 09:05:03 2001 UTC+0300", "Seenby 2:5020/1.0",
            "Seenby 2:5020/7", "Seenby 2:5020/3", "Seenby 2:5020/2.0", "Seenby 2:5020/4"}));
  // A link known under the area's Aka, alone in the hatch: each address once.
  HatchTic same = Sample();
  same.from = same.aka;
  same.file = "nodelist-2024-163.zip";
  same.lfile = true;
  EXPECT_EQ(FormatHatchTic(same, {}, 1, "d"),
            Crlf({"Created by Quvix Tic 1.04.1052.a (kernel-w32/tovo)", "From 2:5020/1.0",
                  "Origin 2:5020/1.0", "To 2:5020/2", "Area news", "File nodelist-2024-163.zip",
                  "LFile nodelist-2024-163.zip", "Pw secret", "Size 4096", "Crc 0A1B2C3D",
                  "AreaDesc Weekly news", "Desc The weekly report", "Path 2:5020/1.0 1 d UTC+0300",
                  "Seenby 2:5020/1.0", "Seenby 2:5020/2"}));
}

// Sizes of 4 GiB and more are written whole, the CRC with its leading zeros, a negative UTC
// as the forwarded TIC writes it.
TEST(FormatHatchTicTest, LargeSizeSmallCrcNegativeUtc) {
  HatchTic t = Sample();
  t.size = 5000000000ull;
  t.crc = 0x1a;
  t.utc = -5;
  const std::string text = FormatHatchTic(t, {}, 1, "d");
  EXPECT_NE(text.find("\r\nSize 5000000000\r\nCrc 0000001A\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nPath 2:5020/1.0 1 d UTC+0-500\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("4294967295"), std::string::npos);
}

TEST(HatchDescriptionTest, OneLineWithinRoom) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"first\r\nArea OTHER", "first"},
      {"first\nPw x", "first"},
      {"cut\x1a"
       "after",
       "cut"},
      {"", ""},
      {std::string(300, 'd'), std::string(199, 'd')},
      {"\xe4\xf6\xfc bytes", "\xe4\xf6\xfc bytes"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(HatchDescription(in), want) << in;
}

}  // namespace
}  // namespace quvix
