/*
 * Fixes how strict each way of reading an address is and what text and lookup key come out of it.
 * The same spelling can pass one reader and fail another: ":/" has a valid shape but is refused as
 * a command address, and a domain is refused by the strict checks while the lenient parser skips
 * it. Most tests walk a table of texts and print the text that failed.
 */
#include "quvix/foundation/address.h"

#include <gtest/gtest.h>

#include "tests/foundation/test_env.h"

namespace quvix {
namespace {

// Only the shape counts: ':' and '/' in this order, at most one point, and nothing left over at
// the end. The numbers may be signed or missing altogether.
TEST(AddressTest, IsValidAddress) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"9:999/99", true},
      {"9:999/99.5", true},
      {"9:999/99.", true},
      {":/", true},
      {"9: 999/99", true},
      {"+9:-999/99", true},
      {"9:999", false},
      {"9/999:99", false},
      {"9:999/99 ", false},
      {"9:999/99@fidonet", false},
      {"9:999/99.5@fidonet", false},
      {"", false},
      {"9:999/99.5.1", false},
      {" :/", false},  // no digits: the blank is not consumed
      {"9:999/99x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidAddress(c.text), c.valid) << c.text;
}

TEST(AddressTest, ParseCommandAddressTakesOnlyPlainAddresses) {
  struct Case {
    const char* text;
    bool valid;
    // Looked at for accepted texts only; refused ones leave it empty.
    FidoAddress address;
  } cases[] = {
      {"2:5020/3", true, {2, 5020, 3, 0}},
      {"2:5020/3.0", true, {2, 5020, 3, 0}},
      {"65535:0/65535.65535", true, {65535, 0, 65535, 65535}},
      {"2:65536/3", false, {}},
      {"2:0000005020/3", false, {}},
      {"0:5020/3", false, {}},
      {"2:5020/3.", false, {}},
      {"2:5020/", false, {}},
      {":/", false, {}},
      {"2:5020/3 ", false, {}},
      {"+2:5020/3", false, {}},
      {"2:5020/3@fidonet", false, {}},
      {"2:5020/*", false, {}},
      {"2:5020/3.1.2", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    const std::optional<FidoAddress> a = ParseCommandAddress(c.text);
    EXPECT_EQ(a.has_value(), c.valid) << c.text;
    // A wrong verdict has been reported by the line above, so the value is compared only when
    // there is one and it was expected.
    if (a && c.valid) {
      EXPECT_EQ(*a, c.address) << c.text;
    }
  }
}

TEST(AddressTest, StrToAddr) {
  testing::TestLog t(PosixDisk());
  // Starting from -1 shows which fields a call really stores, even when it stores 0.
  int16_t zone = -1, net = -1, node = -1, point = -1;
  EXPECT_TRUE(StrToAddr(t.log, "9:999/99.5", &zone, &net, &node, &point));
  EXPECT_EQ(zone, 9);
  EXPECT_EQ(net, 999);
  EXPECT_EQ(node, 99);
  EXPECT_EQ(point, 5);
  EXPECT_NE(t.console.out.find(" (StrToAddr)"), std::string::npos);

  EXPECT_FALSE(StrToAddr(t.log, "2:5020", &zone, &net, &node, &point));
  EXPECT_EQ(zone, 2);
  EXPECT_EQ(net, 5020);  // stored before the failure
  EXPECT_EQ(node, 0);
  EXPECT_EQ(point, 0);

  // Only the low 16 bits are kept.
  EXPECT_TRUE(StrToAddr(t.log, "65537:70000/1", &zone, &net, &node, &point));
  EXPECT_EQ(zone, 1);
  // 70000 - 65536 = 4464, just as the zone 65537 becomes 1.
  EXPECT_EQ(net, static_cast<int16_t>(70000 & 0xFFFF));
  // The trailing blank makes the call fail after all the numbers have been read, so the node is
  // already stored.
  EXPECT_FALSE(StrToAddr(t.log, "1:2/3 ", &zone, &net, &node, &point));
  EXPECT_EQ(node, 3);
}

TEST(AddressTest, ParseAddressIsLenient) {
  struct Case {
    const char* text;
    FidoAddress want;
  } cases[] = {
      {"9:999/99", {9, 999, 99, 0}},
      {"9:999/99.0", {9, 999, 99, 0}},
      {"9:999/99.5", {9, 999, 99, 5}},
      {"9:999/99@fidonet", {9, 999, 99, 0}},
      {"9:999/99.5@fidonet", {9, 999, 99, 5}},
      {"999/99.7", {0, 0, 99, 7}},  // no ':': zone and net 0
      {"", {0, 0, 0, 0}},
      {"2: 5020 / 12", {2, 5020, 12, 0}},  // each field read like atoi
      {"garbage", {0, 0, 0, 0}},
  };
  // This parser has no way to report an error: what it cannot read becomes 0.
  for (const auto& c : cases) {
    FidoAddress a = ParseAddress(c.text);
    EXPECT_EQ(a, c.want) << c.text << " -> " << AddressToText(a);
  }
}

TEST(AddressTest, TextForm) {
  EXPECT_EQ(AddressToText(9, 999, 99, 0), "9:999/99");
  EXPECT_EQ(AddressToText(9, 999, 99, 7), "9:999/99.7");
  EXPECT_EQ(AddressToText(ParseAddress("9:999/99.0")), "9:999/99");
  EXPECT_EQ(AddressToText(1, -1, 0, 0), "1:4294967295/0");  // unsigned, as the format says
  FidoAddress a{1, 2, 3, 4};
  ClearAddress(&a);
  EXPECT_EQ(a, FidoAddress());
}

// One key for every spelling of one system's address, and none shared by two systems.
TEST(AddressTest, AddressKeyNamesOneSystem) {
  const std::string same[] = {"2:5020/3", "2:5020/3.0", "2:5020/3@fidonet", "2:5020/3.0@FidoNet",
                              "2:5020/03"};
  for (const std::string& a : same) EXPECT_EQ(AddressKey(a), AddressKey("2:5020/3")) << a;
  // A point, another zone or net, and a missing zone each make a different system.
  const std::string other[] = {"2:5020/3.1", "2:5020/30", "1:5020/3", "2:5021/3", "5020/3", ""};
  for (const std::string& a : other) EXPECT_NE(AddressKey(a), AddressKey("2:5020/3")) << a;
  // Texts that are no address match only themselves, ignoring case.
  EXPECT_EQ(AddressKey("Somewhere"), AddressKey("SOMEWHERE"));
  EXPECT_NE(AddressKey("Somewhere"), AddressKey("Elsewhere"));
}

}  // namespace
}  // namespace quvix
