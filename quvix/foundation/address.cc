/*
 * Two scanners with different strictness serve the parsers here. IsValidAddress and StrToAddr walk
 * the text with ReadUnsigned and Expect, which share a position that moves only on success, and
 * ParseCommandAddress does the same with the narrower ReadField. ParseAddress instead cuts
 * substrings at the delimiters and never fails. AddressKey runs a text through ParseAddress and
 * AddressToText to bring different spellings to one form.
 */
#include "quvix/foundation/address.h"

#include <climits>

#include "quvix/foundation/text.h"

namespace quvix {

namespace {

// Compared directly, so neither the locale nor bytes above 127 affect the result.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a number the way strtoul does, starting at *pos: white space, an optional sign and
// decimal digits. Without digits nothing is consumed and the value is 0. An overflow gives
// the largest value; a minus sign negates in unsigned arithmetic.
uint64_t ReadUnsigned(std::string_view text, size_t* pos) {
  size_t i = *pos;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  size_t digits = i;
  uint64_t v = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    unsigned d = static_cast<unsigned>(text[i] - '0');
    // Tests v * 10 + d > UINT64_MAX without computing it: for v = 1844674407370955161, d = 5 still
    // fits and d = 6 overflows. The loop goes on after an overflow so that the remaining digits
    // are consumed too.
    if (v > (UINT64_MAX - d) / 10) overflow = true;
    if (!overflow) v = v * 10 + d;
  }
  // A lone sign is left unread as well, so the delimiter expected next fails on it: "-:1/2" is
  // refused where ":1/2" passes.
  if (i == digits) return 0;  // no digits: *pos stays
  *pos = i;
  // Overflow wins over a minus sign.
  if (overflow) return UINT64_MAX;
  return negative ? (~v + 1) : v;
}

bool Expect(std::string_view text, size_t* pos, char c) {
  if (*pos < text.size() && text[*pos] == c) {
    ++*pos;
    return true;
  }
  return false;
}

// Values wrap instead of being refused: 65535 becomes -1 and 65536 becomes 0.
int16_t Low16(uint64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

int32_t FieldValue(std::string_view text) { return static_cast<int32_t>(ParseDecimal(text)); }

// Reads 1 to 5 decimal digits at *pos up to 65535; false for anything else.
bool ReadField(std::string_view text, size_t* pos, int32_t* value) {
  // Stopping after five digits keeps v at 99999 or less, so it can't overflow. The test after the
  // loop refuses a sixth digit, even in "000001", and values such as 70000.
  size_t i = *pos;
  int32_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - *pos < 5) {
    v = v * 10 + (text[i] - '0');
    ++i;
  }
  if (i == *pos || v > 0xFFFF || (i < text.size() && text[i] >= '0' && text[i] <= '9')) {
    return false;
  }
  *pos = i;
  *value = v;
  return true;
}

}  // namespace

bool IsValidAddress(std::string_view text) {
  size_t pos = 0;
  // The numbers are dropped; only how far pos moves matters.
  ReadUnsigned(text, &pos);
  if (!Expect(text, &pos, ':')) return false;
  ReadUnsigned(text, &pos);
  if (!Expect(text, &pos, '/')) return false;
  ReadUnsigned(text, &pos);
  if (pos == text.size()) return true;
  if (!Expect(text, &pos, '.')) return false;
  ReadUnsigned(text, &pos);
  return pos == text.size();
}

// Takes the same steps as IsValidAddress, so a change to the syntax has to be made in both.
bool StrToAddr(Log& log, std::string_view text, int16_t* zone, int16_t* net, int16_t* node,
               int16_t* point) {
  log.Line('K', " (StrToAddr)");
  *net = 0;
  *node = 0;
  *point = 0;
  size_t pos = 0;
  *zone = Low16(ReadUnsigned(text, &pos));
  if (!Expect(text, &pos, ':')) return false;
  *net = Low16(ReadUnsigned(text, &pos));
  if (!Expect(text, &pos, '/')) return false;
  *node = Low16(ReadUnsigned(text, &pos));
  if (pos == text.size()) return true;
  if (!Expect(text, &pos, '.')) return false;
  *point = Low16(ReadUnsigned(text, &pos));
  return pos == text.size();
}

FidoAddress ParseAddress(std::string_view text) {
  FidoAddress a;
  size_t colon = text.find(':');
  size_t slash = text.find('/');
  size_t dot = text.find('.');
  if (colon != std::string_view::npos) a.zone = FieldValue(text.substr(0, colon));
  // Without slash > colon, a text such as "5/3:2" would make the length slash - colon - 1 wrap
  // around; net stays 0 instead.
  if (colon != std::string_view::npos && slash != std::string_view::npos && slash > colon) {
    a.net = FieldValue(text.substr(colon + 1, slash - colon - 1));
  }
  if (slash != std::string_view::npos) {
    std::string_view rest = text.substr(slash + 1);
    // Searched again within rest, because the first '.' of the whole text may stand before the
    // slash.
    size_t end = rest.find('.');
    a.node = FieldValue(end == std::string_view::npos ? rest : rest.substr(0, end));
  }
  if (dot != std::string_view::npos) a.point = FieldValue(text.substr(dot + 1));
  return a;
}

std::optional<FidoAddress> ParseCommandAddress(std::string_view text) {
  FidoAddress a;
  size_t pos = 0;
  // The || chain reads strictly from left to right and stops at the first part that fails, so pos
  // is right for each step.
  if (!ReadField(text, &pos, &a.zone) || !Expect(text, &pos, ':') ||
      !ReadField(text, &pos, &a.net) || !Expect(text, &pos, '/') ||
      !ReadField(text, &pos, &a.node)) {
    return std::nullopt;
  }
  if (pos < text.size() && (!Expect(text, &pos, '.') || !ReadField(text, &pos, &a.point))) {
    return std::nullopt;
  }
  // Refuses leftovers after the point, as in "2:5020/3.1x".
  if (pos != text.size() || a.zone == 0) return std::nullopt;
  return a;
}

// A negative field prints as a large number: -1, which StrToAddr stores for 65535, comes out as
// 4294967295.
std::string AddressToText(int32_t zone, int32_t net, int32_t node, int32_t point) {
  std::string s = std::to_string(static_cast<uint32_t>(zone)) + ":" +
                  std::to_string(static_cast<uint32_t>(net)) + "/" +
                  std::to_string(static_cast<uint32_t>(node));
  if (point != 0) s += "." + std::to_string(static_cast<uint32_t>(point));
  return s;
}

std::string AddressToText(const FidoAddress& a) {
  return AddressToText(a.zone, a.net, a.node, a.point);
}

void ClearAddress(FidoAddress* a) { *a = FidoAddress(); }

// The result is for comparing only. "2:5020/3.0" gives ":2:5020/3", whose leading colon would
// shift the fields if it were parsed as an address again.
std::string AddressKey(std::string_view text) {
  if (text.find(':') == std::string_view::npos || text.find('/') == std::string_view::npos)
    return ToLowerAscii(text);
  // The leading ':' keeps a number form apart from a text that happens to read the same.
  return ":" + AddressToText(ParseAddress(text));
}

}  // namespace quvix
