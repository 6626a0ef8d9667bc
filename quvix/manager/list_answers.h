// The manager's list answers, each its own netmail built from a template: LIST (the areas of
// the link's groups), QUERY or LINKED (the areas it receives), UNLINKED (the areas of its
// groups it does not receive) and AVAIL or ALL (the areas the uplinks offer that this station
// does not carry). A mask after the word lists only the tags it matches, as "+MASK" matches.
#pragma once

#include <string>

#include "quvix/manager/manager_run.h"

namespace quvix {

struct Context;

enum class ListKind { kList, kQuery, kUnlinked, kAvail };

// The answer of AVAIL when AVAILTEMPLATE is not set.
inline constexpr char kBuiltInAvailTemplate[] =
    "Areas the uplinks of @STATION offer that are not carried here yet:\n"
    "<begin>\n"
    "@A @D\n"
    "<end>\n"
    "Send +AREA to have one of them requested for you.\n";

// True when tag is to be listed for mask: every tag for no mask; otherwise the mask must be
// an area word ("/" and control characters never are) and match the tag (MatchMask).
bool ListMaskMatches(const std::string& tag, const std::string& mask);

// ListAnswer: the answer of one list command for run.request_link, limited to mask ("" for
// all). A template that is set but cannot be read is answered as TemplateAnswer does.
void ListAnswer(Context& ctx, ManagerRun& run, ListKind kind, const std::string& mask);

}  // namespace quvix
