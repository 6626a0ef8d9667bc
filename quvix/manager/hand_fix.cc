/*
 * Carries out one manager command in the name of each matching link. HandFix builds a single
 * ManagerRun and loads the waiting requests into it once; HandOne then resets the request fields
 * for a link and hands the rest of the command to Subscribe, Unscribe or ProcessCommands.
 * SaveAndDeliver follows before the next link is taken up.
 */
#include "quvix/manager/hand_fix.h"

#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/manager/answer.h"
#include "quvix/manager/commands.h"
#include "quvix/manager/manager_run.h"
#include "quvix/manager/subscription.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

void HandOne(Context& ctx, ManagerRun& run, size_t index, const std::string& command) {
  const LinkRecord& link = ctx.config.links[index];
  run.request_link = index;
  run.request_addr = link.Link;
  // Replaced whole, so no field of the previous link's request carries over.
  run.request = NetmailMessage{};
  run.request.origin = ParseAddress(link.Link);
  run.request.destination = ParseAddress(link.Aka);
  run.answer.Clear();

  // "+ my.area" becomes "+ MY.AREA": kind is '+', and rest is "MY.AREA" once the blank is trimmed.
  std::string work = ToUpperAscii(command);
  if (work.empty()) return;
  const char kind = work[0];
  if (kind != '+' && kind != '-' && kind != '%') return;
  const char* what = kind == '+'   ? " connecting to area (%s)"
                     : kind == '-' ? " disconnecting from area (%s)"
                                   : " processing (%s) command";
  ctx.log.Line('*', what, work.c_str());
  std::string rest = work.substr(1);
  TrimLeft(rest);
  if (kind == '+') {
    Subscribe(ctx, run, rest);
  } else if (kind == '-') {
    Unscribe(ctx, run, rest);
  } else {
    ProcessCommands(ctx, run, ParseCommand(rest));
  }
}

}  // namespace

void HandFix(Context& ctx, const std::string& link_mask, const std::string& command) {
  ctx.log.Line('K', " (HandFix)");
  ctx.log.Line('*', " virtual handfix mode :)");
  // The busy flag is held from start-up (HAND changes files): no toss appends a created area
  // to the area file while it is rewritten here.
  ManagerRun run(ctx);
  run.waiting = ReadWaitingRequests(ctx, run.home);
  DropExpiredRequests(ctx, run.waiting, ctx.clock.Now());
  for (size_t i = 0; i < ctx.config.links.size(); ++i) {
    if (!MatchMask(ctx.config.links[i].Link, link_mask)) continue;
    HandOne(ctx, run, i, command);
    // Reached even when HandOne returned early on an empty or unknown command.
    SaveAndDeliver(ctx, run);
  }
}

}  // namespace quvix
