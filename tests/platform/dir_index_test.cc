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

TEST(NameSet, ExactAnswersAndKeptMixedNamesFollowAddsAndRemoves) {
  NameSet set;
  EXPECT_FALSE(set.HasExact("a.tic"));
  set.Add("File.ZIP");
  set.Add("File.ZIP");  // twice is once
  set.Add("FILE.ZIP");
  set.Add("file.zip");
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.HasExact("File.ZIP"));
  EXPECT_TRUE(set.HasExact("file.zip"));
  EXPECT_FALSE(set.HasExact("file.ZIP"));
  // Only the mixed-case spellings are kept in full, in listing order.
  set.Add("file.Zip");
  EXPECT_EQ(set.MixedNoCase("FILE.zip"), (std::vector<std::string>{"File.ZIP", "file.Zip"}));
  set.Remove("fILE.ZIP");  // another spelling: not there
  set.Remove("File.ZIP");
  set.Remove("File.ZIP");
  EXPECT_EQ(set.MixedNoCase("file.zip"), (std::vector<std::string>{"file.Zip"}));
  EXPECT_FALSE(set.HasExact("File.ZIP"));
  EXPECT_EQ(set.size(), 3u);

  // Without the hashes the mixed-case names stay and keep following the changes.
  set.DropHashes();
  EXPECT_EQ(set.size(), 0u);
  set.Add("Other.Txt");
  set.Add("OTHER.TXT");
  EXPECT_EQ(set.mixed(), 2u);
  EXPECT_EQ(set.MixedNoCase("other.txt"), (std::vector<std::string>{"Other.Txt"}));

  // Many names, most removed again: the array grows and reuses removed slots.
  NameSet many;
  for (int i = 0; i < 5000; ++i) many.Add("n" + std::to_string(i));
  for (int i = 0; i < 5000; i += 2) many.Remove("n" + std::to_string(i));
  EXPECT_EQ(many.size(), 2500u);
  EXPECT_EQ(many.mixed(), 0u);
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(many.HasExact("n" + std::to_string(i)), i % 2 == 1) << i;
    EXPECT_FALSE(many.HasExact("N" + std::to_string(i))) << i;
  }
}

TEST(CaseForms, MixedIsNeitherSingleCaseForm) {
  EXPECT_EQ(LowerCase("File_1.ZIP"), "file_1.zip");
  EXPECT_EQ(UpperCase("File_1.ZIP"), "FILE_1.ZIP");
  EXPECT_TRUE(IsMixedCase("File.zip"));
  EXPECT_FALSE(IsMixedCase("file.zip"));
  EXPECT_FALSE(IsMixedCase("FILE.ZIP"));
  EXPECT_FALSE(IsMixedCase("1234.567"));
}

class DirIndexesTest : public ::testing::Test {
 protected:
  void Settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(DirIndexes::kNoticeDelayMillis * 3));
  }
  Answer Ask(DirIndexes& in, const std::string& rel_dir, const std::string& name,
             std::string* variant = nullptr, bool exact = true) {
    DirIndexes::Lookup l = in.Find(st.Path(rel_dir), name, exact);
    if (variant) *variant = l.variant;
    return l.answer;
  }
  Answer Ask(const std::string& rel_dir, const std::string& name, std::string* variant = nullptr) {
    return Ask(index, rel_dir, name, variant);
  }
  Station st;
  DirIndexes index;
};

TEST_F(DirIndexesTest, AnswersFromTheListingAndFollowsEveryChange) {
  st.Write("d/Keep.TXT", "");
  st.Write("d/b.txt", "");
  st.Write("d/B.TXT", "");
  std::string v;
  EXPECT_EQ(Ask("d/", "keep.txt", &v), Answer::kVariant);
  EXPECT_EQ(v, "Keep.TXT");
  EXPECT_EQ(Ask("d/", "Keep.TXT"), Answer::kExact);
  EXPECT_EQ(Ask("d/", "missing"), Answer::kAbsent);
  EXPECT_EQ(Ask("d/", "b.Txt", &v), Answer::kVariant);  // the first in listing order
  EXPECT_EQ(v, "B.TXT");

  // What the disk reports counts at once.
  index.Added(st.Path("d/"), "New.tic");
  EXPECT_EQ(Ask("d/", "NEW.TIC", &v), Answer::kVariant);
  EXPECT_EQ(v, "New.tic");
  index.Removed(st.Path("d/"), "Keep.TXT");
  EXPECT_EQ(Ask("d/", "keep.txt"), Answer::kAbsent);

  // Changes by other programs, and the notices of the changes reported above, arrive soon.
  st.Write("d/Peer.ZIP", "");
  ::rename(st.Path("d/Keep.TXT").c_str(), st.Path("d/Moved.TXT").c_str());
  ::unlink(st.Path("d/B.TXT").c_str());
  Settle();
  EXPECT_EQ(Ask("d/", "peer.zip", &v), Answer::kVariant);
  EXPECT_EQ(v, "Peer.ZIP");
  EXPECT_EQ(Ask("d/", "moved.txt", &v), Answer::kVariant);
  EXPECT_EQ(Ask("d/", "B.TXT", &v), Answer::kVariant);
  EXPECT_EQ(v, "b.txt");
  std::remove(st.Path("d/Peer.ZIP").c_str());
  index.Refresh();  // as after a command of this program: no waiting
  EXPECT_EQ(Ask("d/", "peer.zip"), Answer::kAbsent);

  // A name another program creates in another case just before a lookup is found once the
  // index has not been read for a moment: the lookup reads the notices first.
  Settle();
  st.Write("d/LATE.ZIP", "");
  EXPECT_EQ(Ask("d/", "late.zip", &v), Answer::kVariant);
  EXPECT_EQ(v, "LATE.ZIP");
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

// Past the most indexes held, the one used longest ago makes room: a directory in steady use
// keeps its index while many others are read once each, and a directory whose index went is
// read afresh when it is asked again.
TEST_F(DirIndexesTest, TheIndexUsedLongestAgoMakesRoom) {
  for (int i = 0; i < 50; ++i) st.Write("busy/f" + std::to_string(i), "");
  EXPECT_EQ(Ask("busy/", "F1"), Answer::kVariant);
  for (size_t i = 0; i < DirIndexes::kMaxIndexes + 10; ++i) {
    const std::string dir = "e" + std::to_string(i) + "/";
    ::mkdir(st.Path(dir).c_str(), 0755);
    ASSERT_EQ(Ask(dir, "x"), Answer::kAbsent) << dir;
    ASSERT_EQ(index.hashed_total(), 50u) << "after " << dir;  // busy's index is still held
    if (i % 100 == 0) {
      EXPECT_EQ(Ask("busy/", "F2"), Answer::kVariant);
    }
  }
  st.Write("e0/X", "");
  std::string v;
  EXPECT_EQ(Ask("e0/", "x", &v), Answer::kVariant);
  EXPECT_EQ(v, "X");
}

// A directory past the bounds keeps only its mixed-case names and probes the single-case
// forms: every answer stays what a full index gives, and memory stays within the bounds.
TEST_F(DirIndexesTest, DirectoriesPastTheBoundsGiveTheSameAnswers) {
  DirIndexes::Bounds bounds;
  bounds.hashed_entries = 8;
  bounds.hashed_total = 12;
  bounds.mixed_entries = 3;
  bounds.mixed_total = 4;
  DirIndexes small(bounds);
  for (int i = 0; i < 10; ++i) st.Write("big/f" + std::to_string(i), "");
  st.Write("big/UP.TXT", "");
  st.Write("big/low.txt", "");
  st.Write("big/Mix.Txt", "");
  st.Write("big/both.dat", "");
  st.Write("big/Both.Dat", "");
  st.Write("big/BOTH.DAT", "");
  st.Write("few/a", "");
  st.Write("few/B", "");
  for (int i = 0; i < 8; ++i) st.Write("mid/m" + std::to_string(i), "");
  struct Case {
    const char* name;
    bool exact;
    Answer answer;
    const char* variant;
  } cases[] = {
      {"up.txt", true, Answer::kVariant, "UP.TXT"},
      {"UP.TXT", true, Answer::kExact, ""},
      {"LOW.TXT", true, Answer::kVariant, "low.txt"},
      {"mix.txt", true, Answer::kVariant, "Mix.Txt"},
      {"Mix.Txt", true, Answer::kExact, ""},
      {"both.DAT", true, Answer::kVariant, "BOTH.DAT"},
      {"both.dat", true, Answer::kExact, ""},
      {"both.dat", false, Answer::kExact, ""},  // a variant is there: exactness is asked
      {"f3", true, Answer::kExact, ""},
      {"F3", true, Answer::kVariant, "f3"},
      {"none.txt", true, Answer::kAbsent, ""},
      {"None.Txt", false, Answer::kAbsent, ""},
  };
  for (DirIndexes* in : {&index, &small}) {
    for (const Case& c : cases) {
      std::string v;
      EXPECT_EQ(Ask(*in, "big/", c.name, &v, c.exact), c.answer) << c.name;
      EXPECT_EQ(v, c.variant) << c.name;
    }
  }
  EXPECT_EQ(small.hashed_total(), 0u);  // big/ keeps only Mix.Txt and Both.Dat
  EXPECT_EQ(small.mixed_total(), 2u);
  // Changes after the switch are followed too.
  ::unlink(st.Path("big/UP.TXT").c_str());
  st.Write("big/New.Txt", "");
  small.Refresh();
  std::string v;
  EXPECT_EQ(Ask(small, "big/", "up.txt", &v), Answer::kAbsent);
  EXPECT_EQ(Ask(small, "big/", "NEW.TXT", &v), Answer::kVariant);
  EXPECT_EQ(v, "New.Txt");

  // Two directories within their own bound: when one takes the total past it, the larger one
  // switches, so the small directory keeps its hashes while the other grows.
  EXPECT_EQ(Ask(small, "few/", "A", &v), Answer::kVariant);
  EXPECT_EQ(small.hashed_total(), 2u);
  EXPECT_EQ(Ask(small, "mid/", "M7", &v), Answer::kVariant);
  EXPECT_EQ(small.hashed_total(), 10u);
  small.Added(st.Path("few/"), "c");
  small.Added(st.Path("few/"), "d");
  small.Added(st.Path("few/"), "e");
  EXPECT_EQ(small.hashed_total(), 5u);  // mid/ (8) gave its hashes up, few/ (5) kept them
  EXPECT_EQ(Ask(small, "few/", "b", &v), Answer::kVariant);
  EXPECT_EQ(v, "B");
  EXPECT_EQ(Ask(small, "mid/", "M7", &v), Answer::kVariant);
  EXPECT_EQ(v, "m7");
  EXPECT_EQ(Ask(small, "mid/", "m7", &v), Answer::kExact);

  // Beyond the kept mixed-case names a directory has no index; a reading finds its variants.
  st.Write("big/Two.Txt", "");
  st.Write("big/Three.Txt", "");
  small.Refresh();
  EXPECT_EQ(Ask(small, "big/", "mix.txt"), Answer::kUnknown);
  EXPECT_EQ(DirIndexes::ScanForVariant(st.Path("big/"), "BOTH.dat"), "BOTH.DAT");
  EXPECT_EQ(DirIndexes::ScanForVariant(st.Path("big/"), "BOTH.DAT"), "Both.Dat");
  EXPECT_EQ(DirIndexes::ScanForVariant(st.Path("big/"), "none"), "");
  EXPECT_EQ(small.mixed_total(), 0u);
}

// The hashes of all directories stay within their bytes even where the entries are within
// theirs: when a directory takes them past it, the largest one lets its hashes go and every
// directory answers as before.
TEST_F(DirIndexesTest, TheHashesStayWithinTheirBytes) {
  DirIndexes::Bounds bounds;
  bounds.hashed_bytes = 256;  // 32 slots
  DirIndexes small(bounds);
  for (int i = 0; i < 20; ++i) st.Write("a/f" + std::to_string(i), "");
  for (int i = 0; i < 6; ++i) st.Write("b/G" + std::to_string(i), "");
  std::string v;
  EXPECT_EQ(Ask(small, "a/", "F3", &v), Answer::kVariant);
  EXPECT_EQ(small.hash_bytes(), 256u);
  EXPECT_EQ(small.hashed_total(), 20u);
  EXPECT_EQ(Ask(small, "b/", "g5", &v), Answer::kVariant);
  EXPECT_EQ(v, "G5");
  EXPECT_EQ(small.hashed_total(), 6u);  // a/, the larger, let its hashes go
  EXPECT_LE(small.hash_bytes(), 256u);
  EXPECT_EQ(Ask(small, "b/", "G2", &v), Answer::kExact);
  EXPECT_EQ(Ask(small, "b/", "g9", &v), Answer::kAbsent);
  EXPECT_EQ(Ask(small, "a/", "f19", &v), Answer::kExact);
}

// Past the hashes' bounds a directory keeps a filter of its names: a name that no entry equals
// in any case is answered without a look at the disk, and every other answer is the one a full
// index gives, for names added later too. The filter goes once most of its names are gone, or
// when it would take the filters past their bound; the answers stay right.
TEST_F(DirIndexesTest, AFilterAnswersMissingNamesOfLargeDirectoriesWithoutTheDisk) {
  DirIndexes::Bounds bounds;
  bounds.hashed_entries = 8;
  bounds.hashed_total = 8;
  DirIndexes small(bounds);
  for (int i = 0; i < 200; ++i) st.Write("big/F" + std::to_string(i) + ".TIC", "");
  st.Write("big/low.txt", "");
  int looks = 0;
  const DirIndexes::Prober counted = [&looks](const std::string& p) {
    ++looks;
    return Present(p);
  };
  std::string v;
  auto ask = [&](DirIndexes& in, const std::string& name) {
    DirIndexes::Lookup l = in.Find(st.Path("big/"), name, false, counted);
    v = l.variant;
    return l.answer;
  };
  EXPECT_EQ(ask(small, "none"), Answer::kAbsent);
  EXPECT_EQ(small.hashed_total(), 0u);
  EXPECT_GT(small.filter_bytes(), 0u);
  looks = 0;
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(ask(small, "QX" + std::to_string(i) + ".TIC"), Answer::kAbsent);
  EXPECT_LT(looks, 50);  // a filter says "perhaps" for about one name in a hundred
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(ask(small, "f" + std::to_string(i) + ".tic"), Answer::kVariant) << i;
    EXPECT_EQ(v, "F" + std::to_string(i) + ".TIC");
  }
  EXPECT_EQ(ask(small, "LOW.TXT"), Answer::kVariant);
  EXPECT_EQ(v, "low.txt");
  // Names the disk reports and names another program makes.
  st.Write("big/NEW.TIC", "");
  small.Added(st.Path("big/"), "NEW.TIC");
  st.Write("big/other.tic", "");
  small.Refresh();
  EXPECT_EQ(ask(small, "new.tic"), Answer::kVariant);
  EXPECT_EQ(ask(small, "OTHER.TIC"), Answer::kVariant);
  EXPECT_EQ(v, "other.tic");

  for (int i = 0; i < 200; ++i) ::unlink(st.Path("big/F" + std::to_string(i) + ".TIC").c_str());
  small.Refresh();
  EXPECT_EQ(small.filter_bytes(), 0u);
  EXPECT_EQ(ask(small, "f3.tic"), Answer::kAbsent);
  EXPECT_EQ(ask(small, "LOW.TXT"), Answer::kVariant);

  // A filter never grows past the bound, not even for a moment: it goes before it would.
  DirIndexes::Bounds some = bounds;
  some.filter_bytes = NoCaseFilter::ReserveBytes(0) * 2;
  DirIndexes held(some);
  for (int i = 0; i < 10; ++i) st.Write("wide/w" + std::to_string(i), "");
  EXPECT_EQ(Ask(held, "wide/", "none"), Answer::kAbsent);
  EXPECT_EQ(held.filter_bytes(), NoCaseFilter::ReserveBytes(0));
  for (int i = 0; i < 20000 && held.filter_bytes() > 0; ++i) {
    held.Added(st.Path("wide/"), "N" + std::to_string(i) + ".TIC");
  }
  EXPECT_EQ(held.filter_bytes(), 0u);
  EXPECT_LE(held.most_filter_bytes(), some.filter_bytes);
  EXPECT_EQ(Ask(held, "wide/", "W3", &v), Answer::kVariant);
  EXPECT_EQ(v, "w3");
  EXPECT_EQ(Ask(held, "wide/", "none"), Answer::kAbsent);

  bounds.filter_bytes = 1;
  DirIndexes tight(bounds);
  EXPECT_EQ(ask(tight, "none"), Answer::kAbsent);
  EXPECT_EQ(tight.filter_bytes(), 0u);
  EXPECT_EQ(ask(tight, "low.TXT"), Answer::kVariant);
}

// When the filters together pass their bound, the largest one goes, whichever directory was
// read last: a small directory keeps answering its missing names without the disk while a
// large one beside it grows.
TEST_F(DirIndexesTest, TheLargestFilterMakesRoom) {
  for (int i = 0; i < 2000; ++i) st.Write("wide/W" + std::to_string(i) + ".TIC", "");
  for (int i = 0; i < 20; ++i) st.Write("narrow/n" + std::to_string(i) + ".dat", "");
  DirIndexes::Bounds bounds;
  bounds.hashed_entries = 8;
  bounds.hashed_total = 8;
  int looks = 0;
  const DirIndexes::Prober counted = [&looks](const std::string& p) {
    ++looks;
    return Present(p);
  };
  auto ask = [&](DirIndexes& in, const std::string& dir, const std::string& name) {
    return in.Find(st.Path(dir), name, false, counted).answer;
  };
  size_t wide = 0, narrow = 0;
  {
    DirIndexes roomy(bounds);
    ask(roomy, "wide/", "x");
    wide = roomy.filter_bytes();
    ask(roomy, "narrow/", "x");
    narrow = roomy.filter_bytes() - wide;
  }
  ASSERT_GT(wide, narrow);
  ASSERT_GT(narrow, 0u);
  bounds.filter_bytes = wide + narrow - 1;
  DirIndexes in(bounds);
  EXPECT_EQ(ask(in, "wide/", "x"), Answer::kAbsent);
  EXPECT_EQ(ask(in, "narrow/", "x"), Answer::kAbsent);
  EXPECT_EQ(in.filter_bytes(), narrow);
  looks = 0;
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(ask(in, "narrow/", "QX" + std::to_string(i) + ".TIC"), Answer::kAbsent);
  EXPECT_LT(looks, 10);
  EXPECT_EQ(ask(in, "narrow/", "N7.DAT"), Answer::kVariant);
  EXPECT_EQ(ask(in, "wide/", "w7.tic"), Answer::kVariant);
  EXPECT_EQ(ask(in, "wide/", "w7.tix"), Answer::kAbsent);
}

}  // namespace
}  // namespace quvix
