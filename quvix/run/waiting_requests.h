// Requests for areas that this system does not carry yet and that the manager passed on to an
// uplink's robot. They wait in a small file beside the configuration ("waiting.req" in HOMEDIR)
// until the uplink's first TIC for the area creates it; the toss then subscribes every waiting
// requester and forgets the entries. Entries that wait too long are dropped.
//
// File layout: one entry a line, "TAG REQUESTER UPLINK SINCE" (SINCE in seconds since the
// epoch), lines ending with CR LF. The file is replaced whole through a temporary file, so a
// run killed while writing leaves the old list or the new one, never a part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quvix/config/config.h"
#include "quvix/config/file_names.h"

namespace quvix {

struct AreaRecord;

inline constexpr char kWaitingRequestsFile[] = "waiting.req";
inline constexpr TableFileNames kWaitingRequestsNames{kWaitingRequestsFile, "waiting.$$$",
                                                      "waiting.bak", false};
// Days a forwarded request waits for its area before it is dropped.
inline constexpr int kWaitingRequestDays = 30;

struct WaitingRequest {
  std::string tag;        // upper case, a plain area tag
  std::string requester;  // the requesting link's address as it is subscribed
  std::string uplink;     // the Link of the uplink the request went to
  int64_t since = 0;      // when it was forwarded
};

struct WaitingRequests {
  std::vector<WaitingRequest> entries;
  bool changed = false;  // entries differ from the file
};

// Reads dir/waiting.req (dir absolute, ending in "/"). A missing file gives no entries; a line
// that is no entry is dropped with a '!' log line.
WaitingRequests ReadWaitingRequests(ConfigIo& io, const std::string& dir);

// Writes the entries back when they changed (removing the file when none is left). False, after
// a '!' log line, when the old file stayed.
bool SaveWaitingRequests(ConfigIo& io, const std::string& dir, WaitingRequests& waiting);

// Drops the entries forwarded more than kWaitingRequestDays before now, each with an 'A' line.
void DropExpiredRequests(ConfigIo& io, WaitingRequests& waiting, int64_t now);

// True when a request for tag (ignoring case) is already waiting.
bool IsWaiting(const WaitingRequests& waiting, const std::string& tag);

// Adds an entry unless the same requester already waits for the tag.
void AddWaitingRequest(WaitingRequests& waiting, WaitingRequest request);

// For an area just created: adds to area.Link every requester waiting for its tag that is a
// configured link allowed into the area (its groups hold the area's group, its security
// reaches the area's read security, the list has room), logging 'A' for each, and removes
// the tag's entries (also of requesters refused, each with an 'A' line). Returns the
// addresses added, in the order they waited.
std::vector<std::string> JoinWaitingRequesters(ConfigIo& io, WaitingRequests& waiting,
                                               AreaRecord& area);

}  // namespace quvix
