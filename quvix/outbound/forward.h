// The per-link send loop: hands one file to every link of its area, in the order of the area's
// Link list, by each link's OutboundMode. The toss (forwarding a received file) and the hatch
// (a local file) both go through it; each says which links get the file and what it logs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "quvix/config/area_record.h"
#include "quvix/config/link_record.h"
#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/outbound.h"
#include "quvix/run/context.h"
#include "quvix/tic/tic_namer.h"
#include "quvix/tic/tic_record.h"

namespace quvix {

// Decides for one entry of the area's Link list whether it gets the file. link is the first
// configured link whose Link equals the entry ignoring case, nullptr when there is none. The
// caller logs its own reasons for leaving an entry out.
using DestinationFilter = std::function<bool(const std::string& entry, const LinkRecord* link)>;

// Called for each destination just before the file is handed to it (the caller's log line).
using BeforeSend = std::function<void(const Destination&)>;

// Called for each destination once the writer is done with it: whether it got the file.
using AfterSend = std::function<void(const Destination&, bool sent)>;

// The destinations of file: for each entry of area.Link in order, keep is asked (and logs its
// reasons for leaving an entry out); the chosen entries become file.destinations, so that
// every TIC can name all of them.
std::vector<Destination> ChooseDestinations(Context& ctx, ForwardedFile& file,
                                            const AreaRecord& area, const DestinationFilter& keep);

// Hands a queued delivery to its link (link: the configured link of entry.address), a box TIC
// written in scratch_dir first (ending in "/"), the flow lines of a BSO link kept in batch,
// which marks the entry done once they are appended. kFailed (logged with '!' and the reason)
// when the link did not get it. A spare TIC (nullptr for none) is written into when the TIC
// goes where it lies.
Handed SendQueued(Context& ctx, TicNamer& namer, const QueuedDelivery& entry,
                  const LinkRecord& link, const std::string& scratch_dir, FlowBatch& batch,
                  SpareTic* spare = nullptr);

// Hands file to the links of its area in two passes. First the destinations are chosen: for
// each entry of area.Link in order, keep is asked (and logs its reasons for leaving an entry
// out); the chosen entries become file.destinations, so that every TIC can name all of them.
// Then, for each chosen destination in order, before_send is called, the file handed to the link
// (SendToLink) and after_send called (when given). Returns how many destinations got the file; a
// failed delivery is logged by the writer and does not stop the loop.
int SendToAreaLinks(Context& ctx, TicNamer& namer, ForwardedFile& file, const AreaRecord& area,
                    const DestinationFilter& keep, const BeforeSend& before_send,
                    const AfterSend& after_send = nullptr);

}  // namespace quvix
