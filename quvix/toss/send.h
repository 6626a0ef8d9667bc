// The SEND command: hands the received files of the SENDAREA areas, unchanged and with or
// without their TICs, to one T-Mail file box, before or instead of tossing them.
#pragma once

#include <string>

#include "quvix/run/context.h"

namespace quvix {

// address: the box's address. flavour: "Direct" (any case) for a normal box, any other word
// for a hold box. mode: "move" (any case) moves the data file and the TIC, any other word
// copies them. tic_word: "no" (any case) sends the TIC along, any other word leaves it out
// (moved away: deleted; copied: left in the inbound). long_box: a long-name box.
void SendCommand(Context& ctx, const std::string& address, const std::string& flavour,
                 const std::string& mode, const std::string& tic_word, bool long_box);

}  // namespace quvix
