#include "quvix/manager/answer.h"

#include <set>

#include "quvix/config/rewrite.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/version.h"
#include "quvix/manager/resend.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// Moves or deletes the request files, except those whose answers were not all written: they
// stay in NETMAILIN, and the next run carries them out (finding its changes made) and answers
// them again. The deletions are made together first; the log then tells of every disposal in
// order.
void Dispose(Context& ctx, ManagerRun& run, const std::set<std::string>& unanswered) {
  std::vector<std::string> doomed;
  for (const Disposal& d : run.disposals) {
    if (d.kind == Disposal::Kind::kDelete && unanswered.count(d.file) == 0)
      doomed.push_back(run.netmail + d.file);
  }
  const std::vector<Status> deleted = ctx.disk.RemoveAll(doomed);
  size_t next_deleted = 0;
  for (const Disposal& d : run.disposals) {
    if (unanswered.count(d.file) != 0) {
      ctx.log.Line('!', " msg (%s) stays in (%s): its answer was not written", d.file.c_str(),
                   run.netmail.c_str());
      continue;
    }
    if (!d.log_line.empty()) ctx.log.Line('A', "%s", d.log_line.c_str());
    const std::string from = run.netmail + d.file;
    if (d.kind == Disposal::Kind::kMove) {
      // A message never replaces another: tossers number messages anew in an emptied
      // directory, so the same name comes again and again.
      Status why;
      const std::string kept = MoveToFreeName(ctx.disk, ctx.log, from, d.to_dir, d.file, &why);
      if (kept.empty()) {
        ctx.log.Line('!', " can't move (%s) to (%s): %s", from.c_str(), d.to_dir.c_str(),
                     why.message().c_str());
      } else if (kept != d.file) {
        ctx.log.Line('*', " msg (%s) kept as (%s%s), the name was taken", d.file.c_str(),
                     d.to_dir.c_str(), kept.c_str());
      }
    } else if (!deleted[next_deleted++].ok()) {
      ctx.log.Line('!', " Can't delete file (%s)", from.c_str());
    }
  }
  run.disposals.clear();
}

}  // namespace

WrittenMessages WriteOutgoing(Context& ctx, ManagerRun& run) {
  WrittenMessages written;
  if (run.outbox.empty()) {
    for (const PendingMessage& m : run.outgoing) {
      ctx.log.Line('!', " (NETMAILOUT) not defined, message to (%s) not written",
                   AddressToText(m.header.destination).c_str());
      ++written.failed;
    }
    run.outgoing.clear();
    return written;
  }
  // One batch: the messages are flushed to disk together.
  std::vector<MessageToWrite> batch;
  batch.reserve(run.outgoing.size());
  for (const PendingMessage& m : run.outgoing) batch.push_back({&m.header, &m.lines});
  std::vector<Status> why;
  const std::vector<std::optional<std::string>> paths =
      WriteNewMessages(ctx, batch, run.outbox, &why);
  for (size_t i = 0; i < run.outgoing.size(); ++i) {
    if (paths[i]) continue;
    const PendingMessage& m = run.outgoing[i];
    ctx.log.Line('!', " couldn't write message to (%s) into (%s): %s",
                 AddressToText(m.header.destination).c_str(), run.outbox.c_str(),
                 why[i].message().c_str());
    ++written.failed;
    if (!m.request.empty()) written.unanswered.insert(m.request);
  }
  run.outgoing.clear();
  return written;
}

OutgoingMessage ManagerMessage(const Context& ctx) {
  OutgoingMessage m;
  m.from = ctx.config.main.ANSWERNAME;
  m.subject = kAnswerSubject;
  m.tearline = std::string("--- ") + kProgramName + " " + kVersionLong;
  m.origin_text = ctx.config.main.ORIGIN;
  m.pid = std::string(kProgramName) + " " + kVersionLong;
  m.attributes = kAnswerAttributes;
  return m;
}

void CreateAnswer(Context& ctx, ManagerRun& run, const std::vector<std::string>& lines) {
  ctx.log.Line('K', " (CreateAnswer)");
  PendingMessage m{ManagerMessage(ctx), lines, run.request_file};
  m.header.origin = run.request.destination;
  m.header.destination = run.request.origin;
  m.header.to = run.request.from;
  run.outgoing.push_back(std::move(m));
}

bool SaveAndDeliver(Context& ctx, ManagerRun& run) {
  bool saved = WriteAreas(ctx, run.home) && WriteLinks(ctx, run.home);
  if (!saved) {
    ctx.log.Line('!', " area and link files not saved: no request carried out, all stay");
    run.outgoing.clear();
    run.disposals.clear();
    run.resends.clear();
    return false;
  }
  // The files asked for again go out first: a run killed before the requests are disposed of
  // carries them out again, which sends a file twice at worst, never not at all.
  SendResends(ctx, run);
  // Messages first: a run killed before the waiting list is saved forwards the request again
  // on its next run, which is harmless; the other order could lose the forwarded request.
  const std::set<std::string> unanswered = WriteOutgoing(ctx, run).unanswered;
  if (!SaveWaitingRequests(ctx, run.home, run.waiting)) {
    ctx.log.Line('!', " waiting requests not saved: the requests stay for the next run");
    run.disposals.clear();
    return false;
  }
  Dispose(ctx, run, unanswered);
  return true;
}

}  // namespace quvix
