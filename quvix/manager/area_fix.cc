#include "quvix/manager/area_fix.h"

#include <optional>

#include "quvix/foundation/files.h"
#include "quvix/foundation/text.h"
#include "quvix/manager/answer.h"
#include "quvix/manager/commands.h"
#include "quvix/manager/subscription.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// The wrong-password answer from BADTEMPLATE, and the message's disposal by BADFIXPASSWORD.
void WrongPassword(Context& ctx, ManagerRun& run, const std::string& name) {
  const MainSettings& m = ctx.config.main;
  TemplateAnswer(ctx, run, "BADTEMPLATE", run.InWorkDir(m.BADTEMPLATE));
  // Neither the subject nor the link's password reaches the log.
  ctx.log.Line('!', " password (%s) is incorrect, must be (%s)", "***", "***");
  Disposal d;
  d.file = name;
  switch (m.BADFIXPASSWORD.action) {
    case PolicyAction::kDelete:
      d.kind = Disposal::Kind::kDelete;
      d.log_line = " msg (" + name + ") unlinked";
      break;
    case PolicyAction::kMove:
      // Without BADDIR the message stays where it is, as the toss leaves a refused file.
      if (!m.BADDIR) {
        ctx.log.Line('!', " (BADDIR) not defined, msg (%s) left in (%s)", name.c_str(),
                     run.netmail.c_str());
        return;
      }
      d.kind = Disposal::Kind::kMove;
      d.to_dir = *run.InWorkDir(m.BADDIR);
      d.log_line = " msg (" + name + ") moved to bad directory";
      break;
    case PolicyAction::kMoveTo:
      d.kind = Disposal::Kind::kMove;
      // Loading refuses MoveTo without its directory.
      d.to_dir = run.InWorkDir(m.BADFIXPASSWORD.dir).value_or("");
      d.log_line =
          " msg (" + name + ") moved to (" + m.BADFIXPASSWORD.dir.value_or("") + ") directory";
      break;
    case PolicyAction::kNone:
      return;
  }
  run.disposals.push_back(std::move(d));
}

// One message file of NETMAILIN.
void HandleMessage(Context& ctx, ManagerRun& run, const std::string& name) {
  const MainSettings& m = ctx.config.main;
  const std::string path = run.netmail + name;
  FileInfo info;
  if (!ctx.disk.Stat(path, &info) || !info.is_regular) {
    ctx.log.Line('!', " (%s) is no message file, skipped", name.c_str());
    return;
  }
  if (info.size > kRequestFileRoom) {
    ctx.log.Line('!', " msg (%s) has %llu bytes, more than a request may have; skipped",
                 name.c_str(), static_cast<unsigned long long>(info.size));
    return;
  }
  run.request_file = name;
  run.request = ReadMessage(ctx.disk, path);
  run.answer.Clear();
  run.answer.Add(ctx, kAnswerHeader);
  run.request_addr = AddressToText(run.request.origin);
  ctx.log.Line('*', " \x10\x10\x10 %s: (%s) <-> (%s)", name.c_str(), run.request_addr.c_str(),
               run.request.from.c_str());

  if (EqualsNoCase(run.request.from, m.ANSWERNAME)) {
    ctx.log.Line('*', " huh :) this message from me");
    return;
  }
  const std::optional<size_t> request_link = ctx.config.FindLink(run.request_addr);
  if (!request_link) {
    ctx.log.Line('!', " message from unknown address (%s)", ToUpperAscii(run.request_addr).c_str());
    return;
  }
  run.request_link = *request_link;
  if (!ListedNoCase(m.ROBOTNAME, run.request.to)) {
    ctx.log.Line('*', " this message not for us (%s)", run.request.to.c_str());
    return;
  }
  if (!EqualsNoCase(run.request.subject, ctx.config.links[run.request_link].Password)) {
    WrongPassword(ctx, run, name);
    return;
  }
  for (const std::string& line : run.request.lines) RequestLine(ctx, run, line);

  Disposal d;
  d.file = name;
  if (m.REQDIR) {
    d.kind = Disposal::Kind::kMove;
    d.to_dir = run.InWorkDir(*m.REQDIR);
  }
  run.disposals.push_back(std::move(d));
  CreateAnswer(ctx, run, run.answer.Finished());
}

}  // namespace

void RequestLine(Context& ctx, ManagerRun& run, const std::string& line) {
  std::string copy = line.substr(0, kRequestLineChars);
  TrimLeft(copy);
  UpperAscii(copy);
  if (copy.empty()) return;
  const char kind = copy[0];
  if (kind != '+' && kind != '-' && kind != '%') return;
  if (kind == '%') {
    // A command keeps the word after it: the mask of a list command.
    const ManagerCommand command = ParseCommand(copy.substr(1));
    const std::string text = command.Text();
    run.answer.Add(ctx, StringPrintf(" processing (%s) command\r\n", text.c_str()));
    ctx.log.Line('*', " processing (%s) command", text.c_str());
    ProcessCommands(ctx, run, command);
    return;
  }
  CutAtBlank(copy);
  const std::string word = copy.substr(1);
  if (kind == '+') {
    run.answer.Add(ctx, StringPrintf(" connecting to area (%s)\r\n", word.c_str()));
    ctx.log.Line('*', " connecting to area (%s)", word.c_str());
    Subscribe(ctx, run, word);
  } else if (word.empty() || word[0] != '-') {
    run.answer.Add(ctx, StringPrintf(" disconnecting from area (%s)\r\n", word.c_str()));
    ctx.log.Line('*', " disconnecting from area (%s)", word.c_str());
    Unscribe(ctx, run, word);
  }
}

void AreaFix(Context& ctx) {
  const MainSettings& m = ctx.config.main;
  ctx.log.Line('K', " (AreaFix)");
  // The busy flag is held from start-up (MGR and TOSSMGR change files), so no toss appends to
  // the area file while this run rewrites it.
  ManagerRun run(ctx);
  if (run.netmail.empty()) {
    ctx.log.Line('!', " netmail directory (NETMAILIN) not defined");
    return;
  }
  // The requests' relative settings are taken from NETMAILIN, which must be a directory.
  run.work_dir = run.netmail;
  FileInfo netmail;
  if (!ctx.disk.Stat(run.netmail, &netmail) || !netmail.is_dir) {
    ctx.log.Line('!', " couldn't change to directory (%s)", run.netmail.c_str());
    return;
  }
  ctx.log.Line('*', " scanning inbound directory for (*.MSG) files");
  const std::vector<std::string> names = ctx.disk.List(run.netmail, "*.MSG");
  if (names.empty()) {
    ctx.log.Line('*', " no one of (*.MSG's) not found.");
    return;
  }
  run.waiting = ReadWaitingRequests(ctx, run.home);
  DropExpiredRequests(ctx, run.waiting, ctx.clock.Now());

  for (const std::string& name : names) {
    // The log lines of a request are written together: a run killed amid one loses at most
    // its lines, and the request stays in NETMAILIN to be carried out again.
    Log::Batch lines(ctx.log);
    HandleMessage(ctx, run, name);
  }

  if (SaveAndDeliver(ctx, run) && m.CREATEFLAGAFTERFIX) {
    TouchFile(ctx.disk, run.InWorkDir(*m.CREATEFLAGAFTERFIX));
  }
}

}  // namespace quvix
