/*
 * Picks the links of an area that get a file, hands queued deliveries to their links, and tells
 * which queued deliveries need no more sending. Each delivery is rebuilt as a ForwardedFile from
 * its queue entry and goes through HandToLink, which may leave flow lines in the caller's
 * FlowBatch. SendQueuedFile also passes a received TIC along as a spare that the first delivery
 * may use up. QueuedDeliverySettled looks for traces of an earlier delivery before it looks for
 * reasons to drop the entry.
 */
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
    // keep runs before the null test so that it can log an entry without a configured link; such
    // an entry is left out even if keep accepts it.
    if (!keep(entry, link) || link == nullptr) continue;
    chosen.push_back(Destination{*link, entry});
    file.destinations.push_back(entry);
  }
  return chosen;
}

Handed SendQueued(Context& ctx, TicNamer& namer, const QueuedDelivery& entry,
                  const LinkRecord& link, const std::string& scratch_dir, FlowBatch& batch) {
  ForwardedFile file = ForwardedFile::Queued(entry, scratch_dir);
  return HandToLink(ctx, namer, file, Destination{link, entry.address}, batch, entry.id);
}

void SendQueuedFile(Context& ctx, TicNamer& namer, FlowBatch& batch,
                    const std::vector<QueuedDelivery>& entries,
                    const std::vector<Destination>& dests, const std::string& scratch_dir,
                    const std::optional<ReceivedTic>& received,
                    const std::function<void(size_t)>& before,
                    const std::function<void(size_t, Handed)>& after) {
  SpareTic spare;
  if (received) {
    TakeOverReceivedTic(ctx, namer, batch, dests.empty() ? nullptr : &dests[0], *received, &spare);
  }
  for (size_t i = 0; i < entries.size() && i < dests.size(); ++i) {
    before(i);
    ForwardedFile file = ForwardedFile::Queued(entries[i], scratch_dir);
    if (i == 0) file.spare = spare;
    const Handed handed = HandToLink(
        ctx, namer, file, Destination{dests[i].link, entries[i].address}, batch, entries[i].id);
    // HandToLink clears the spare's dir when it writes into that TIC; without this copy back, the
    // removal after the loop would delete the TIC just used.
    if (i == 0) spare = file.spare;
    after(i, handed);
  }
  // The first destination failed before its TIC was written.
  if (!spare.dir.empty()) (void)ctx.disk.Remove(spare.dir + spare.name);
}

namespace {

// A queued delivery the link no longer wants: it has become passive (a hatched file goes to
// passive links as well), or has left the file's area (or the area is gone). Logs 'A' why it
// is dropped; false when it still wants it.
bool NoLongerWanted(Context& ctx, const QueuedDelivery& entry, const LinkRecord& link) {
  if (link.Status == LinkStatus::kPassive && !entry.hatched) {
    ctx.log.Line('A', " link (%s) is passive, queued file (%s) dropped", entry.address.c_str(),
                 entry.name.c_str());
    return true;
  }
  const std::string tag = ParseTic(entry.tic).area;
  // A TIC without an area cannot be checked against a Link list, so the delivery stays wanted.
  if (tag.empty()) return false;
  const std::optional<size_t> area = ctx.config.FindArea(tag);
  if (area && ListedNoCase(ctx.config.areas[*area].Link, entry.address)) return false;
  ctx.log.Line('A', " link (%s) left area (%s), queued file (%s) dropped", entry.address.c_str(),
               tag.c_str(), entry.name.c_str());
  return true;
}

}  // namespace

bool QueuedDeliverySettled(Context& ctx, const QueuedDelivery& entry, const LinkRecord* link,
                           const FlowNames& flow_names) {
  // The traces of an earlier run come before the reasons to drop, so that a delivery already made
  // is not logged as dropped.
  if (!entry.placed_tic.empty() && flow_names.Names(ctx.disk, entry.placed_tic)) return true;
  if (link != nullptr && link->OutboundMode != OutboundModeType::kBso &&
      BoxHoldsTic(ctx, Destination{*link, entry.address}, entry.tic)) {
    return true;
  }
  if (link == nullptr) {
    ctx.log.Line('!', " link (%s) not found, queued file (%s) dropped", entry.address.c_str(),
                 entry.name.c_str());
    return true;
  }
  if (NoLongerWanted(ctx, entry, *link)) return true;
  FileInfo info;
  // Size and mtime must both equal those in the entry: a file of the same size but with another
  // mtime counts as gone.
  if (!ctx.disk.Stat(entry.source, &info) || info.size != entry.size || info.mtime != entry.mtime) {
    ctx.log.Line('!', " queued file (%s) for link (%s) is no longer there, dropped",
                 entry.source.c_str(), entry.address.c_str());
    return true;
  }
  return false;
}

}  // namespace quvix
