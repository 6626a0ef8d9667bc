// The manager's netmail: answers to the requester, and what a run writes once its changes are
// saved. Answers are kept in the run until then, so no answer tells of a change that a killed
// or failed run did not save.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "quvix/manager/manager_run.h"

namespace quvix {

struct Context;

// The subject of every answer of the manager.
inline constexpr char kAnswerSubject[] = "status changes";
// Private, Kill/Sent and Local.
inline constexpr uint16_t kAnswerAttributes = 0x0181;

// A message from this system with the manager's tear line, origin line and PID; the caller
// fills addresses, names and subject.
OutgoingMessage ManagerMessage(const Context& ctx);

// CreateAnswer: one answer to the current request, from the address the request was sent to,
// to its sender, with the given lines as its body. Logs 'K' " (CreateAnswer)"; the message is
// written by SaveAndDeliver.
void CreateAnswer(Context& ctx, ManagerRun& run, const std::vector<std::string>& lines);

// What WriteOutgoing did: how many messages it could not write, and the requests
// (PendingMessage::request) of which one was not written.
struct WrittenMessages {
  size_t failed = 0;
  std::set<std::string> unanswered;
};

// Writes the run's messages into NETMAILOUT, in order and as one batch (WriteNewMessages: on
// disk together, names included, before this returns), with a '!' line for each that could not
// be written (NETMAILOUT not set included), and empties the list.
WrittenMessages WriteOutgoing(Context& ctx, ManagerRun& run);

// Writes the area and link files (and the waiting requests); only when they were saved, the
// files asked for again (SendResends), the run's messages into NETMAILOUT and then the request
// files moved or deleted, each only when every message it was answered with was written (one that
// was not stays in NETMAILIN, to be answered again by the next run). False, after a '!' line, when
// the tables could not be saved: nothing was then sent, answered or disposed of, and the requests
// stay for the next run.
bool SaveAndDeliver(Context& ctx, ManagerRun& run);

}  // namespace quvix
