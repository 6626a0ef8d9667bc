// FidoNet addresses: the four-number record, its text form, the syntax test of the
// configuration readers and the conversions between text and numbers.
//
// Text form: zone ":" net "/" node, then "." point only when the point is not 0. Tables keep
// addresses as text and compare them ignoring case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quvix/base/log.h"

namespace quvix {

// Four zeros mean "no address".
struct FidoAddress {
  int32_t zone = 0, net = 0, node = 0, point = 0;
};

inline bool operator==(const FidoAddress& a, const FidoAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

// True for number ":" number "/" number, optionally "." number, and nothing else. A number is
// read as by strtoul (leading white space, an optional sign, digits); no digits read as 0 and
// are accepted. So "9:999/99.", ":/" and "9: 999/99" are valid; "9:999", "9:999/99 " and an
// address with a domain are not.
bool IsValidAddress(std::string_view text);

// Strict parse into 16-bit fields (the low 16 bits of each number). Logs 'K' " (StrToAddr)",
// clears net, node and point (not zone) first. False when the syntax is not that of
// IsValidAddress; the fields read before the failure keep their values.
bool StrToAddr(Log& log, std::string_view text, int16_t* zone, int16_t* net, int16_t* node,
               int16_t* point);

// Lenient parse: each field is read like atoi from its substring (zone before the first ':',
// net between the first ':' and the first '/', node after the first '/' up to the first '.',
// point after the first '.'); a missing delimiter gives 0 for that field. "" gives four zeros.
// Trailing text such as a domain is ignored.
FidoAddress ParseAddress(std::string_view text);

// An address given on the command line: zone ":" net "/" node, optionally "." point, each a
// plain decimal number of at most 65535, the zone not 0; none for any other text (a blank, a
// sign, a domain, a wildcard, a missing number).
std::optional<FidoAddress> ParseCommandAddress(std::string_view text);

// The text form; each number written as unsigned 32-bit decimal.
std::string AddressToText(int32_t zone, int32_t net, int32_t node, int32_t point);
std::string AddressToText(const FidoAddress& a);

void ClearAddress(FidoAddress* a);

// The form two address texts share when they name the same system, for the lists that other
// programs write (a TIC's SeenBy): a text with ":" and "/" by its four numbers (ParseAddress, so
// "2:5020/3", "2:5020/3.0" and "2:5020/3@fidonet" are one system), any other text by itself
// ignoring case.
std::string AddressKey(std::string_view text);

}  // namespace quvix
