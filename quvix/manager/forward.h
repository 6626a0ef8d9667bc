// Passing a request for an area this system does not carry on to an uplink: the links with
// ForwardRequests on whose ForwardFechoList names the tag are asked, the first one's robot gets
// a netmail "+TAG", and the request waits (quvix/run/waiting_requests.h) until the uplink's
// first TIC creates the area and the toss subscribes the requester.
#pragma once

#include <string>
#include <vector>

#include "quvix/manager/manager_run.h"

namespace quvix {

struct Context;

// The ForwardFechoList file at list (relative to HOMEDIR), read on first use and kept in
// run.fecho_lists: an unreadable file offers nothing.
const FechoList& ReadFechoList(Context& ctx, ManagerRun& run, const std::string& list);

// True when word is a tag that can be passed on: not empty, at most an area tag's room, and
// without wildcard, blank, "/" or control characters.
bool IsForwardableTag(const std::string& word);

// The netmail that asks an uplink's robot for areas: from the uplink's Aka to its address, to
// its ForwardRobot, with its ForwardPassword as subject, and lines (each ended with CR) as its
// body. request names the request in NETMAILIN it was made for ("" for none).
PendingMessage UplinkRequestMessage(const Context& ctx, const LinkRecord& uplink,
                                    std::vector<std::string> lines, std::string request);

// For a "+" word that matched no area. Returns false when no uplink's list names the tag (the
// caller then answers that the area does not exist); otherwise the answer line is added: the
// request was forwarded (or already waits), or the uplink's new area would not admit the link.
// A tag already waiting is not forwarded a second time.
bool ForwardRequest(Context& ctx, ManagerRun& run, const std::string& word);

}  // namespace quvix
