#include "quvix/base/log.h"

#include <gtest/gtest.h>

#include "quvix/base/fatal.h"
#include "tests/support/fakes.h"
#include "tests/support/station.h"
#include "tests/support/working_dir.h"

namespace quvix {
namespace {

class FixedClock : public Clock {
 public:
  int64_t Now() override { return 0; }
  int64_t NowMillis() override { return 0; }
  int64_t MonotonicMillis() override { return 0; }
  std::tm Local(int64_t) override {
    std::tm t{};
    t.tm_year = 101;
    t.tm_mday = 7;
    t.tm_mon = 3;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    return t;
  }
  std::tm Utc(int64_t t) override { return Local(t); }
};

class LogTest : public ::testing::Test {
 protected:
  FixedClock clock;
  testing::CapturingConsole console;
  Platform platform{PosixDisk(), clock, console};
  testing::Station st;
  Log log{platform};
  std::string path = st.Path("quvix.log");
};

TEST_F(LogTest, WritesTheLineFormatAndSeparatesRuns) {
  log.Configure("*!", false);
  (void)log.Open(path);
  log.Line('*', "- Quvix %s -\n", "1.04.1052.a");
  log.Line('K', "tovo online.");  // filtered out by the default marks
  // Close ends the run with an empty line, and the next Open appends, so both runs stay in the
  // file.
  log.Close();
  (void)log.Open(path);
  log.Line('!', "second");
  log.Close();
  EXPECT_EQ(st.Read("quvix.log"),
            "* 7 Apr 09:05:03 QUVX - Quvix 1.04.1052.a -\n\n! 7 Apr 09:05:03 QUVX second\n\n");
  EXPECT_EQ(console.out, "");
}

TEST_F(LogTest, MarkFilter) {
  // Marks are case-sensitive, but the word "all" works in either case; an empty set passes
  // nothing.
  struct Case {
    const char* chars;
    char mark;
    bool passes;
  } cases[] = {{"*!", 'K', false}, {"*!", '!', true}, {"all", 'k', true}, {"ALL", 'K', true},
               {"K", 'k', false},  {"", '*', false},  {"*", '*', true}};
  for (const Case& c : cases) {
    log.Configure(c.chars, false);
    EXPECT_EQ(log.Passes(c.mark), c.passes) << c.chars << " " << c.mark;
  }
}

TEST_F(LogTest, EchoesOnlyWrittenLinesAndCutsLongMessages) {
  log.Configure("", true);
  log.Line('*', "nothing at all");
  EXPECT_EQ(console.out, "");
  log.Configure("*", true);
  (void)log.Open(std::nullopt);  // no file, but still echoed
  log.Line('*', "%s", std::string(400, 'x').c_str());
  EXPECT_EQ(console.out, "* 7 Apr 09:05:03 QUVX " + std::string(299, 'x') + "\n");
}

TEST_F(LogTest, FatalGoesToStandardErrorTheOpenLogAndTheDatedErrorLog) {
  log.Configure("*!", false);
  ASSERT_TRUE(log.Open(path).ok());
  try {
    Fatal("QUVIX.CTL", 12, true, "unknown keyword (%s)\n", "FOO 1");
    FAIL() << "Fatal returned";
  } catch (const FatalError& e) {
    ReportFatal(e, platform, log, st.dir());
  }
  log.Close();
  Log closed{platform};  // no log open, no station directory known
  try {
    Fatal("MKDIR", 0, false, "couldn't create directory");
  } catch (const FatalError& e) {
    ReportFatal(e, platform, closed, "");
  }
  EXPECT_EQ(console.out, "");
  EXPECT_EQ(console.err,
            "[(QUVIX.CTL)->(tovo)->(error)]\nline: 12\n --- unknown keyword (FOO 1)\n"
            "[(MKDIR)->(tovo)->(error)]\n --- couldn't create directory\n");
  EXPECT_EQ(st.Read("quvix.log"),
            "! 7 Apr 09:05:03 QUVX fatal error (QUVIX.CTL), line 12: unknown keyword (FOO 1)\n\n");
  EXPECT_EQ(st.Read("error.log"), "2001-04-07 09:05:03 ERROR: unknown keyword (FOO 1)\n");
}

}  // namespace
}  // namespace quvix
