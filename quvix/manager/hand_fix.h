// HAND: one manager command given on the command line, carried out for every link whose
// address matches a mask, as if that link had sent it, without password. "+" and "-" are not
// answered; the commands of "%" answer the link from its Aka.
#pragma once

#include <string>

namespace quvix {

struct Context;

// HandFix: for each link in table order whose Link matches link_mask (MatchMask), the command
// in upper case: "+" subscribes, "-" unsubscribes, "%" runs the command word, each with the
// rest of the command whole (not cut at a blank); any other command does nothing. The files
// are saved after each matching link. Runs under the busy flag that start-up takes; ends in
// NETMAILIN.
void HandFix(Context& ctx, const std::string& link_mask, const std::string& command);

}  // namespace quvix
