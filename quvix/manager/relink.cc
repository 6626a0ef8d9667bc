/*
 * Asks an uplink again for areas by way of one netmail to its robot. Relink checks the two command
 * words, the uplink's settings and the outbox first, so a refusal comes before any message is
 * built. RequestedTags then collects the tags, and the message goes through the outgoing list of a
 * ManagerRun made for this command alone.
 */
#include "quvix/manager/relink.h"

#include <set>
#include <utility>
#include <vector>

#include "quvix/base/fatal.h"
#include "quvix/foundation/text.h"
#include "quvix/manager/answer.h"
#include "quvix/manager/command_args.h"
#include "quvix/manager/forward.h"
#include "quvix/manager/manager_run.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

bool IsSet(const OptionalSetting& setting) { return setting && !setting->empty(); }

// The tags, in upper case and each once, of the areas of mask that the uplink is subscribed to.
std::vector<std::string> RequestedTags(const Config& config, const std::string& mask,
                                       const LinkRecord& uplink) {
  // Parsed once here, as the area lists are searched by address and not by the text of the link's
  // record.
  const FidoAddress address = ParseAddress(uplink.Link);
  std::vector<std::string> tags;
  std::set<std::string> seen;
  for (const AreaRecord& area : config.areas) {
    if (!AreaMaskMatches(area, mask) || !ListNames(area.Link, address)) continue;
    // Folded to upper case before the set sees it, so "Abc" and "ABC" give one request line.
    std::string tag = ToUpperAscii(area.Tag);
    if (seen.insert(tag).second) tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace

bool Relink(Context& ctx, const std::string& mask_word, const std::string& uplink_word) {
  ctx.log.Line('K', " (Relink)");
  const std::optional<std::string> mask = CommandAreaMask(mask_word);
  if (!mask) {
    return RefuseCommand(ctx, "area mask (" + mask_word + ") is not a mask of area tags");
  }
  const std::optional<FidoAddress> address = CommandAddress(ctx, uplink_word, "uplink address");
  if (!address) return false;
  const std::optional<size_t> found = FindLinkAt(ctx.config, *address);
  if (!found) {
    return RefuseCommand(ctx, "uplink address (" + uplink_word + ") is not a link of links.ctl");
  }
  const LinkRecord& uplink = ctx.config.links[*found];
  // Both settings are needed for the request. The pair carries the setting's name so that the
  // refusal can say which one is missing without showing a value.
  for (const auto& [setting, name] : {std::pair{&uplink.ForwardRobot, "ForwardRobot"},
                                      std::pair{&uplink.ForwardPassword, "ForwardPassword"}}) {
    if (!IsSet(*setting)) {
      return RefuseCommand(
          ctx, "link (" + uplink.Link + ") has no " + name + ": its robot cannot be asked");
    }
  }
  ManagerRun run(ctx);
  // ManagerRun leaves outbox empty when NETMAILOUT is unset or blank.
  if (run.outbox.empty()) {
    return RefuseCommand(ctx, "(NETMAILOUT) not defined, no netmail can be written");
  }

  const std::vector<std::string> tags = RequestedTags(ctx.config, *mask, uplink);
  if (tags.empty()) {
    ctx.log.Line('*', " no area of mask (%s) is received from (%s), no netmail written",
                 mask->c_str(), uplink.Link.c_str());
    // Having nothing to ask for counts as success, not as a refused command.
    return true;
  }
  std::vector<std::string> lines;
  lines.reserve(tags.size());
  for (const std::string& tag : tags) lines.push_back("+" + tag + "\r");
  // The empty last argument stands for no request file, as this message answers none.
  run.outgoing.push_back(UplinkRequestMessage(ctx, uplink, std::move(lines), ""));
  if (WriteOutgoing(ctx, run).failed != 0) {
    Fatal("RELINK", 0, /*show_line=*/false, "netmail to (%s) not written, nothing requested",
          uplink.Link.c_str());
  }
  // Logged only after the write succeeded, so the log names no area whose request was not written.
  for (const std::string& tag : tags) {
    ctx.log.Line('A', " area (%s) requested again from (%s)", tag.c_str(), uplink.Link.c_str());
  }
  ctx.log.Line('A', " %zu area(s) requested from (%s) robot (%s)", tags.size(), uplink.Link.c_str(),
               SettingText(uplink.ForwardRobot).c_str());
  return true;
}

}  // namespace quvix
