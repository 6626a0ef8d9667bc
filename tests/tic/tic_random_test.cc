// TICs come from strangers. Whatever their bytes, reading one keeps every value in its room and
// never lets an unsafe file name pass as valid, and a toss of random TICs ends normally without
// touching anything outside the station.
#include <dirent.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "quvix/tic/tic_record.h"
#include "tests/support/test_context.h"
#include "tests/support/toss_fixture.h"

namespace quvix {
namespace {

using testing::TestContext;

const char* const kKeywords[] = {"Area", "File",  "Crc",      "Origin",  "From",  "Pw",
                                 "Desc", "LDesc", "Path",     "Seenby",  "Size",  "Replaces",
                                 "To",   "Via",   "AreaDesc", "Created", "Magic", ""};
const char* const kValues[] = {
    "NEWS", "news.zip", "2:5020/2", "secret", "../victim",       "/etc/passwd",
    ".",    "..",       "sub/x",    "-rf",    "a'b;touch PWNED", "$(touch PWNED)",
    "null", "NULL",     "1234ABCD", "ZZZZ"};

std::string RandomValue(std::mt19937& rng) {
  std::string v;
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0:
      return kValues[std::uniform_int_distribution<size_t>(0, std::size(kValues) - 1)(rng)];
    case 1:
      v.assign(std::uniform_int_distribution<size_t>(0, 700)(rng), 'w');
      return v;
    default:
      for (int n = std::uniform_int_distribution<int>(0, 40)(rng); n > 0; --n)
        v.push_back(static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng)));
      return v;
  }
}

// Lines of TIC keywords with random values, random separators and, now and then, raw bytes
// (NUL, lone CR, Ctrl-Z) between them.
std::string RandomTic(std::mt19937& rng) {
  static const std::string kEnds[] = {"\r\n", "\n", "\r", "", "\x1a", std::string(1, '\0')};
  std::string text;
  for (int n = std::uniform_int_distribution<int>(0, 30)(rng); n > 0; --n) {
    text += kKeywords[std::uniform_int_distribution<size_t>(0, std::size(kKeywords) - 1)(rng)];
    text += std::uniform_int_distribution<int>(0, 4)(rng) == 0 ? "\t" : " ";
    text += RandomValue(rng);
    // Mostly real line ends; now and then none, a Ctrl-Z or a NUL.
    const size_t end = std::uniform_int_distribution<size_t>(0, 11)(rng);
    text += kEnds[end < std::size(kEnds) ? end : end % 3];
  }
  return text;
}

TEST(RandomTicTest, ValuesStayInTheirRoomsAndUnsafeNamesNeverPass) {
  std::mt19937 rng(20261222);
  TestContext t;
  for (int i = 0; i < 3000; ++i) {
    t.Write("r.tic", RandomTic(rng));
    const TicRecord tic = ReadTic(t.ctx.disk, t.Path("r.tic"));
    SCOPED_TRACE(i);
    EXPECT_LE(tic.area.size(), kTicAreaRoom);
    EXPECT_LE(tic.area_desc.size(), kTicAreaDescRoom);
    EXPECT_LE(tic.file.size(), kTicFileRoom);
    EXPECT_LE(tic.crc.size(), kTicCrcRoom);
    EXPECT_LE(tic.replaces.size(), kTicReplacesRoom);
    EXPECT_LE(tic.size.size(), kTicSizeRoom);
    for (const std::string* a : {&tic.origin, &tic.from, &tic.to})
      EXPECT_LE(a->size(), kTicAddressRoom);
    EXPECT_LE(tic.via.size(), kTicViaRoom);
    EXPECT_LE(tic.pw.size(), kTicPwRoom);
    EXPECT_LE(tic.desc.size(), kTicDescLines);
    EXPECT_LE(tic.ldesc.size(), kTicDescLines);
    EXPECT_LE(tic.path.size(), kTicPathLines);
    EXPECT_LE(tic.seen_by.size(), kTicPathLines);
    for (const auto* list : {&tic.desc, &tic.ldesc}) {
      for (const std::string& d : *list) EXPECT_LE(d.size(), kTicDescRoom);
    }
    for (const auto* list : {&tic.path, &tic.seen_by}) {
      for (const std::string& p : *list) EXPECT_LE(p.size(), kTicPathRoom);
    }
    if (tic.valid) {
      EXPECT_TRUE(IsPlainFileName(tic.file)) << tic.file;
    }
  }
}

// The names in dir (of the station), "." and ".." left out.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    }
    closedir(d);
  }
  return names;
}

TEST(RandomTicTest, TossOfRandomTicsEndsNormallyAndStaysInTheStation) {
  std::mt19937 rng(1222);
  testing::TossStation s;
  s.Configure("BADDIR \"" + s.st.Path("bad") + "\"\nEXTRACTDIZ Yes\nUNKNOWNLINK Delete\n");
  s.st.MakeDir("bad");
  s.st.Write("victim", "keep me");
  const std::set<std::string> before = Entries(s.st.dir());
  for (int i = 0; i < 40; ++i) {
    // Half the TICs are well formed but for one random line, so that they travel further.
    const std::string data = "data " + std::to_string(i);
    std::string text =
        i % 2 == 0 ? testing::TicText(testing::TicSpec().File("f" + std::to_string(i)).Data(data))
                   : "";
    text += RandomTic(rng);
    s.st.Write("in/R" + std::to_string(i) + ".TIC", text);
    s.st.Write("in/f" + std::to_string(i), data);
  }
  const testing::RunResult run = s.Toss();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
  EXPECT_TRUE(s.Logged(" processed 40 tic (")) << s.Log();
  // Beside the inbound only the toss's own output appears; nothing there is removed or changed.
  std::set<std::string> after = Entries(s.st.dir());
  for (const char* made : {"area", "boxes", "out", "quvix.log"}) after.erase(made);
  EXPECT_EQ(after, before);
  EXPECT_EQ(s.st.Read("victim"), "keep me");
  EXPECT_FALSE(s.st.Exists("in/PWNED"));
}

}  // namespace
}  // namespace quvix
