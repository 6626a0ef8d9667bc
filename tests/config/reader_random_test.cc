// Random input for the configuration reader and the address parsers: whatever the bytes,
// reading ends (normally or with a fatal error), never crashes, and what it returns keeps
// the reader's promises.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "quvix/base/fatal.h"
#include "quvix/config/reader.h"
#include "quvix/foundation/address.h"
#include "tests/foundation/test_env.h"
#include "tests/support/working_dir.h"

namespace quvix {
namespace {

using testing::TempDir;
using testing::TestLog;

// Builds a text from up to 120 random parts. About four in ten are pieces of the configuration
// language, five in ten are single bytes of any value, NUL included, and one in ten is a run of z.
// Pure noise would rarely get past the first keyword, so the pieces are what leads into blocks and
// includes.
std::string RandomText(std::mt19937& rng) {
  static const char* pieces[] = {"KEY ",        "BLOCK \"x\"", "{",  "}",    "ITEM ",
                                 "#INCLUDE \"", "\"",          ";",  "//",   " ",
                                 "\t",          "\r",          "\n", "\r\n", "@"};
  std::string s;
  int n = std::uniform_int_distribution<int>(0, 120)(rng);
  for (int i = 0; i < n; ++i) {
    int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    if (kind < 4) {
      s += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
    } else if (kind < 9) {
      s.push_back(static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng)));
    } else {
      // Runs of up to 700 characters go well beyond the longest line the reader returns, so the
      // splitting of long lines is exercised too.
      s.append(std::uniform_int_distribution<size_t>(0, 700)(rng), 'z');
    }
  }
  return s;
}

// Reads like a real file reader; checks every line it is given.
void Consume(ConfigReader& reader) {
  std::string line, value, body;
  // Line number of the previous line from the outermost file.
  int last = 0;
  while (reader.Next(&line)) {
    // The ASSERT macros leave only the function they stand in, which must return void; that is why
    // this helper hands back no result.
    ASSERT_LE(line.size(), kConfigLineChars);
    if (!line.empty()) {
      ASSERT_NE(line.front(), ' ');
      ASSERT_NE(line.front(), '\t');
    }
    // An included file counts its own lines from the start, so the rising order is checked in the
    // outermost file only.
    if (reader.depth() == 1) {
      ASSERT_GT(reader.line_number(), last);
      last = reader.line_number();
    }
    // The order matters: an empty line counts as a comment, so front() is reached only with a
    // character to read. TryInclude comes before the keywords because a true result means the line
    // is used up and the next one comes from the included file.
    if (IsCommentLine(line) || reader.TryInclude(line) || line.front() == '}') continue;
    if (GetQuotedValue(line, "BLOCK", &value)) {
      reader.OpenBlock("BLOCK");
      while (reader.NextBlockLine("BLOCK", &body)) {
        ASSERT_FALSE(IsCommentLine(body));
        // UnknownKeyword ends the reading by throwing FatalError, which the calling test counts.
        if (!GetWordValue(body, "ITEM", &value)) reader.UnknownKeyword(body);
      }
    } else if (!GetWordValue(line, "KEY", &value)) {
      reader.UnknownKeyword(line);
    }
  }
}

TEST(RandomInputTest, ReaderSurvivesRandomFiles) {
  TempDir tmp;
  TestLog t(PosixDisk());
  t.log.Configure("", false);
  testing::ScopedWorkingDir in_tmp(tmp.dir());
  ASSERT_TRUE(in_tmp.ok());
  std::mt19937 rng(20261222);
  int fatals = 0, clean = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int round = 0; round < 3000 && std::chrono::steady_clock::now() < deadline; ++round) {
    tmp.Write("r.ctl", RandomText(rng));
    tmp.Write("inc", RandomText(rng));  // an #INCLUDE "inc" may meet this one
    try {
      ConfigReader reader(PosixDisk(), t.log, "r.ctl");
      Consume(reader);
      ++clean;
    } catch (const FatalError& e) {
      ++fatals;
      ASSERT_FALSE(e.name().empty());
      ASSERT_LE(e.message().size(), kMessageRoom);
    }
  }
  EXPECT_GT(fatals, 0);
  EXPECT_GT(clean, 0);
}

TEST(RandomInputTest, AMillionLinesReadInOnePass) {
  TempDir tmp;
  TestLog t(PosixDisk());
  std::string text;
  // Every third line, starting with the first, is a setting. For i from 0 to 999999 that gives
  // 333334 settings, as both ends are multiples of 3.
  for (int i = 0; i < 1000000; ++i) text += (i % 3 == 0) ? "KEY 1\n" : ";\n";
  tmp.Write("big.ctl", text);
  // Here the name for messages and the path to open are given separately, so the working directory
  // plays no part.
  ConfigReader reader(PosixDisk(), t.log, "big", tmp.Path("big.ctl"));
  std::string line;
  int settings = 0;
  while (reader.NextSetting(&line)) ++settings;
  EXPECT_EQ(settings, 333334);
  // Skipped comment lines are counted as well.
  EXPECT_EQ(reader.line_number(), 1000000);
}

TEST(RandomInputTest, AddressParsersAgreeOnRandomText) {
  TestLog t(PosixDisk());
  t.log.Configure("", false);
  std::mt19937 rng(4711);
  // Mostly digits and address separators, so that many texts are valid or nearly so; the other
  // characters make near misses.
  const char alphabet[] = "0123456789:/.:/. -+@x\t";
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    int n = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int k = 0; k < n; ++k) {
      // The array ends with a NUL, so the last usable index is its size minus 2.
      s.push_back(alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 2)(rng)]);
    }
    int16_t z, ne, no, p;
    // The strict parser accepts exactly the valid syntax.
    ASSERT_EQ(StrToAddr(t.log, s, &z, &ne, &no, &p), IsValidAddress(s)) << s;
    (void)ParseAddress(s);
  }
  // Every address written in text form reads back the same, by every parser.
  for (int i = 0; i < 20000; ++i) {
    // Zone, net and node go beyond the range of int16_t on purpose, to show where the two parsers
    // differ.
    FidoAddress a{std::uniform_int_distribution<int32_t>(0, 40000)(rng),
                  std::uniform_int_distribution<int32_t>(0, 70000)(rng),
                  std::uniform_int_distribution<int32_t>(0, 70000)(rng),
                  std::uniform_int_distribution<int32_t>(0, 3)(rng)};
    std::string text = AddressToText(a);
    ASSERT_TRUE(IsValidAddress(text)) << text;
    ASSERT_EQ(ParseAddress(text), a) << text;
    int16_t z, ne, no, p;
    ASSERT_TRUE(StrToAddr(t.log, text, &z, &ne, &no, &p));
    // StrToAddr keeps the low 16 bits, whereas ParseAddress above must return the full number. A
    // net of 70000 comes back as 4464 and a zone of 40000 as -25536.
    ASSERT_EQ(z, static_cast<int16_t>(a.zone & 0xFFFF));
    ASSERT_EQ(ne, static_cast<int16_t>(a.net & 0xFFFF));
    ASSERT_EQ(no, static_cast<int16_t>(a.node & 0xFFFF));
    ASSERT_EQ(p, static_cast<int16_t>(a.point));
  }
}

}  // namespace
}  // namespace quvix
