// The request scan of the file echo manager (MGR, and TOSSMGR after the toss): every stored
// message in NETMAILIN that a configured link sent to one of the robot names with its password
// in the subject is carried out line by line ("+" subscribe, "-" unsubscribe, "%" command) and
// answered; the area and link files are then rewritten.
//
// A request is carried out in memory; the files are saved first, then the answers written, and
// only then is the request moved to REQDIR or deleted. A message from ANSWERNAME (this system's
// own answers), from an unknown address or not for the robot stays where it is.
#pragma once

#include <string>

#include "quvix/manager/manager_run.h"

namespace quvix {

struct Context;

// Request messages larger than this are left alone with a '!' line: a request is a few lines.
inline constexpr uint64_t kRequestFileRoom = 1 << 20;

// The header line of every answer.
inline constexpr char kAnswerHeader[] =
    "\r\nanswer for your request:\r\n~~~~~~ ~~~ ~~~~ ~~~~~~~~\r\n\r\n";

// AreaFix: the MGR command, under the busy flag that start-up takes. Its relative settings are
// taken from NETMAILIN (ManagerRun::work_dir).
void AreaFix(Context& ctx);

// Carries out one request line of run.request_link: the line is cut at kRequestLineChars,
// leading blanks and tabs removed, upper-cased, and a "+" or "-" line cut at its first blank;
// a "%" line keeps the word after its command (ParseCommand). Other lines (text, kludges, "--"
// tear lines) are ignored.
void RequestLine(Context& ctx, ManagerRun& run, const std::string& line);

}  // namespace quvix
