#include "quvix/outbound/forward.h"

#include <optional>
#include <vector>

#include "quvix/foundation/text.h"

namespace quvix {

std::vector<Destination> ChooseDestinations(Context& ctx, ForwardedFile& file,
                                            const AreaRecord& area, const DestinationFilter& keep) {
  std::vector<Destination> chosen;
  file.destinations.clear();
  for (const std::string& entry : area.Link) {
    const std::optional<size_t> found = ctx.config.FindLink(entry);
    const LinkRecord* link = found ? &ctx.config.links[*found] : nullptr;
    if (!keep(entry, link) || link == nullptr) continue;
    chosen.push_back(Destination{*link, entry});
    file.destinations.push_back(entry);
  }
  return chosen;
}

Handed SendQueued(Context& ctx, TicNamer& namer, const QueuedDelivery& entry,
                  const LinkRecord& link, const std::string& scratch_dir, FlowBatch& batch,
                  SpareTic* spare) {
  ForwardedFile file;
  file.spare = spare;
  file.name = entry.name;
  file.source = entry.source;
  file.sent_from = entry.sent_from;
  file.passthrough = entry.passthrough;
  if (entry.passthrough) file.shared_copy = entry.source;
  file.scratch_dir = scratch_dir;
  file.tic_text = [&entry](const Destination&, const std::vector<std::string>&) {
    return entry.tic;
  };
  return HandToLink(ctx, namer, file, Destination{link, entry.address}, batch, entry.id);
}

int SendToAreaLinks(Context& ctx, TicNamer& namer, ForwardedFile& file, const AreaRecord& area,
                    const DestinationFilter& keep, const BeforeSend& before_send,
                    const AfterSend& after_send) {
  int sent = 0;
  for (const Destination& dest : ChooseDestinations(ctx, file, area, keep)) {
    before_send(dest);
    const bool ok = SendToLink(ctx, namer, file, dest);
    if (ok) ++sent;
    if (after_send) after_send(dest, ok);
  }
  return sent;
}

}  // namespace quvix
