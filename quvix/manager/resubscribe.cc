#include "quvix/manager/resubscribe.h"

#include "quvix/base/fatal.h"
#include "quvix/config/rewrite.h"
#include "quvix/foundation/text.h"
#include "quvix/manager/command_args.h"
#include "quvix/manager/manager_run.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// The entries naming from go; with to_text, the first of them is replaced by it instead,
// unless the list names to already.
void MoveEntries(std::vector<std::string>& list, const FidoAddress& from, const FidoAddress& to,
                 const std::string* to_text) {
  bool keep_one = to_text != nullptr && !ListNames(list, to);
  std::vector<std::string> moved;
  moved.reserve(list.size());
  for (std::string& entry : list) {
    if (!EntryNames(entry, from)) {
      moved.push_back(std::move(entry));
    } else if (keep_one) {
      moved.push_back(*to_text);
      keep_one = false;
    }
  }
  list = std::move(moved);
}

}  // namespace

Resubscribed ResubscribeArea(AreaRecord& area, const FidoAddress& from, const FidoAddress& to,
                             const std::string& to_text) {
  if (!ListNames(area.Link, from)) return Resubscribed::kNotReceived;
  // A new link that receives the area already keeps its own marks: the old address only goes.
  const std::string* replacement = ListNames(area.Link, to) ? nullptr : &to_text;
  MoveEntries(area.Link, from, to, replacement);
  MoveEntries(area.ReadOnly, from, to, replacement);
  return replacement ? Resubscribed::kReplaced : Resubscribed::kDropped;
}

bool Resubscribe(Context& ctx, const std::string& mask_word, const std::string& from_word,
                 const std::string& to_word) {
  ctx.log.Line('K', " (Resubscribe)");
  const std::optional<std::string> mask = CommandAreaMask(mask_word);
  if (!mask) {
    return RefuseCommand(ctx, "area mask (" + mask_word + ") is not a mask of area tags");
  }
  const std::optional<FidoAddress> from = CommandAddress(ctx, from_word, "old address");
  if (!from) return false;
  const std::optional<FidoAddress> to = CommandAddress(ctx, to_word, "new address");
  if (!to) return false;
  if (*from == *to) {
    return RefuseCommand(ctx, "old address (" + from_word + ") and new address (" + to_word +
                                  ") name the same system");
  }
  const std::optional<size_t> link = FindLinkAt(ctx.config, *to);
  if (!link) {
    return RefuseCommand(ctx, "new address (" + to_word + ") is not a link of links.ctl");
  }
  const std::string& to_text = ctx.config.links[*link].Link;

  size_t changed = 0;
  for (AreaRecord& area : ctx.config.areas) {
    if (!AreaMaskMatches(area, *mask)) continue;
    const Resubscribed done = ResubscribeArea(area, *from, *to, to_text);
    if (done == Resubscribed::kNotReceived) continue;
    ++changed;
    if (done == Resubscribed::kReplaced) {
      ctx.log.Line('A', " area (%s): link (%s) resubscribed as (%s)", area.Tag.c_str(),
                   from_word.c_str(), to_text.c_str());
    } else {
      ctx.log.Line('A', " area (%s): link (%s) unsubscribed, (%s) receives it already",
                   area.Tag.c_str(), from_word.c_str(), to_text.c_str());
    }
  }
  if (changed == 0) {
    ctx.log.Line('*', " no area of mask (%s) is received by (%s), areas.ctl not written",
                 mask->c_str(), from_word.c_str());
    return true;
  }
  const ManagerRun run(ctx);
  if (!WriteAreas(ctx, run.home)) {
    Fatal("RESUBSCRIBE", 0, /*show_line=*/false,
          "areas.ctl not saved, no area resubscribed (the old file stays)");
  }
  ctx.log.Line('*', " %zu area(s) resubscribed from (%s) to (%s)", changed, from_word.c_str(),
               to_text.c_str());
  return true;
}

}  // namespace quvix
