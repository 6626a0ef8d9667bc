// The per-link send loop: the links of an area that get a file, in the order of the area's Link
// list, and the queued deliveries of a received file made one after the other. The toss
// (forwarding a received file) and the hatch (a local file) both choose their destinations
// through it; each says which links get the file and what it logs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quvix/config/area_record.h"
#include "quvix/config/link_record.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/outbound.h"
#include "quvix/outbound/stranded_tics.h"
#include "quvix/run/context.h"
#include "quvix/tic/tic_namer.h"
#include "quvix/tic/tic_record.h"

namespace quvix {

// Decides for one entry of the area's Link list whether it gets the file. link is the first
// configured link whose Link equals the entry ignoring case, nullptr when there is none. The
// caller logs its own reasons for leaving an entry out.
using DestinationFilter = std::function<bool(const std::string& entry, const LinkRecord* link)>;

// The destinations of file: for each entry of area.Link in order, keep is asked (and logs its
// reasons for leaving an entry out); the chosen entries become file.destinations, so that
// every TIC can name all of them.
std::vector<Destination> ChooseDestinations(Context& ctx, ForwardedFile& file,
                                            const AreaRecord& area, const DestinationFilter& keep);

// Hands a queued delivery to its link (link: the configured link of entry.address), a box TIC
// written in scratch_dir first (absolute, ending in "/"), the flow lines of a BSO link kept in
// batch, which marks the entry done once they are appended. kFailed (logged with '!' and the
// reason) when the link did not get it.
Handed SendQueued(Context& ctx, TicNamer& namer, const QueuedDelivery& entry,
                  const LinkRecord& link, const std::string& scratch_dir, FlowBatch& batch);

// Whether a queued delivery needs no more sending. An earlier run made it before it was killed:
// a flow file already names its TIC (flow_names: killed after the append, before it marked the
// delivery done), or its TIC lies in the link's box (killed after it placed the TIC). Or it is
// dropped, logged with its reason: the link (link: the configured link of entry.address) is
// gone, no longer wants it (passive, unless the file was hatched: a hatch sends to passive
// links too; or out of the file's area), or the data file is gone or no longer the file queued.
bool QueuedDeliverySettled(Context& ctx, const QueuedDelivery& entry, const LinkRecord* link,
                           const FlowNames& flow_names);

// Makes the queued deliveries of one received file, entries[i] to dests[i], in order, as
// SendQueued does; before(i) is called before each and after(i, what became of it) after it.
// The received TIC, when given, is the outbound's to dispose of: it becomes the TIC of the
// first destination where it can (TakeOverReceivedTic) and is removed otherwise.
void SendQueuedFile(Context& ctx, TicNamer& namer, FlowBatch& batch,
                    const std::vector<QueuedDelivery>& entries,
                    const std::vector<Destination>& dests, const std::string& scratch_dir,
                    const std::optional<ReceivedTic>& received,
                    const std::function<void(size_t)>& before,
                    const std::function<void(size_t, Handed)>& after);

}  // namespace quvix
