// RESUBSCRIBE: the subscriptions of a link that changed its address moved to its new address.
// In every area of a mask that the old address receives, the old address's entries become the
// new link's, in the same place of the Link list and of the ReadOnly list, so the order of
// delivery and the refusal of the link's files stay as they were. The area file is written
// once, whole, after every area has been changed.
#pragma once

#include <string>
#include <vector>

#include "quvix/config/area_record.h"
#include "quvix/foundation/address.h"

namespace quvix {

struct Context;

// What moving one area's entries did.
enum class Resubscribed {
  kNotReceived,  // from is not in the area's Link list: nothing changed
  kReplaced,     // from's entries now name the new link
  kDropped,      // the new link was listed already: from's entries went
};

// In area: when from is one of its Link entries, the first Link and the first ReadOnly entry
// naming from are replaced by to_text (unless that list names to already) and the other
// entries naming from are taken out. When the area's Link list names to already, every entry
// naming from only goes, and to keeps the marks it had.
Resubscribed ResubscribeArea(AreaRecord& area, const FidoAddress& from, const FidoAddress& to,
                             const std::string& to_text);

// The command: words are area mask, from address, to address. to must be a configured link
// (its entries are written as links.ctl writes its address) and differ from from. False after
// a message naming the refused word, with nothing written. An area file that cannot be saved
// is fatal (the old file stays).
bool Resubscribe(Context& ctx, const std::string& mask_word, const std::string& from_word,
                 const std::string& to_word);

}  // namespace quvix
