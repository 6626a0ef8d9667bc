/*
 * Checks what becomes of a received TIC and its data file when they are refused: by a configured
 * policy, as a bad TIC, or as a duplicate of a file already in the area. The pair is really moved
 * or deleted in a scratch directory, and the tests judge by which files are left, what they hold
 * and what the log says. A disposal uses up the pair, so a test that goes on afterwards has to
 * write it anew.
 */
#include "quvix/toss/dupe.h"

#include <gtest/gtest.h>

#include "quvix/config/link_record.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using testing::TestContext;

// The refused files lie in the inbound (refused.dir), from which relative settings are taken.
class DispositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.ctx.disk.MakeDir(t.Path("bad")).ok());
    ASSERT_TRUE(t.ctx.disk.MakeDir(t.Path("moveto")).ok());
    t.Write("a.tic", "tic");
    t.Write("a.zip", "data");
  }
  bool Has(const std::string& rel) { return t.ctx.disk.FileClass(t.Path(rel)) != 0; }
  TestContext t;
  // Must stay below t: members are built in the order of declaration, and these initialisers call
  // t.Path.
  RefusedTic refused{t.Path("a.tic"), "a.tic", "a.zip", t.Path("")};
};

TEST_F(DispositionTest, EachPolicy) {
  struct Case {
    PolicyAction action;
    bool set_bad_dir;
    // Changes the wording too: the same move into bad/ is logged as "bad directory" for kOther and
    // as "BadDir" for kBadCrc.
    PolicyUse use;
    bool tic_left, file_left;
    const char* file_at;  // where the data file ends up, nullptr: nowhere else
    const char* log_text;
  };
  const Case cases[] = {
      {PolicyAction::kMoveTo, true, PolicyUse::kOther, false, false, "moveto/a.zip",
       " file (a.zip) moved to (moveto/) directory"},
      {PolicyAction::kMove, true, PolicyUse::kOther, false, false, "bad/a.zip",
       " file (a.zip) moved to bad directory"},
      {PolicyAction::kMove, true, PolicyUse::kBadCrc, false, false, "bad/a.zip",
       " file (a.zip) moved to BadDir"},
      {PolicyAction::kMove, false, PolicyUse::kOther, true, true, nullptr,
       " (BADDIR) not defined, file (a.zip) left in inbound"},
      {PolicyAction::kDelete, true, PolicyUse::kOther, false, false, nullptr,
       " file (a.zip) unlinked"},
      {PolicyAction::kNone, true, PolicyUse::kBadCrc, true, true, nullptr, " bad crc skipped"},
  };
  for (const Case& c : cases) {
    // The case before may have used up the pair, and a copy it left in bad/ or moveto/ would pass
    // for this case's result.
    t.Write("a.tic", "tic");
    t.Write("a.zip", "data");
    (void)t.ctx.disk.Remove(t.Path("bad/a.zip"));
    (void)t.ctx.disk.Remove(t.Path("moveto/a.zip"));
    t.config.main.BADDIR = c.set_bad_dir ? OptionalSetting("bad/") : std::nullopt;
    Policy p{c.action,
             c.action == PolicyAction::kMoveTo ? OptionalSetting("moveto/") : std::nullopt};
    ApplyPolicy(t.ctx, p, c.use, refused);
    SCOPED_TRACE(c.log_text);
    EXPECT_EQ(Has("a.tic"), c.tic_left);
    EXPECT_EQ(Has("a.zip"), c.file_left);
    if (c.file_at) {
      EXPECT_EQ(t.Read(c.file_at), "data");
    }
    // Nothing here empties the log between cases, so each case needs a text that no other one
    // expects.
    EXPECT_NE(t.LogText().find(c.log_text), std::string::npos);
  }
  // A directory that isn't set must not end up in a path as the word NULL.
  EXPECT_FALSE(Has("NULLa.zip"));
}

// The TIC may go only once its data file has been moved; here the target directory doesn't exist,
// so both must stay.
TEST_F(DispositionTest, FailedMoveKeepsTicAndFile) {
  t.config.main.BADDIR = "no/such/dir/";
  ApplyPolicy(t.ctx, Policy{PolicyAction::kMove, std::nullopt}, PolicyUse::kOther, refused);
  EXPECT_TRUE(Has("a.tic"));
  EXPECT_TRUE(Has("a.zip"));
  EXPECT_EQ(t.LogText().find(" tic (a.tic) unlinked"), std::string::npos);
}

TEST_F(DispositionTest, BadTicGoesToBadDirOrIsDeleted) {
  t.config.main.BADDIR = "bad/";
  DisposeBadTic(t.ctx, refused);
  EXPECT_FALSE(Has("a.tic"));
  EXPECT_EQ(t.Read("bad/a.zip"), "data");

  t.Write("a.tic", "tic");
  t.Write("a.zip", "data");
  // Unlike kMove in ApplyPolicy, which leaves the pair in the inbound when BADDIR is unset, a bad
  // TIC is then deleted together with its file.
  t.config.main.BADDIR.reset();
  DisposeBadTic(t.ctx, refused);
  EXPECT_FALSE(Has("a.tic"));
  EXPECT_FALSE(Has("a.zip"));

  // Without a usable File only the TIC is acted on.
  t.Write("a.tic", "tic");
  t.Write("a.zip", "data");
  DisposeBadTic(t.ctx, refused, false);
  EXPECT_FALSE(Has("a.tic"));
  EXPECT_TRUE(Has("a.zip"));
}

TEST_F(DispositionTest, DupeCheck) {
  ASSERT_TRUE(t.ctx.disk.MakeDir(t.Path("area")).ok());
  ASSERT_TRUE(t.ctx.disk.MakeDir(t.Path("dupes")).ok());
  t.config.main.DUPEDIR = "dupes/";
  LinkRecord link;
  // Returns true when the pair was disposed of as a duplicate. The CRC object is new on each call,
  // so nothing computed for an earlier a.zip is carried over.
  auto check = [&](DupeOptionType option) {
    t.config.main.DUPEOPTION = option;
    ReceivedCrc crc(t.ctx.disk, t.ctx.file_reader, t.Path("a.zip"));
    return DupeCheck(t.ctx, link, t.Path("area/"), refused, crc);
  };
  EXPECT_FALSE(check(DupeOptionType::kKill));  // nothing in the area
  t.Write("area/a.zip", "other");
  EXPECT_FALSE(check(DupeOptionType::kKill));  // same name, other content
  t.Write("area/a.zip", "data");
  link.OverWriteFiles = true;
  EXPECT_FALSE(check(DupeOptionType::kKill));
  link.OverWriteFiles = false;
  // kForce logs the duplicate but lets it through: the result is false and a.zip stays.
  EXPECT_FALSE(check(DupeOptionType::kForce));
  EXPECT_NE(t.LogText().find(" dupe catched"), std::string::npos);
  EXPECT_TRUE(Has("a.zip"));

  EXPECT_TRUE(check(DupeOptionType::kMove));
  EXPECT_EQ(t.Read("dupes/a.zip"), "data");
  // The TIC goes to DUPEDIR along with its file.
  EXPECT_EQ(t.Read("dupes/a.tic"), "tic");
  EXPECT_FALSE(Has("a.zip"));

  t.Write("a.tic", "tic");
  t.Write("a.zip", "data");
  EXPECT_TRUE(check(DupeOptionType::kKill));
  EXPECT_FALSE(Has("a.zip"));
  EXPECT_FALSE(Has("a.tic"));
}

}  // namespace
}  // namespace quvix
