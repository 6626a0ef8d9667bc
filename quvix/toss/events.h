// The event file: actions that the sysop attaches to the arrival of files of given names.
//
//   EVENT "NODELIST.ZIP"
//   {
//     EXECUTE "command"      run through the shell and waited for; exit code not looked at
//     LOGWRITE "text"        log line with mark 'U'
//     CREATEFLAG "file"      created empty unless it exists ("EVENT": the event's own file)
//     DELETE "file"          deleted, a missing file is no error ("EVENT": the event's file)
//     RENAMETO "name"        the event's own file renamed to the name (replacing)
//   }
//
// "The event's own file" is the file named in the EVENT line, in the events' directory.
#pragma once

#include <string>

#include "quvix/base/log.h"
#include "quvix/platform/disk.h"
#include "quvix/run/context.h"

namespace quvix {

// The room of an EVENT name and of an action's value.
inline constexpr size_t kEventNameChars = 29;
inline constexpr size_t kEventActionChars = 255;

// Reads the event file from its beginning and carries out, in file order, every block whose
// EVENT name equals file_name ignoring case (names are compared as text, not as masks).
// Blocks of other names are passed over unchecked. Relative names (the event file's too) are
// taken from dir (absolute, ending in "/"; the toss gives HOMEDIR), and EXECUTE commands run
// there. Fatal: a missing event file ("OPEN"), a block without "{" or "}", an unknown keyword
// or a too long value inside a matching block.
void RunEvents(Context& ctx, const std::string& dir, const std::string& events_file,
               const std::string& file_name);
void RunEvents(Disk& disk, Log& log, const std::string& dir, const std::string& events_file,
               const std::string& file_name);

}  // namespace quvix
