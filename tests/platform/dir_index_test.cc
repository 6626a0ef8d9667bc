#include "quvix/platform/dir_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/station.h"

namespace quvix {
namespace {

using Answer = DirIndexes::Answer;
using testing::Station;

TEST(NameSet, ExactAndNoCaseAnswersFollowAddsAndRemoves) {
  NameSet set;
  EXPECT_FALSE(set.MayHoldNoCase("a.tic"));
  set.Add("File.ZIP");
  set.Add("File.ZIP");  // twice is once
  EXPECT_EQ(set.size(), 1u);
  EXPECT_TRUE(set.HasExact("File.ZIP"));
  EXPECT_FALSE(set.HasExact("file.zip"));
  EXPECT_TRUE(set.MayHoldNoCase("FILE.zip"));
  EXPECT_FALSE(set.MayHoldNoCase("other.zip"));
  set.Remove("file.zip");  // another spelling: not there
  EXPECT_TRUE(set.HasExact("File.ZIP"));
  set.Remove("File.ZIP");
  set.Remove("File.ZIP");
  EXPECT_EQ(set.size(), 0u);
  EXPECT_FALSE(set.MayHoldNoCase("file.zip"));

  // Many names, most removed again: the array grows and reuses removed slots.
  for (int i = 0; i < 5000; ++i) set.Add("n" + std::to_string(i));
  for (int i = 0; i < 5000; i += 2) set.Remove("n" + std::to_string(i));
  EXPECT_EQ(set.size(), 2500u);
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(set.HasExact("n" + std::to_string(i)), i % 2 == 1) << i;
    EXPECT_EQ(set.MayHoldNoCase("N" + std::to_string(i)), i % 2 == 1) << i;
  }
}

TEST(NameSet, KeptNamesGiveTheFirstVariantInListingOrder) {
  NameSet set;
  set.Add("b.TXT");
  set.KeepNames({"b.TXT", "B.txt", "c"});
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.FirstNoCase("b.txt"), "B.txt");
  set.Remove("B.txt");
  EXPECT_EQ(set.FirstNoCase("b.txt"), "b.TXT");
  set.Add("B.Txt");
  EXPECT_EQ(set.FirstNoCase("B.TXT"), "B.Txt");
  EXPECT_EQ(set.FirstNoCase("d"), "");
}

class DirIndexesTest : public ::testing::Test {
 protected:
  void Settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(DirIndexes::kNoticeDelayMillis * 3));
  }
  Answer Ask(const std::string& rel_dir, const std::string& name, std::string* variant = nullptr) {
    DirIndexes::Lookup l = index.Find(st.Path(rel_dir), name, true);
    if (variant) *variant = l.variant;
    return l.answer;
  }
  Station st;
  DirIndexes index;
};

TEST_F(DirIndexesTest, AnswersFromTheListingAndFollowsEveryChange) {
  st.Write("d/Keep.TXT", "");
  std::string v;
  EXPECT_EQ(index.Find(st.Path("d/"), "keep.txt", false).answer, Answer::kUnknown);
  EXPECT_EQ(Ask("d/", "keep.txt", &v), Answer::kVariant);
  EXPECT_EQ(v, "Keep.TXT");
  EXPECT_EQ(Ask("d/", "Keep.TXT"), Answer::kExact);
  EXPECT_EQ(Ask("d/", "missing"), Answer::kAbsent);

  // What the disk reports counts at once.
  index.Added(st.Path("d/"), "New.tic");
  EXPECT_EQ(Ask("d/", "NEW.TIC", &v), Answer::kVariant);
  EXPECT_EQ(v, "New.tic");
  index.Removed(st.Path("d/"), "Keep.TXT");
  EXPECT_EQ(Ask("d/", "keep.txt"), Answer::kAbsent);

  // Changes by other programs, and the notices of the changes reported above, arrive soon.
  st.Write("d/Peer.ZIP", "");
  ::rename(st.Path("d/Keep.TXT").c_str(), st.Path("d/Moved.TXT").c_str());
  Settle();
  EXPECT_EQ(Ask("d/", "peer.zip", &v), Answer::kVariant);
  EXPECT_EQ(v, "Peer.ZIP");
  EXPECT_EQ(Ask("d/", "moved.txt", &v), Answer::kVariant);
  std::remove(st.Path("d/Peer.ZIP").c_str());
  index.Refresh();  // as after a command of this program: no waiting
  EXPECT_EQ(Ask("d/", "peer.zip"), Answer::kAbsent);
}

TEST_F(DirIndexesTest, ADirectoryReplacedUnderItsPathIsReadAfresh) {
  st.Write("d/old", "");
  EXPECT_EQ(Ask("d/", "OLD"), Answer::kVariant);
  std::remove(st.Path("d/old").c_str());
  ::rmdir(st.Path("d").c_str());
  st.Write("d/NEW", "");
  Settle();
  EXPECT_EQ(Ask("d/", "old"), Answer::kAbsent);
  EXPECT_EQ(Ask("d/", "new"), Answer::kVariant);

  // A directory that is not there has no index.
  EXPECT_EQ(Ask("none/", "x"), Answer::kUnknown);
}

}  // namespace
}  // namespace quvix
