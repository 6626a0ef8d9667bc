#include "quvix/outbound/forward.h"

#include <vector>

#include "quvix/foundation/text.h"

namespace quvix {

const LinkRecord* FindLinkRecord(const Config& config, const std::string& address) {
  for (const LinkRecord& link : config.links) {
    if (EqualsNoCase(link.Link, address)) return &link;
  }
  return nullptr;
}

int SendToAreaLinks(Context& ctx, TicNamer& namer, ForwardedFile& file, const AreaRecord& area,
                    const DestinationFilter& keep, const BeforeSend& before_send,
                    const AfterSend& after_send) {
  std::vector<Destination> chosen;
  file.destinations.clear();
  for (const std::string& entry : area.Link) {
    const LinkRecord* link = FindLinkRecord(ctx.config, entry);
    if (!keep(entry, link) || link == nullptr) continue;
    chosen.push_back(Destination{*link, entry});
    file.destinations.push_back(entry);
  }
  int sent = 0;
  for (const Destination& dest : chosen) {
    before_send(dest);
    const bool ok = SendToLink(ctx, namer, file, dest);
    if (ok) ++sent;
    if (after_send) after_send(dest, ok);
  }
  return sent;
}

}  // namespace quvix
