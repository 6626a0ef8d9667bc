#include "quvix/manager/commands.h"

#include "quvix/foundation/text.h"
#include "quvix/manager/answer.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// Area 0 for the head of a template, or none in a system without areas.
const AreaRecord* FirstArea(const Context& ctx) {
  return ctx.config.areas.empty() ? nullptr : &ctx.config.areas.front();
}

// Whether the template of an answer can be read. When it cannot (not set, missing or not
// readable), logs '!' naming it and answers with a line saying that the text is not available,
// so that the link never gets an empty message.
bool TemplateReadable(Context& ctx, ManagerRun& run, const char* key,
                      const OptionalSetting& template_path) {
  if (!template_path) {
    ctx.log.Line('!', " (%s) not defined, the answer says its text is not available", key);
  } else if (!ctx.disk.OpenRead(*template_path)) {
    ctx.log.Line('!',
                 " template (%s) of (%s) can't be read, the answer says its text is not available",
                 template_path->c_str(), key);
  } else {
    return true;
  }
  CreateAnswer(ctx, run, {std::string(kTextNotAvailable) + "\r"});
  return false;
}

enum class ListKind { kList, kQuery };

void ListAnswer(Context& ctx, ManagerRun& run, const char* key,
                const OptionalSetting& template_path, ListKind kind) {
  if (!TemplateReadable(ctx, run, key, template_path)) return;
  const LinkRecord& link = ctx.config.links[run.request_link];
  run.reply_lines.Clear();
  PrintBegin(ctx, template_path, run.reply_lines, ManagerSubject(FirstArea(ctx), &link));
  for (size_t i = 0; i < ctx.config.areas.size(); ++i) {
    const AreaRecord& area = ctx.config.areas[i];
    // LIST names an area once for every group entry of the link that equals its group; QUERY
    // once for every subscriber entry that is the link.
    const std::vector<std::string>& entries = kind == ListKind::kList ? link.Group : area.Link;
    const std::string& wanted = kind == ListKind::kList ? area.Group : link.Link;
    for (const std::string& entry : entries) {
      SetStatus(ctx, run, i, run.request_link);
      if (!EqualsNoCase(entry, wanted)) continue;
      Gener(ctx, template_path, run.reply_lines,
            ManagerSubject(&area, &link, run.status_marks[run.request_link]), kGenerAreaMode);
    }
  }
  // The tail is printed for no area in particular: its area macros print as blanks.
  PrintEnd(ctx, template_path, run.reply_lines, ManagerSubject(nullptr, &link));
  CreateAnswer(ctx, run, run.reply_lines.lines());
}

}  // namespace

void TemplateAnswer(Context& ctx, ManagerRun& run, const char* key,
                    const OptionalSetting& template_path) {
  if (!TemplateReadable(ctx, run, key, template_path)) return;
  const LinkRecord& link = ctx.config.links[run.request_link];
  run.reply_lines.Clear();
  PrintBegin(ctx, template_path, run.reply_lines, ManagerSubject(FirstArea(ctx), &link));
  CreateAnswer(ctx, run, run.reply_lines.lines());
}

void ProcessCommands(Context& ctx, ManagerRun& run, const std::string& command) {
  ctx.log.Line('K', " (ProcessCommands)");
  const std::string word = ToUpperAscii(command);
  ctx.log.Line('A', " running (%s) command", word.c_str());
  const MainSettings& m = ctx.config.main;
  LinkRecord& link = ctx.config.links[run.request_link];
  if (word == "HELP") {
    TemplateAnswer(ctx, run, "HELPTEMPLATE", run.InWorkDir(m.HELPTEMPLATE));
  } else if (word == "PAUSE") {
    if (link.Status == LinkStatus::kPassive) {
      run.answer.Add(ctx, " you are already in passive mode\r\n");
      return;
    }
    TemplateAnswer(ctx, run, "PAUSETEMPLATE", run.InWorkDir(m.PAUSETEMPLATE));
    link.Status = LinkStatus::kPassive;
  } else if (word == "RESUME") {
    if (link.Status == LinkStatus::kActive) {
      run.answer.Add(ctx, " you are already in active mode\r\n");
      return;
    }
    TemplateAnswer(ctx, run, "RESUMETEMPLATE", run.InWorkDir(m.RESUMETEMPLATE));
    link.Status = LinkStatus::kActive;
  } else if (word == "LIST") {
    ListAnswer(ctx, run, "LISTTEMPLATE", run.InWorkDir(m.LISTTEMPLATE), ListKind::kList);
  } else if (word == "QUERY") {
    ListAnswer(ctx, run, "QUERYTEMPLATE", run.InWorkDir(m.QUERYTEMPLATE), ListKind::kQuery);
  }
}

void SetStatus(Context& ctx, ManagerRun& run, size_t area_index, size_t link_index) {
  ctx.log.Line('K', " (SetStatus)");
  const std::string& chars = ctx.config.main.TemplateChars;
  auto mark_at = [&](size_t i) { return i < chars.size() ? chars[i] : ' '; };
  const AreaRecord& area = ctx.config.areas[area_index];
  const LinkRecord& link = ctx.config.links[link_index];
  const bool passive = link.Status == LinkStatus::kPassive;
  char mark = passive ? mark_at(0) : mark_at(2);
  if (ListedNoCase(area.ReadOnly, link.Link)) mark = passive ? mark_at(3) : mark_at(1);
  if (!ListedNoCase(area.Link, link.Link)) mark = mark_at(3);
  run.status_marks[link_index] = std::string(1, mark) + " ";
}

}  // namespace quvix
