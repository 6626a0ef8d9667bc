#include "quvix/config/config.h"

#include <gtest/gtest.h>

namespace quvix {
namespace {

Config TwoNamesakes() {
  Config config;
  for (const char* tag : {"SOFT", "news", "NEWS"}) config.areas.emplace_back().Tag = tag;
  for (const char* address : {"2:5020/1", "2:5020/10", "2:5020/10"}) {
    config.links.emplace_back().Link = address;
  }
  return config;
}

// The lookups answer the first record in table order ignoring case; a hint is only a shortcut
// to that answer, never another one.
TEST(ConfigLookupTest, FirstMatchInTableOrder) {
  const Config config = TwoNamesakes();
  EXPECT_EQ(config.FindArea("News"), 1u);
  EXPECT_EQ(config.FindArea("soft"), 0u);
  EXPECT_EQ(config.FindArea("NEW"), std::nullopt);
  EXPECT_EQ(config.FindLink("2:5020/10"), 1u);
  EXPECT_EQ(config.FindLink("2:5020/100"), std::nullopt);

  struct Hinted {
    const char* tag;
    size_t hint;
    std::optional<size_t> want;
  } cases[] = {
      {"NEWS", 1, 1},             // the hint is the answer
      {"NEWS", 0, 1},             // a hint naming another area is passed over
      {"NEWS", 99, 1},            // so is one beyond the table
      {"GONE", 0, std::nullopt},  // nothing found whatever the hint
      {"SOFT", Config::kNoHint, 0},
  };
  for (const Hinted& c : cases)
    EXPECT_EQ(config.FindArea(c.tag, c.hint), c.want) << c.tag << c.hint;
  const Config empty;
  EXPECT_EQ(empty.FindLink("2:5020/1", 0), std::nullopt);
}

}  // namespace
}  // namespace quvix
