// The manager's command words ("%" lines): HELP, PAUSE, RESUME, LIST and QUERY, each answered
// with its own netmail built from its template, and the status marks of the list answers.
#pragma once

#include <cstddef>
#include <string>

#include "quvix/manager/manager_run.h"

namespace quvix {

struct Context;

// ProcessCommands: carries out one command word for run.request_link. An unknown word does
// nothing (the request's answer already names it).
void ProcessCommands(Context& ctx, ManagerRun& run, const std::string& command);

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

}  // namespace quvix
