/*
 * Turns a link's configuration record into readable text. LinkInfoLines joins plain fields with
 * the results of Delivery and AreasReceived, and InfoAnswer passes the lines to CreateAnswer for
 * the link that run.request_link selects.
 */
#include "quvix/manager/link_info.h"

#include "quvix/foundation/text.h"
#include "quvix/manager/answer.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// The flavour's enum value indexes the name table directly, so the table must keep the order of
// the enum and grow with it.
std::string Delivery(const LinkRecord& link) {
  static const char* const kBsoFlavours[] = {"Normal", "Direct", "Hold", "Crash", "Immediate"};
  if (link.OutboundMode == OutboundModeType::kBso) {
    return std::string("BSO, flavour ") + kBsoFlavours[static_cast<int>(link.BSOFlavour)];
  }
  // Any mode other than kBso and kBox reads as a long file box.
  const char* box = link.OutboundMode == OutboundModeType::kBox ? "file box" : "long file box";
  const char* flavour = link.BoxFlavour == BoxFlavourType::kHold ? "Hold" : "Direct";
  return StringPrintf("%s, flavour %s", box, flavour);
}

// Counted afresh from the area table; an area adds one however often its list names the link.
size_t AreasReceived(const Context& ctx, const LinkRecord& link) {
  size_t count = 0;
  for (const AreaRecord& area : ctx.config.areas) {
    if (ListedNoCase(area.Link, link.Link)) ++count;
  }
  return count;
}

}  // namespace

std::vector<std::string> LinkInfoLines(const Context& ctx, size_t link_index) {
  const LinkRecord& link = ctx.config.links[link_index];
  std::string groups;
  // Groups "A" and "B" give "A, B".
  for (const std::string& g : link.Group) groups += (groups.empty() ? "" : ", ") + g;
  if (groups.empty()) groups = "none";
  const bool passive = link.Status == LinkStatus::kPassive;
  return {
      "Your record at this station:\r",
      " address        " + link.Link + "\r",
      " our aka        " + link.Aka + "\r",
      " groups         " + groups + "\r",
      " security       " + std::to_string(link.Security) + "\r",
      std::string(" status         ") + (passive ? "passive (paused)" : "active") + "\r",
      " delivery       " + Delivery(link) + "\r",
      " areas received " + std::to_string(AreasReceived(ctx, link)) + "\r",
  };
}

void InfoAnswer(Context& ctx, ManagerRun& run) {
  CreateAnswer(ctx, run, LinkInfoLines(ctx, run.request_link));
}

}  // namespace quvix
