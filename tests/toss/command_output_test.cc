/*
 * Passes made-up commands and outputs to LogCommandOutput, each with a fresh context, and compares
 * the logged marks and texts exactly; no command is run.
 */
#include "quvix/toss/command_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/test_context.h"

namespace quvix {
namespace {

// The lines logged for output, each as its mark and its text (the time and program tag left
// out).
std::string Logged(const std::string& command, const std::string& output) {
  testing::TestContext t;
  LogCommandOutput(t.ctx.log, command, output);
  t.log.Close();
  std::istringstream in(t.LogText());
  std::string line, out;
  while (std::getline(in, line)) {
    // " QUVX " is six characters long, so tag + 6 is where the text starts. Lines without it are
    // skipped, so a changed tag would leave the cases that want "" passing.
    const size_t tag = line.find(" QUVX ");
    if (tag != std::string::npos) out += line.substr(0, 1) + line.substr(tag + 6) + "\n";
  }
  return out;
}

TEST(CommandOutputTest, EachLineIsLoggedShortAndPlain) {
  // The name is the first word without its directory: "/usr/bin/unzip -o 'x.zip'" gives "unzip".
  // Blank lines vanish, a tab becomes a space, ESC becomes "?", and 500 characters are cut to 200.
  const struct {
    const char* command;
    std::string output;
    std::string want;
  } cases[] = {
      {"unzip -o x.zip", "", ""},
      {"unzip -o x.zip", "\n \r\n", ""},
      {"/usr/bin/unzip -o 'x.zip'", "caution: not matched\r\n",
       "! (unzip) says: caution: not matched\n"},
      {"  zip -q a b", "one\n\ntwo", "! (zip) says: one\n! (zip) says: two\n"},
      {"sh", "a\tb\x1b[1m", "! (sh) says: a b?[1m\n"},
      {"cmd", std::string(500, 'x') + "\n", "! (cmd) says: " + std::string(200, 'x') + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Logged(c.command, c.output), c.want) << c.command;
}

TEST(CommandOutputTest, ALongOutputIsCutToItsFirstLines) {
  std::string output, want;
  // Of 25 lines, 20 are logged and the other 5 only counted in a closing line.
  for (int i = 1; i <= 25; ++i) {
    output += "line " + std::to_string(i) + "\n";
    if (i <= 20) want += "! (arc) says: line " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(Logged("arc", output), want + "! (arc) said 5 lines more\n");
}

}  // namespace
}  // namespace quvix
