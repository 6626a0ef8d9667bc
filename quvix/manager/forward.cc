/*
 * Finds an uplink that offers a requested area, queues a netmail to its robot and records who is
 * waiting. ForwardRequest first looks for the tag among the waiting requests, then through the
 * uplinks' list files, which are parsed once and kept in the run. It returns true whenever it has
 * added an answer line, refusals included, and false only when it added none, so the caller knows
 * whether to answer itself. Messages and waiting entries only gather in the run here; nothing is
 * written to disk.
 */
#include "quvix/manager/forward.h"

#include "quvix/config/limits.h"
#include "quvix/foundation/text.h"
#include "quvix/manager/answer.h"
#include "quvix/manager/subscription.h"
#include "quvix/platform/line_reader.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

constexpr size_t kFechoListLineRoom = 255;

}  // namespace

// The areas a list file names: the first word of every line that is not empty and does not
// begin with ";", in upper case, with the rest of the line (leading blanks removed) as its
// description. Read once per run.
const FechoList& ReadFechoList(Context& ctx, ManagerRun& run, const std::string& list) {
  std::string path = list;
  // The two parts are joined with no separator, so home has to end in one: "/q/" and "up.lst" give
  // "/q/up.lst". The full path is the cache key, so links naming the same file share one parsed
  // list.
  if (!path.empty() && path.front() != '/') path = run.home + path;
  auto cached = run.fecho_lists.find(path);
  if (cached != run.fecho_lists.end()) return cached->second;
  // The entry is made before the file is read, so a file that gives no lines leaves an empty list
  // behind and is not tried again in this run.
  FechoList& read = run.fecho_lists[path];
  LineReader reader(ctx.disk.OpenRead(path));
  std::string line;
  while (reader.Next(&line, kFechoListLineRoom)) {
    if (line.empty() || line.front() == ';') continue;
    const size_t end = line.find_first_of(" \t");
    const std::string tag = ToUpperAscii(line.substr(0, end));
    // A line that starts with a blank has an empty first word and is skipped. When a tag is
    // repeated, the first line wins and later descriptions are dropped. "net.art  Art talk" yields
    // the tag "NET.ART" and the description "Art talk".
    if (tag.empty() || !read.tags.insert(tag).second) continue;
    std::string description = end == std::string::npos ? "" : line.substr(end);
    TrimLeft(description);
    read.areas.push_back({tag, std::move(description)});
  }
  return read;
}

namespace {

const LinkRecord* FindUplink(Context& ctx, ManagerRun& run, const std::string& tag) {
  const std::string upper = ToUpperAscii(tag);
  for (size_t i = 0; i < ctx.config.links.size(); ++i) {
    const LinkRecord& link = ctx.config.links[i];
    // The requester is passed over so that its own request is not sent back to it. Table order
    // decides between several uplinks, and lists after the first match are not read.
    if (i == run.request_link || !link.ForwardRequests || !link.ForwardFechoList) continue;
    if (ReadFechoList(ctx, run, *link.ForwardFechoList).tags.count(upper)) return &link;
  }
  return nullptr;
}

void AnswerForwarded(Context& ctx, ManagerRun& run, const std::string& tag,
                     const std::string& uplink) {
  run.answer.Add(ctx, StringPrintf(" request for area (%s) forwarded to (%s)\r\n", tag.c_str(),
                                   uplink.c_str()));
}

}  // namespace

bool IsForwardableTag(const std::string& word) {
  if (word.empty() || word.size() > kAreaTagChars || !IsTagWord(word)) return false;
  // A wildcard word is a mask over many areas, while an uplink request and a waiting entry each
  // stand for a single tag.
  return word.find_first_of("*?[]\\ ") == std::string::npos;
}

PendingMessage UplinkRequestMessage(const Context& ctx, const LinkRecord& uplink,
                                    std::vector<std::string> lines, std::string request) {
  PendingMessage m{ManagerMessage(ctx), std::move(lines), std::move(request)};
  m.header.origin = ParseAddress(uplink.Aka);
  m.header.destination = ParseAddress(uplink.Link);
  m.header.to = SettingText(uplink.ForwardRobot);
  m.header.subject = SettingText(uplink.ForwardPassword);
  return m;
}

bool ForwardRequest(Context& ctx, ManagerRun& run, const std::string& word) {
  if (!IsForwardableTag(word)) return false;
  for (const WaitingRequest& e : run.waiting.entries) {
    if (!EqualsNoCase(e.tag, word)) continue;
    const std::string uplink = e.uplink;  // the entry moves when the list grows
    // The requester joins the wait at the same uplink without a second netmail. Returning right
    // after this also matters because the append may invalidate the loop's iterator.
    AddWaitingRequest(run.waiting, {ToUpperAscii(word), run.request_addr, uplink, ctx.clock.Now()});
    AnswerForwarded(ctx, run, word, uplink);
    ctx.log.Line('A', " request for area (%s) already forwarded to (%s)", word.c_str(),
                 uplink.c_str());
    return true;
  }
  const LinkRecord* uplink = FindUplink(ctx, run, word);
  if (!uplink) return false;

  // The area will be created with the uplink's settings; a link that could not join it is
  // told so now instead of waiting in vain.
  const LinkRecord& link = ctx.config.links[run.request_link];
  const std::string group = SettingText(uplink->AutoCreateGroup);
  // Group and security are checked only for an uplink with AutoCreate on. Both refusals return
  // true, as their answer line is already added and the caller must not add that the area does not
  // exist.
  if (uplink->AutoCreate && !HasGroup(link, group)) {
    run.answer.Add(ctx, StringPrintf(" it's not your group (%s)\r\n", group.c_str()));
    ctx.log.Line('A', " group (%s) incorrect", group.c_str());
    return true;
  }
  // Equal levels pass: with a DefaultReadSecurity of 20, a link at 20 is let through and one at 10
  // is refused.
  if (uplink->AutoCreate && link.Security < uplink->DefaultReadSecurity) {
    run.answer.Add(ctx, " not enough security\r\n");
    ctx.log.Line('A', " not enough security for link (%s). (%d) < (%d)", link.Link.c_str(),
                 link.Security, uplink->DefaultReadSecurity);
    return true;
  }

  // The request's file name travels with the message, so the request is kept for the next run if
  // this netmail can't be written. The word "net.art" becomes the body line "+NET.ART" with its
  // CR.
  run.outgoing.push_back(
      UplinkRequestMessage(ctx, *uplink, {"+" + ToUpperAscii(word) + "\r"}, run.request_file));
  AddWaitingRequest(run.waiting,
                    {ToUpperAscii(word), run.request_addr, uplink->Link, ctx.clock.Now()});
  AnswerForwarded(ctx, run, word, uplink->Link);
  ctx.log.Line('A', " request for area (%s) forwarded to (%s) robot (%s)", word.c_str(),
               uplink->Link.c_str(), SettingText(uplink->ForwardRobot).c_str());
  return true;
}

}  // namespace quvix
