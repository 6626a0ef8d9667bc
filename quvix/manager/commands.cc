/*
 * Carries out one request command: the text is split into words, the upper-cased first word picks
 * the branch, and list, info and resend work is handed on. HELP, PAUSE and RESUME are answered
 * here from a template, queued as a netmail through CreateAnswer. PAUSE and RESUME also change the
 * link in the loaded configuration, so later commands of the run see the new status. The status
 * mark helpers keep working out a mark apart from storing it, so a caller can do either alone.
 */
#include "quvix/manager/commands.h"

#include <algorithm>

#include "quvix/foundation/text.h"
#include "quvix/manager/answer.h"
#include "quvix/manager/link_info.h"
#include "quvix/manager/list_answers.h"
#include "quvix/manager/resend.h"
#include "quvix/run/context.h"

namespace quvix {
namespace {

// Area 0 for the head of a template, or none in a system without areas.
const AreaRecord* FirstArea(const Context& ctx) {
  return ctx.config.areas.empty() ? nullptr : &ctx.config.areas.front();
}

// The next word of text from at, skipping blanks and tabs before it; at moves past it.
std::string NextWord(const std::string& text, size_t* at) {
  const size_t begin = text.find_first_not_of(" \t", *at);
  if (begin == std::string::npos) {
    *at = text.size();
    return "";
  }
  // A last word has no blank after it, and the minimum turns that npos into the text's length, so
  // the position never passes the end. For "LIST  NET*" the scan starts at 4, the mask runs from 6
  // to 10, and the next call finds no word.
  const size_t end = std::min(text.find_first_of(" \t", begin), text.size());
  *at = end;
  return text.substr(begin, end - begin);
}

// Decides whether Text shows the second word: "LIST A B" is named "LIST A", but "RESEND F A" keeps
// all three words.
bool TakesTwoWords(const std::string& word) {
  return EqualsNoCase(word, "RESEND") || EqualsNoCase(word, "RESCAN");
}

}  // namespace

bool TemplateReadable(Context& ctx, ManagerRun& run, const char* key,
                      const OptionalSetting& template_path) {
  if (!template_path) {
    // The opened file is only a probe and is dropped at once; PrintBegin is later given the path,
    // not this handle.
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

std::string ManagerCommand::Text() const {
  std::string text = word;
  if (!mask.empty()) text += " " + mask;
  if (!second.empty() && TakesTwoWords(word)) text += " " + second;
  return text;
}

ManagerCommand ParseCommand(const std::string& text) {
  ManagerCommand c;
  const size_t word_end = std::min(text.find_first_of(" \t"), text.size());
  c.word = text.substr(0, word_end);
  size_t at = word_end;
  c.mask = NextWord(text, &at);
  c.second = NextWord(text, &at);
  return c;
}

void TemplateAnswer(Context& ctx, ManagerRun& run, const char* key,
                    const OptionalSetting& template_path) {
  if (!TemplateReadable(ctx, run, key, template_path)) return;
  const LinkRecord& link = ctx.config.links[run.request_link];
  // The run shares this buffer between answers, so without clearing it the text of an earlier one
  // could be sent again in this one.
  run.reply_lines.Clear();
  PrintBegin(ctx, template_path, run.reply_lines, ManagerSubject(FirstArea(ctx), &link));
  CreateAnswer(ctx, run, run.reply_lines.lines());
}

void ProcessCommands(Context& ctx, ManagerRun& run, const ManagerCommand& command) {
  ctx.log.Line('K', " (ProcessCommands)");
  const std::string word = ToUpperAscii(command.word);
  const std::string mask = ToUpperAscii(command.mask);
  ctx.log.Line('A', " running (%s) command",
               ManagerCommand{word, mask, ToUpperAscii(command.second)}.Text().c_str());
  const MainSettings& m = ctx.config.main;
  // A reference into the link table, not a copy: the status set below must land in the
  // configuration itself.
  LinkRecord& link = ctx.config.links[run.request_link];
  if (word == "HELP") {
    TemplateAnswer(ctx, run, "HELPTEMPLATE", run.InWorkDir(m.HELPTEMPLATE));
  } else if (word == "PAUSE") {
    // A repeated PAUSE adds one line to the request's own answer and queues no separate netmail.
    if (link.Status == LinkStatus::kPassive) {
      run.answer.Add(ctx, " you are already in passive mode\r\n");
      return;
    }
    TemplateAnswer(ctx, run, "PAUSETEMPLATE", run.InWorkDir(m.PAUSETEMPLATE));
    // The status is set after the template is printed, so the printing sees the link as it was
    // before the command. It is set even when the template could not be read, because
    // TemplateAnswer reports no failure.
    link.Status = LinkStatus::kPassive;
  } else if (word == "RESUME") {
    if (link.Status == LinkStatus::kActive) {
      run.answer.Add(ctx, " you are already in active mode\r\n");
      return;
    }
    TemplateAnswer(ctx, run, "RESUMETEMPLATE", run.InWorkDir(m.RESUMETEMPLATE));
    link.Status = LinkStatus::kActive;
  } else if (word == "INFO") {
    InfoAnswer(ctx, run);
  } else if (word == "LIST") {
    ListAnswer(ctx, run, ListKind::kList, mask);
  } else if (word == "QUERY" || word == "LINKED") {
    ListAnswer(ctx, run, ListKind::kQuery, mask);
  } else if (word == "UNLINKED") {
    ListAnswer(ctx, run, ListKind::kUnlinked, mask);
  } else if (word == "AVAIL" || word == "ALL") {
    ListAnswer(ctx, run, ListKind::kAvail, mask);
  } else if (word == "RESEND") {
    // The resend commands get the words as they came, not the upper-cased copy used for the list
    // commands.
    ResendAnswer(ctx, run, command.mask, command.second);
  } else if (word == "RESCAN") {
    RescanAnswer(ctx, run, command.mask, command.second);
  }
}

std::string StatusMark(const Context& ctx, size_t area_index, size_t link_index) {
  const std::string& chars = ctx.config.main.TemplateChars;
  auto mark_at = [&](size_t i) { return i < chars.size() ? chars[i] : ' '; };
  const AreaRecord& area = ctx.config.areas[area_index];
  const LinkRecord& link = ctx.config.links[link_index];
  const bool passive = link.Status == LinkStatus::kPassive;
  char mark = passive ? mark_at(0) : mark_at(2);
  if (ListedNoCase(area.ReadOnly, link.Link)) mark = passive ? mark_at(3) : mark_at(1);
  // This test comes last so that absence from the area's Link list overrides the marks chosen
  // above. With TemplateChars "PR+-", an active link in both lists goes from "+" to "R"; if it is
  // missing from Link it ends as "-".
  if (!ListedNoCase(area.Link, link.Link)) mark = mark_at(3);
  return std::string(1, mark) + " ";
}

void SetStatus(Context& ctx, ManagerRun& run, size_t link_index, const std::string& mark) {
  ctx.log.Line('K', " (SetStatus)");
  // One mark is kept per link, with no note of its area, so setting the mark for another area
  // replaces it.
  run.status_marks[link_index] = mark;
}

void SetStatus(Context& ctx, ManagerRun& run, size_t area_index, size_t link_index) {
  SetStatus(ctx, run, link_index, StatusMark(ctx, area_index, link_index));
}

}  // namespace quvix
