// The SORT command: the exchange sort of the area table, and the real program rewriting
// "areas.ctl" of a station.
#include "quvix/maintenance/sort.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/station.h"

namespace quvix {
namespace {

using testing::Crlf;
using testing::Station;

TEST(SortAreaTableTest, OrderOfKeys) {
  struct Case {
    int mode;
    std::vector<std::string> keys;      // Group or Tag, by mode, in table order
    std::vector<std::string> expected;  // the record names ("key#position") afterwards
  } cases[] = {
      {kSortByName, {"b.files", "A.FILES", "B.FILES"}, {"A.FILES#1", "B.FILES#2", "b.files#0"}},
      // Equal keys: the exchanges move the later B before the earlier one.
      {kSortByGroup, {"B", "B", "A"}, {"A#2", "B#1", "B#0"}},
      {kSortByGroup, {"C", "B", "C", "A"}, {"A#3", "B#1", "C#2", "C#0"}},
      {kSortByGroup, {"A", "A", "A"}, {"A#0", "A#1", "A#2"}},
      // A prefix first; bytes compared unsigned, so 0xE4 sorts after every ASCII letter.
      {kSortByName, {"AB", "\xe4", "A", "ABC", "z"}, {"A#2", "AB#0", "ABC#3", "z#4", "\xe4#1"}},
      {kSortByName, {"", "a"}, {"#0", "a#1"}},
      {kSortByName, {"only"}, {"only#0"}},
      {kSortByName, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<AreaRecord> areas;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      AreaRecord a;
      // The other key holds the position, so a sort by the wrong field shows.
      std::string name = c.keys[i] + "#" + std::to_string(i);
      a.Tag = c.mode == kSortByName ? c.keys[i] : name;
      a.Group = c.mode == kSortByGroup ? c.keys[i] : name;
      a.Description = name;
      areas.push_back(a);
    }
    SortAreaTable(areas, c.mode);
    std::vector<std::string> got;
    for (const AreaRecord& a : areas) got.push_back(a.Description);
    EXPECT_EQ(got, c.expected) << "mode " << c.mode << " first key "
                               << (c.keys.empty() ? "" : c.keys[0]);
  }
}

// An area block as the sysop may write it: any case, comments, no AKA.
std::string HandBlock(const std::string& tag, const std::string& group) {
  return "; " + tag + "\nfilearea \"" + tag + "\"\n{\n   group \"" + group +
         "\"\n   LINK 2:5020/10\n}\n";
}

std::vector<std::string> Block(const std::string& tag, const std::string& group) {
  return {"FileArea \"" + tag + "\"",
          " {",
          "  AKA 2:5020/1",
          "  Description \"no description for this area\"",
          "  Group \"" + group + "\"",
          "  Link 2:5020/10",
          " }",
          ""};
}

std::string AreaFile(const std::vector<std::vector<std::string>>& blocks) {
  std::vector<std::string> lines = {
      "// Quvix Tic", "// ~~~~~~~~ ~~~ ~~~ ~~~~~~~ ~~ ~~~~~ ~~~~~ ~~~~~~~~~~~~~~~~~~~", ""};
  for (const auto& b : blocks) lines.insert(lines.end(), b.begin(), b.end());
  return Crlf(lines);
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(SortCommandTest, ByGroupKeepsABackup) {
  Station st;
  const std::string hand = HandBlock("ONE", "B") + HandBlock("TWO", "B") + HandBlock("THREE", "A");
  st.Write("areas.ctl", hand);
  ::chmod(st.Path("areas.ctl").c_str(), 0600);
  st.WriteBasicConfig("PASSTHROUGHOUTBOUNDDIR \"" + st.dir() + "pass/\"\n");
  auto r = st.Run({"SORT", "GROUP"});  // from "/": the files of the program's directory
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(st.Read("areas.ctl"),
            AreaFile({Block("THREE", "A"), Block("TWO", "B"), Block("ONE", "B")}));
  EXPECT_EQ(ModeOf(st.Path("areas.ctl")), 0600u);
  EXPECT_EQ(st.Read("areas.bak"), hand);
  EXPECT_FALSE(st.Exists("areas.$$$"));
  std::string log = st.Read("quvix.log");
  EXPECT_NE(log.find("QUVX --- ( Sort ) ---\n"), std::string::npos) << log;
  EXPECT_NE(log.find("QUVX  (SortAreas)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("\n! "), std::string::npos) << log;
}

TEST(SortCommandTest, ByNameWithoutBackup) {
  Station st;
  st.Write("areas.ctl",
           HandBlock("b.files", "X") + HandBlock("A.FILES", "X") + HandBlock("B.FILES", "X"));
  st.Write("areas.bak", "an older backup\n");
  st.WriteBasicConfig("PASSTHROUGHOUTBOUNDDIR \"" + st.dir() + "pass/\"\nBACKUPAREAS No\n");
  auto r = st.Run({"sort", "name"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string sorted =
      AreaFile({Block("A.FILES", "X"), Block("B.FILES", "X"), Block("b.files", "X")});
  EXPECT_EQ(st.Read("areas.ctl"), sorted);
  EXPECT_EQ(st.Read("areas.bak"), "an older backup\n");

  // A sorted file is written again unchanged.
  r = st.Run({"SORT", "NAME"});
  EXPECT_EQ(st.Read("areas.ctl"), sorted);
}

// Something in the way of the temporary file's name (a directory, a planted link) is left
// alone: the area file is written under another temporary name.
TEST(SortCommandTest, ANameTakenByAnotherFileIsPassedOver) {
  Station st;
  const std::string hand = HandBlock("TWO", "B") + HandBlock("ONE", "A");
  st.Write("areas.ctl", hand);
  st.WriteBasicConfig("PASSTHROUGHOUTBOUNDDIR \"" + st.dir() + "pass/\"\n");
  st.Write("areas.$$$/in the way", "");  // a directory where the temporary file belongs
  auto r = st.Run({"SORT", "GROUP"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string sorted = st.Read("areas.ctl");
  EXPECT_LT(sorted.find("\"ONE\""), sorted.find("\"TWO\"")) << sorted;
  EXPECT_TRUE(st.Exists("areas.$$$/in the way"));
  EXPECT_FALSE(st.Exists("areas.$$$.1"));
}

}  // namespace
}  // namespace quvix
