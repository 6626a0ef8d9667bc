// ParseMessage reads a message's bytes in memory exactly as ReadMessage reads the same bytes
// from a file, in pieces of 8 KiB after the header.
#include <gtest/gtest.h>

#include <string>

#include "quvix/mail/message.h"
#include "tests/support/test_context.h"

namespace quvix {
namespace {

using namespace std::string_literals;

// Serves only the failure text; the test itself compares with ==. The brackets make empty lines
// and trailing blanks visible.
std::string Dump(const NetmailMessage& m) {
  std::string out = AddressToText(m.origin) + " -> " + AddressToText(m.destination) + "\n" +
                    m.from + "|" + m.to + "|" + m.subject + "\n";
  for (const std::string& line : m.lines) out += "[" + line + "]\n";
  return out;
}

TEST(ParseMessageTest, AgreesWithReadMessage) {
  std::string header(kMsgHeaderBytes, '\0');
  header.replace(0, 3, "Joe");
  header.replace(36, 5, "Robot");
  header[166] = 7;
  header[172] = 3;
  // After these 8180 bytes the case adds 11 bytes of line ends and TOPT, so its first zero byte is
  // the last of the 8192-byte piece and the second zero opens the next piece.
  const std::string edge(8192 - 12, 'e');
  const struct {
    const char* name;
    // A std::string with its own length, because some cases hold zero bytes that would end a C
    // string.
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"shorter than the header", header.substr(0, 50)},
      {"the header alone", header},
      {"kludges and text", header + "\x01INTL 2:5020/9 2:5020/1\r\x01"
                                    "FMPT 3\r\x01MSGID: 2:5020/1.3@net 1\rhi\n\0x"s},
      {"a line split at its room across a piece",
       header + std::string(8192 - kMsgReadLineChars / 2, 'a') + "\r" +
           std::string(3 * kMsgReadLineChars, 'b')},
      {"line ends on the edge of a piece", header + edge + "\r\x01TOPT 4\r\r\n\0\0more"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestContext t;
    t.Write("1.msg", c.bytes);
    NetmailMessage parsed = ParseMessage(c.bytes), read = ReadMessage(t.ctx.disk, t.Path("1.msg"));
    EXPECT_TRUE(parsed == read) << Dump(parsed) << "read from the file:\n" << Dump(read);
  }
  // Agreement alone would also hold if both readers were wrong in the same way, so a few results
  // are checked against fixed values. The last line being x shows that a zero byte does not end
  // the text.
  NetmailMessage m = ParseMessage(cases[3].bytes);
  EXPECT_EQ(m.origin, (FidoAddress{2, 5020, 1, 3}));
  EXPECT_EQ(m.lines.back(), "x");
  EXPECT_EQ(ParseMessage(cases[5].bytes).destination.point, 4);
}

}  // namespace
}  // namespace quvix
