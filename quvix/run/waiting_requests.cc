/*
 * Keeps the list of area requests that wait for an uplink, one text line each, between runs. A
 * caller reads the list into memory, adds, expires or joins entries there, and then saves it. The
 * changed flag ties these steps together: whatever alters the list sets it, and saving does
 * nothing without it and clears it on success. Joining also alters the area record it is given,
 * which is not saved here.
 */
#include "quvix/run/waiting_requests.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "quvix/config/area_record.h"
#include "quvix/config/config.h"
#include "quvix/config/limits.h"
#include "quvix/config/rewrite.h"
#include "quvix/foundation/text.h"
#include "quvix/platform/clock.h"
#include "quvix/platform/line_reader.h"

namespace quvix {
namespace {

constexpr size_t kWaitingLineRoom = 255;

std::string InDir(std::string dir, const char* name) {
  if (!dir.empty()) AddBackslash(dir);
  return dir + name;
}

bool ParseEntry(const std::string& line, WaitingRequest* out) {
  std::istringstream words(line);
  std::string since, rest;
  // Exactly four words make an entry; a fifth refuses the line. On false, out may be partly filled
  // and must be dropped.
  if (!(words >> out->tag >> out->requester >> out->uplink >> since) || (words >> rest)) {
    return false;
  }
  if (since.empty() ||
      !std::all_of(since.begin(), since.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // Eighteen digits always fit in 64 bits, while a longer number could make stoll throw; the
  // digits after the eighteenth are cut off.
  out->since = std::stoll(since.substr(0, 18));
  return true;
}

}  // namespace

WaitingRequests ReadWaitingRequests(ConfigIo& io, const std::string& dir) {
  WaitingRequests waiting;
  const std::string path = InDir(dir, kWaitingRequestsFile);
  std::unique_ptr<InputFile> file = io.disk.OpenRead(path);
  if (!file) return waiting;
  LineReader reader(std::move(file));
  std::string line;
  while (reader.Next(&line, kWaitingLineRoom)) {
    if (line.empty()) continue;
    WaitingRequest entry;
    if (!ParseEntry(line, &entry)) {
      io.log.Line('!', " bad line in (%s) dropped", path.c_str());
      // Makes the next save write the file without the bad line.
      waiting.changed = true;
      continue;
    }
    waiting.entries.push_back(std::move(entry));
  }
  return waiting;
}

bool SaveWaitingRequests(ConfigIo& io, const std::string& dir, WaitingRequests& waiting) {
  if (!waiting.changed) return true;
  const std::string path = InDir(dir, kWaitingRequestsFile);
  if (waiting.entries.empty()) {
    Status removed = io.disk.Remove(path);
    // A failed removal matters only if the file is still there; with no file, the empty list is
    // already on disk.
    if (!removed.ok() && io.disk.FileClass(path) != 0) {
      io.log.Line('!', " can't remove (%s): %s", path.c_str(), removed.message().c_str());
      return false;
    }
    waiting.changed = false;
    return true;
  }
  std::string content;
  for (const WaitingRequest& e : waiting.entries) {
    content += e.tag + " " + e.requester + " " + e.uplink + " " + std::to_string(e.since) + "\r\n";
  }
  if (!ReplaceConfigFile(io, dir, kWaitingRequestsNames, OldFile::kDrop, content)) {
    // changed stays set, so a later save tries again.
    return false;
  }
  waiting.changed = false;
  return true;
}

void DropExpiredRequests(ConfigIo& io, WaitingRequests& waiting, int64_t now) {
  const int64_t room = static_cast<int64_t>(kWaitingRequestDays) * kSecondsPerDay;
  auto expired = [&](const WaitingRequest& e) {
    // A request aged exactly the limit stays, as does one dated later than now, whose age is
    // negative.
    if (now - e.since <= room) return false;
    io.log.Line('A', " request of (%s) for area (%s) waited more than %d days, dropped",
                e.requester.c_str(), e.tag.c_str(), kWaitingRequestDays);
    return true;
  };
  auto end = std::remove_if(waiting.entries.begin(), waiting.entries.end(), expired);
  if (end != waiting.entries.end()) {
    waiting.entries.erase(end, waiting.entries.end());
    waiting.changed = true;
  }
}

bool IsWaiting(const WaitingRequests& waiting, const std::string& tag) {
  return std::any_of(waiting.entries.begin(), waiting.entries.end(),
                     [&](const WaitingRequest& e) { return EqualsNoCase(e.tag, tag); });
}

void AddWaitingRequest(WaitingRequests& waiting, WaitingRequest request) {
  for (const WaitingRequest& e : waiting.entries) {
    // The first request keeps its time: asking again does not lengthen the wait.
    if (EqualsNoCase(e.tag, request.tag) && EqualsNoCase(e.requester, request.requester)) return;
  }
  waiting.entries.push_back(std::move(request));
  waiting.changed = true;
}

// Takes every entry for the area's tag off the list, whether its requester is connected or
// refused, and returns those connected.
std::vector<std::string> JoinWaitingRequesters(ConfigIo& io, WaitingRequests& waiting,
                                               AreaRecord& area) {
  std::vector<std::string> joined;
  std::vector<WaitingRequest> kept;
  for (WaitingRequest& e : waiting.entries) {
    if (!EqualsNoCase(e.tag, area.Tag)) {
      kept.push_back(std::move(e));
      continue;
    }
    waiting.changed = true;
    const std::optional<size_t> found = io.config.FindLink(e.requester);
    const LinkRecord* link = found ? &io.config.links[*found] : nullptr;
    const char* refusal = nullptr;
    // The first check that fails gives the reason. The test for an existing subscription precedes
    // the one for a full area, so a link already in a full area is passed over without a refusal
    // in the log.
    if (link == nullptr) {
      refusal = "is no link";
    } else if (!ListedNoCase(link->Group, area.Group)) {
      refusal = "has not the area's group";
    } else if (link->Security < area.ReadSecurity) {
      refusal = "has not enough security";
    } else if (ListedNoCase(area.Link, e.requester)) {
      continue;  // already subscribed: nothing to do
    } else if (area.Link.size() >= kMaxAreaLinks) {
      refusal = "finds the area full";
    }
    if (refusal) {
      io.log.Line('A', " waiting link (%s) %s, not connected to new area (%s)", e.requester.c_str(),
                  refusal, area.Tag.c_str());
      continue;
    }
    // Added at once, so that the checks for the next entries see this link, both as a duplicate
    // and in the area's count.
    area.Link.push_back(e.requester);
    joined.push_back(e.requester);
    io.log.Line('A', " waiting link (%s) connected to new area (%s)", e.requester.c_str(),
                area.Tag.c_str());
  }
  // The loop has moved the kept entries out of the old list, so it must be replaced even when
  // nothing matched.
  waiting.entries = std::move(kept);
  return joined;
}

}  // namespace quvix
