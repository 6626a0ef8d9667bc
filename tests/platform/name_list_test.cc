#include "quvix/platform/name_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quvix/platform/disk.h"

namespace quvix {
namespace {

// Names in a scrambled order, of several chunks, with neighbours that share long prefixes or
// endings, none, or differ only in letter case: read back whole and in listing order.
TEST(NameList, GivesEveryNameInListingOrderAcrossChunks) {
  std::vector<std::string> names;
  for (int i = 0; i < 150000; ++i) {
    const int k = static_cast<int>((i * 7919LL) % 150000);
    std::string n = k % 3 == 0   ? "b" + std::to_string(1000000 + k) + ".tic"
                    : k % 3 == 1 ? "Q" + std::to_string(k * 31) + ".TIC"
                                 : std::string(200, 'x') + std::to_string(k);
    names.push_back(n);
  }
  // Neighbours that share long endings, and ones that differ in a long middle.
  for (int i = 0; i < 40; ++i) {
    names.push_back("r" + std::to_string(i) + std::string(30, 'z'));
    names.push_back("m" + std::string(i, 'q') + ".tic");
  }
  names.push_back("ab.TIC");
  names.push_back("AB.tic");
  names.push_back("");
  NameList list;
  for (const std::string& n : names) list.Add(n);
  list.Sort();
  std::sort(names.begin(), names.end(), ListingLess);
  EXPECT_EQ(list.size(), names.size());
  EXPECT_EQ(list.ToVector(), names);

  // A reader that takes the list over, giving back its pages as it goes, reads the same.
  NameList::Reader taking(std::move(list));
  std::vector<std::string> taken;
  for (std::string n; taking.Next(&n);) taken.push_back(n);
  EXPECT_EQ(taken, names);

  NameList none;
  none.Sort();
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(none.ToVector().empty());
}

}  // namespace
}  // namespace quvix
