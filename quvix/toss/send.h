// The SEND command: hands the received files of the SENDAREA areas, unchanged, to one T-Mail
// file box, before or instead of tossing them, with or without a TIC written for the box's
// link (the received TIC is addressed to us and carries our uplink's password).
#pragma once

#include <string>

#include "quvix/run/context.h"

namespace quvix {

// address: the box's address. flavour: "Direct" (any case) for a normal box, any other word
// for a hold box. mode: "move" (any case) moves the data file and the TIC, any other word
// copies them. tic_word: "no" (any case) sends a TIC along, written for the link of that
// address under the received TIC's name (nothing is sent when the address is no configured
// link); any other word leaves it out. The received TIC is deleted on a move and left in the
// inbound on a copy. long_box: a long-name box.
void SendCommand(Context& ctx, const std::string& address, const std::string& flavour,
                 const std::string& mode, const std::string& tic_word, bool long_box);

}  // namespace quvix
