// OLDCHECK: the idle-link check. For every link with OldCheckDays set, the TICs that have
// waited in its outbound for at least that many days are deleted with their files: in its
// T-Mail box (short or long name by OutboundMode), or, for a BSO link, the old TICs that its
// flow files queue, taken out of the flow files with the data-file line before them. A link
// that lost files may be set passive (OldCheckSetPassive) and warned by netmail from its
// OldCheckTemplate (OldCheckSendMessage). The link file is written back at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quvix/config/link_record.h"
#include "quvix/run/context.h"

namespace quvix {

class LineList;

// The age of a file in whole days, truncated: (now - mtime) / kSecondsPerDay.
int64_t AgeInDays(int64_t now, int64_t mtime);

// The command: first the check that a killed run recorded, then every link in table order, then
// WriteLinks. Start-up holds the busy flag meanwhile.
void OldCheck(Context& ctx);

// The check of one link, as the command runs it for each.
struct IdleLinkCheck {
  LinkRecord& link;
  int64_t days = 0;   // OldCheckDays as a number, above 0
  LineList& warning;  // the warning being prepared for the link
  std::string base;   // where relative settings are resolved (ends in "/")
  int64_t now = 0;    // the moment of the check, seconds since the epoch
  int deleted = 0;    // old TICs deleted so far
  // Where the check is recorded before it deletes anything (HOMEDIR + kOldCheckJournalFile);
  // "" records nothing, and then neither the link file nor the warning is written by the check.
  std::string journal;
};

// The box check of one link: BOXOUTBOUNDDIR + MakeFileBox(link, flavour is Direct, long_box).
// A missing box is passed over silently. What a check is about to do (the TICs and files it
// deletes, the passive link, its warning) is recorded first, carried out, and the record then
// removed once the link file is saved and the warning written. False when that could not be
// finished: the record stays for the next run.
bool CheckFileBox(Context& ctx, IdleLinkCheck& check, BoxFlavourType flavour, bool long_box);

// The flow-file check of a BSO link: old TICs named with "^" in the node's flow files (in the
// node's outbound directory, BINKTICOUTBOUNDDIR or PASSTHROUGHOUTBOUNDDIR) leave the flow file
// with the data-file line before them, under the node's busy file. A data file goes only when
// it is a copy of the outbound (BINKFILEOUTBOUNDDIR, PASSTHROUGHOUTBOUNDDIR) that no flow file
// queues any more and no delivery still to be made takes its copy from; a file of a file area
// always stays. Recorded and carried out as a box check is; false as there.
bool CheckBsoLink(Context& ctx, IdleLinkCheck& check);

// Writes the warning lines as a netmail message to the link (from its Aka), into NETMAILOUT.
// A message that cannot be written is logged with '!' and gives false.
bool GenerateAnswer(Context& ctx, const std::vector<std::string>& lines, const LinkRecord& link);

}  // namespace quvix
