// RELINK: an uplink that lost its configuration is asked again for every area this station
// receives from it. Its robot gets one netmail with a "+TAG" line for each area of a mask whose
// Link list names the uplink, written as a forwarded request is (UplinkRequestMessage): from
// the uplink's Aka, to its ForwardRobot, its ForwardPassword as subject. No table changes.
#pragma once

#include <string>

namespace quvix {

struct Context;

// The command: words are area mask and uplink address. The uplink must be a configured link
// with ForwardRobot and ForwardPassword set, and NETMAILOUT must be set. False after a message
// naming what was refused, with nothing written. An area of the mask that names the uplink
// gives one line each (its tag in upper case, once); none gives a log line and no netmail. A
// netmail that cannot be written is fatal. The password is never logged.
bool Relink(Context& ctx, const std::string& mask_word, const std::string& uplink_word);

}  // namespace quvix
