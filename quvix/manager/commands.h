// The manager's command words ("%" lines): HELP, PAUSE, RESUME, INFO, the list commands
// (LIST, QUERY or LINKED, UNLINKED, AVAIL or ALL) and the resends (RESEND, RESCAN), each
// answered with its own netmail, and the status marks of the list answers.
#pragma once

#include <cstddef>
#include <string>

#include "quvix/manager/manager_run.h"

namespace quvix {

struct Context;

// A "%" command as given: its word and the two words after it, all as they came (the caller
// upper-cases request lines); further words are ignored.
struct ManagerCommand {
  std::string word;
  std::string mask;    // a list command's mask; RESEND's file, RESCAN's area
  std::string second;  // RESEND's area, RESCAN's count; the other commands ignore it
  // The word and the words it takes, each after a blank: how answers and the log name the
  // command.
  std::string Text() const;
};

// Splits a command text (the line after its "%") at blanks and tabs.
ManagerCommand ParseCommand(const std::string& text);

// ProcessCommands: carries out one command for run.request_link. An unknown word does nothing
// (the request's answer already names it); commands without a list ignore the mask.
void ProcessCommands(Context& ctx, ManagerRun& run, const ManagerCommand& command);

// Whether the template of an answer can be read. When it cannot (not set, missing or not
// readable), logs '!' naming key and answers with kTextNotAvailable.
bool TemplateReadable(Context& ctx, ManagerRun& run, const char* key,
                      const OptionalSetting& template_path);

// TemplateAnswer: an answer netmail of one template's head, printed for area 0 and the
// requesting link: HELP, PAUSE, RESUME, a wrong password. key names the template's setting.
// A template that cannot be read is logged '!' and the answer is the one line
// kTextNotAvailable.
void TemplateAnswer(Context& ctx, ManagerRun& run, const char* key,
                    const OptionalSetting& template_path);

// The answer of a command whose template cannot be read.
inline constexpr char kTextNotAvailable[] =
    " the text of this answer is not available, please tell the sysop";

// SetStatus: the link's mark toward the area, from TemplateChars (passive, read-only,
// subscribed, not subscribed; a character the setting lacks counts as a blank), followed by one
// blank, into run.status_marks[link].
void SetStatus(Context& ctx, ManagerRun& run, size_t area, size_t link);
// The mark SetStatus sets, with no log line and nothing set.
std::string StatusMark(const Context& ctx, size_t area, size_t link);
// SetStatus with its mark already worked out (by StatusMark for the same area and link): logs
// as SetStatus does and sets the mark.
void SetStatus(Context& ctx, ManagerRun& run, size_t link, const std::string& mark);

}  // namespace quvix
