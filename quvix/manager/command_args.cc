/*
 * Turns command words into an upper-case mask or a parsed address and finds the list entries and
 * links that match. List and link lookups both go through EntryNames, so they agree on which
 * system an entry names. A bad word comes back as an empty optional: CommandAddress has by then
 * reported it, while CommandAreaMask leaves the report to its caller.
 */
#include "quvix/manager/command_args.h"

#include <algorithm>

#include "quvix/foundation/text.h"
#include "quvix/manager/list_answers.h"
#include "quvix/manager/subscription.h"
#include "quvix/run/context.h"

namespace quvix {

std::optional<std::string> CommandAreaMask(const std::string& text) {
  if (text.empty() || !IsTagWord(text)) return std::nullopt;
  return ToUpperAscii(text);
}

bool AreaMaskMatches(const AreaRecord& area, const std::string& mask) {
  // An empty mask selects no area here, whatever ListMaskMatches would make of it.
  return !mask.empty() && ListMaskMatches(area.Tag, mask);
}

bool EntryNames(const std::string& entry, const FidoAddress& address) {
  return ParseAddress(entry) == address;
}

bool ListNames(const std::vector<std::string>& list, const FidoAddress& address) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return EntryNames(entry, address); });
}

std::optional<size_t> FindLinkAt(const Config& config, const FidoAddress& address) {
  for (size_t i = 0; i < config.links.size(); ++i) {
    if (EntryNames(config.links[i].Link, address)) return i;
  }
  return std::nullopt;
}

bool RefuseCommand(Context& ctx, const std::string& message) {
  ctx.console.WriteError("[(tovo)->(error)] " + message + "\n");
  ctx.log.Line('!', " %s", message.c_str());
  return false;
}

std::optional<FidoAddress> CommandAddress(Context& ctx, const std::string& text, const char* what) {
  std::optional<FidoAddress> address = ParseCommandAddress(text);
  if (!address) {
    // The returned false is dropped, since the empty optional already tells the caller.
    RefuseCommand(ctx, StringPrintf("%s (%s) is not an address of the form zone:net/node[.point]",
                                    what, text.c_str()));
  }
  return address;
}

}  // namespace quvix
