/*
 * Checks how FTN addresses become outbound names: base-32 and long file box names, and hexadecimal
 * BSO paths with their flow and busy files. Most tests walk a table of inputs and exact expected
 * strings, since a name that differs in one character is a different box or flow file. The
 * string-only BSO checks use a made-up /out/ root; the last test works in the station's directory,
 * because there the directories are really created.
 */
#include "quvix/outbound/names.h"

#include <gtest/gtest.h>

#include "quvix/base/fatal.h"
#include "quvix/outbound/node_dirs.h"
#include "quvix/outbound/outbound.h"
#include "tests/support/outbound_fixture.h"

namespace quvix {
namespace {

using testing::RunFixture;

class OutboundNamesTest : public RunFixture {};

TEST_F(OutboundNamesTest, DuotricenaryKeepsLowBitsOfSigned16) {
  // Five bits make one digit, 0-9 then A-V. 1000 is 31*32+8, so V8, padded to 0V8. -25536 has the
  // bits of 40000; without the top bit 7232 is left, which is 7*1024+2*32, so 720.
  struct Case {
    int16_t value;
    int width;
    const char* digits;
  } cases[] = {
      {0, 2, "00"},       {1, 2, "01"},      {31, 1, "V"},
      {32, 1, "0"},                                               // digits beyond width dropped
      {1000, 3, "0V8"},   {32767, 3, "VVV"}, {-32768, 3, "000"},  // 32768: low 15 bits
      {-25536, 3, "720"},                                         // 40000 as int16
      {-1, 4, "VVVV"},    {1023, 2, "VV"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Duotricenary(c.value, c.width), c.digits) << c.value << "/" << c.width;
  }
}

TEST_F(OutboundNamesTest, ShortAndLongBoxNames) {
  // A short name is zone (2 digits), net (3), node (3), a dot and point (2). Net 5020 is
  // 4*1024+28*32+28, hence 4SS in 024SS001.07. Hold boxes get H after a short name and .H after a
  // long one.
  struct Case {
    const char* address;
    bool direct, long_box;
    const char* name;
  } cases[] = {
      {"1:1000/1", true, false, "010V8001.00"},
      {"1:1000/1", false, false, "010V8001.00H"},
      {"2:5020/1.7", true, false, "024SS001.07"},
      {"1023:1/1.1023", true, false, "VV001001.VV"},
      {"1:40000/1", true, false, "01720001.00"},
      {"1:1000/1", true, true, "1.1000.1.0"},
      {"1:1000/1", false, true, "1.1000.1.0.H"},
      {"1:40000/1.2", true, true, "1.40000.1.2"},  // unsigned, never negative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeFileBox(log_, c.address, c.direct, c.long_box), c.name) << c.address;
  }
  EXPECT_NE(LogText().find("K  (MakeFileBox)\nK  (StrToAddr)\nK  (GetFileBoxName)\n"
                           "K  (Duotricenary)\n"),
            std::string::npos);
  // The hold name is built on the direct one. The closing MakeFileBox belongs to the next case and
  // pins the conversions to exactly four, one for each address part.
  EXPECT_NE(LogText().find("K  (MakeFileBox)\nK  (StrToAddr)\nK  (GetHoldFileBoxName)\n"
                           "K  (GetFileBoxName)\nK  (Duotricenary)\nK  (Duotricenary)\n"
                           "K  (Duotricenary)\nK  (Duotricenary)\nK  (MakeFileBox)\n"),
            std::string::npos);
}

TEST_F(OutboundNamesTest, ShortBoxRefusesZoneAndPointOutOfRange) {
  // 1023 is VV, the largest two-digit value; 1024 would lose its leading digit and come out as 00.
  struct Case {
    const char* address;
    const char* message;
  } cases[] = {
      {"0:1000/1", "invalid zone (0) (must be in range 1-1023)"},
      {"1024:1000/1", "invalid zone (1024) (must be in range 1-1023)"},
      {"1:1000/1.1024", "invalid point (1024) (must be in range 0-1023)"},
      {"1:1000", "invalid address (1:1000)"},
  };
  for (const Case& c : cases) {
    try {
      MakeFileBox(log_, c.address, true, false);
      // Without this a call that throws nothing would pass unnoticed.
      ADD_FAILURE() << c.address << " accepted";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.name(), "FILEBOX");
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // Long boxes have no range checks.
  EXPECT_EQ(MakeFileBox(log_, "1024:1000/1.1024", true, true), "1024.1000.1.1024");
}

TEST_F(OutboundNamesTest, BsoPathsAreLowerCaseWithZoneAndPointDirectories) {
  // The second argument, 2, is the zone that gets no suffix; others add theirs in hex, at least
  // three digits wide. Net 1000 is 03e8 and node 1 is 0001.
  struct Case {
    const char* address;
    const char* path;
  } cases[] = {
      {"2:1000/1", "/out/03e80001"},
      {"2:1000/1.7", "/out/03e80001.pnt/00000007"},
      {"3:10/20", "/out.003/000a0014"},
      {"4095:1/1", "/out.fff/00010001"},
      {"4096:1/1", "/out.1000/00010001"},
      {"2:70000/1", "/out/111700001"},  // a longer number is written whole
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BsoBasePath("/out/", 2, ParseAddress(c.address)), c.path) << c.address;
  }
  EXPECT_EQ(FlowFileName("/out/03e80001", BsoFlavour::kNormal), "/out/03e80001.flo");
  EXPECT_EQ(FlowFileName("b", BsoFlavour::kDirect), "b.dlo");
  EXPECT_EQ(FlowFileName("b", BsoFlavour::kHold), "b.hlo");
  EXPECT_EQ(FlowFileName("b", BsoFlavour::kCrash), "b.clo");
  EXPECT_EQ(FlowFileName("b", BsoFlavour::kImmediate), "b.ilo");
  EXPECT_EQ(BusyFileName("/out/03e80001"), "/out/03e80001.bsy");
}

TEST_F(OutboundNamesTest, BsoBaseNameCreatesTheDirectoriesOnItsWay) {
  const std::string out = station_.Path("out/");
  EXPECT_EQ(BsoBaseName(ctx_.disk, log_, out, 2, ParseAddress("3:10/20.5")),
            station_.Path("out.003/000a0014.pnt/00000005"));
  EXPECT_EQ(ctx_.disk.FileClass(station_.Path("out.003/000a0014.pnt")), 7);
  EXPECT_EQ(BsoBaseName(ctx_.disk, log_, out, 2, ParseAddress("2:10/20")),
            station_.Path("out/000a0014"));
  EXPECT_EQ(ctx_.disk.FileClass(station_.Path("out")), 7);
}

}  // namespace
}  // namespace quvix
