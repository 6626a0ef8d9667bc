/*
 * Checks the event file, in which a block headed by EVENT and a quoted name lists actions to run
 * when a file of that name arrives. Each test writes events.ctl into a scratch home directory,
 * runs it for one file name, and looks at the user lines on the console, the files in that
 * directory or the FatalError thrown. A block's actions take effect one by one, so those before a
 * fatal line are not undone.
 */
#include "quvix/toss/events.h"

#include <gtest/gtest.h>

#include "quvix/base/fatal.h"
#include "tests/foundation/test_env.h"

namespace quvix {
namespace {

using testing::TempDir;
using testing::TestLog;

// The events run in the station's home directory, as the toss calls them.
class EventsTest : public ::testing::Test {
 protected:
  EventsTest() : t_(PosixDisk()) {}

  void Run(const std::string& events, const std::string& file) {
    home_.Write("events.ctl", events);
    RunEvents(PosixDisk(), t_.log, home_.dir(), "events.ctl", file);
  }
  // Hands the error back for inspection. If none is thrown, the test is marked as failed and a
  // blank error lets the caller's checks go on.
  FatalError RunFatal(const std::string& events, const std::string& file) {
    try {
      Run(events, file);
    } catch (const FatalError& e) {
      return e;
    }
    ADD_FAILURE() << "no fatal error";
    return FatalError("", 0, false, "");
  }
  // The 'U' lines written, in order.
  std::vector<std::string> UserLines() const {
    std::vector<std::string> out;
    size_t pos = 0;
    const std::string& s = t_.console.out;
    while (pos < s.size()) {
      size_t end = s.find('\n', pos);
      std::string line = s.substr(pos, end - pos);
      // Keeps just the text after "QUVX ", whose five characters are skipped, so whatever stands
      // before it on the line doesn't matter.
      if (line.rfind("U ", 0) == 0) out.push_back(line.substr(line.find("QUVX ") + 5));
      // A last line without a line end gives npos; the substr above then took the rest, and moving
      // to the size ends the loop.
      pos = end == std::string::npos ? s.size() : end + 1;
    }
    return out;
  }

  TempDir home_;
  TestLog t_;
};

TEST_F(EventsTest, NamesCompareAsTextIgnoringCase) {
  const std::string events =
      "EVENT \"NODELIST.ZIP\"\n{\n  LOGWRITE \"nodelist arrived\"\n}\n"
      "EVENT \"NODELIST.Z??\"\n{\n  LOGWRITE \"mask fired\"\n}\n"
      "EVENT NODELIST.ZIP\n{\n  LOGWRITE \"unquoted fired\"\n}\n";
  Run(events, "nodelist.zip");
  EXPECT_EQ(UserLines(), std::vector<std::string>{"nodelist arrived"});
  Run(events, "NODELIST.Z01");
  EXPECT_EQ(UserLines(), std::vector<std::string>{"nodelist arrived"});
}

TEST_F(EventsTest, EveryMatchingBlockRunsInFileOrder) {
  Run("EVENT \"a.zip\"\n{\nLOGWRITE \"first\"\nLOGWRITE \"second\"\n}\n"
      "EVENT \"b.zip\"\n{\nLOGWRITE \"other\"\n}\n"
      "; again\nEVENT \"A.ZIP\"\n\n{\n// note\nLOGWRITE \"third %s %n\"\n}\n",
      "a.zip");
  // %s and %n must come out as written: the text is data, not a format.
  EXPECT_EQ(UserLines(), (std::vector<std::string>{"first", "second", "third %s %n"}));
}

TEST_F(EventsTest, OtherBlocksAreNotChecked) {
  const std::string events =
      "EVENT \"x.zip\"\n{\nEXECUET \"typo\"\n}\n"
      "garbage outside any block\n"
      "EVENT \"y.zip\"\n{\nLOGWRITE \"y\"\n}\n";
  Run(events, "y.zip");
  EXPECT_EQ(UserLines(), std::vector<std::string>{"y"});

  // EXECUET is on the third line, after EVENT and the brace. The same text ran without error for
  // y.zip, because a block's keywords are checked only when its name matches.
  FatalError e = RunFatal(events, "x.zip");
  EXPECT_EQ(e.name(), "events.ctl");
  EXPECT_TRUE(e.show_line());
  EXPECT_EQ(e.line(), 3);
  EXPECT_EQ(e.message(), "unknown keyword (EXECUET \"TYPO\")");
}

TEST_F(EventsTest, Actions) {
  home_.Write("NODELIST.ZIP", "nodes");
  home_.Write("old.flg", "");
  // Order matters: RENAMETO comes last because CREATEFLAG "event" needs the file under its old
  // name. Deleting a file that isn't there must not stop the actions after it.
  Run("EVENT \"nodelist.zip\"\n{\n"
      "EXECUTE \"echo ran > executed.txt\"\n"
      "CREATEFLAG \"nodes.flg\"\n"
      "CREATEFLAG \"event\"\n"
      "DELETE \"old.flg\"\n"
      "DELETE \"never-there.flg\"\n"
      "RENAMETO \"nodelist.new\"\n"
      "}\n",
      "NODELIST.ZIP");
  EXPECT_EQ(home_.Read("executed.txt"), "ran\n");
  EXPECT_TRUE(home_.Exists("nodes.flg"));
  EXPECT_FALSE(home_.Exists("old.flg"));
  // CREATEFLAG "EVENT" met the existing file and left it; RENAMETO then renamed it.
  EXPECT_FALSE(home_.Exists("NODELIST.ZIP"));
  EXPECT_EQ(home_.Read("nodelist.new"), "nodes");
}

TEST_F(EventsTest, EventWordMeansTheFileOfTheEventLine) {
  home_.Write("info.txt", "x");
  Run("EVENT \"INFO.TXT\"\n{\nDELETE \"EVENT\"\n}\n", "info.txt");
  EXPECT_FALSE(home_.Exists("info.txt"));
  // The two spellings differ here, and the flag gets the one from the EVENT line, flag.txt.
  Run("EVENT \"flag.txt\"\n{\nCREATEFLAG \"Event\"\n}\n", "FLAG.TXT");
  EXPECT_TRUE(home_.Exists("flag.txt"));
  EXPECT_EQ(home_.Read("flag.txt"), "");
}

// Lengths are tried one past their limit: 256 characters for LOGWRITE, which takes 255, and 30 for
// a name, which takes 29. Likewise 22 blank lines before the brace fail where 21 pass.
TEST_F(EventsTest, Errors) {
  struct Case {
    std::string events;
    std::string name;
    // An error about the block as a whole, such as a missing brace, shows no line number; one
    // about a single line does.
    bool show_line;
    int line;
    std::string message;
  } cases[] = {
      {"EVENT \"a\"\n" + std::string(22, '\n') + "{\n}\n", "events.ctl", false, 0,
       "structure (EVENT) initialized, but not described. ({) not found"},
      {"EVENT \"a\"\n{\nLOGWRITE \"x\"\n", "events.ctl", false, 0,
       "structure (EVENT) not closed. (}) not found"},
      {"EVENT \"a\"\n{\nEXECUTE cmd\n}\n", "events.ctl", true, 3, "unknown keyword (EXECUTE CMD)"},
      {"EVENT \"a\"\n{\nLOGWRITE \"" + std::string(256, 'l') + "\"\n}\n", "events.ctl", true, 3,
       "value of (LOGWRITE) too long, at most 255 characters"},
      {"EVENT \"" + std::string(30, 'n') + "\"\n", "events.ctl", true, 1,
       "value of (EVENT) too long, at most 29 characters"},
  };
  for (const auto& c : cases) {
    FatalError e = RunFatal(c.events, "a");
    EXPECT_EQ(e.name(), c.name);
    EXPECT_EQ(e.show_line(), c.show_line);
    if (c.show_line) {
      EXPECT_EQ(e.line(), c.line);
    }
    EXPECT_EQ(e.message(), c.message);
  }
  // 21 blank lines before the brace are allowed. (Actions before a fatal error took effect.)
  t_.console.out.clear();
  Run("EVENT \"a\"\n" + std::string(21, '\n') + "{\nLOGWRITE \"ok\"\n}\n", "a");
  EXPECT_EQ(UserLines(), std::vector<std::string>{"ok"});
}

TEST_F(EventsTest, MissingEventFileIsFatal) {
  try {
    RunEvents(PosixDisk(), t_.log, home_.dir(), "events.cfg", "a.zip");
    FAIL();
  } catch (const FatalError& e) {
    // The error's name is the word OPEN here, not the event file as in the other errors; the file
    // stands in the message, in capitals.
    EXPECT_EQ(e.name(), "OPEN");
    EXPECT_FALSE(e.show_line());
    EXPECT_EQ(e.message(), "configuration file (EVENTS.CFG) not found");
  }
}

}  // namespace
}  // namespace quvix
