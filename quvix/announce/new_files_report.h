// The new-files report and the delivery of both reports: sorting the new-files list for an
// announcement, printing it through the files template with per-area sections, and sending a
// report as netmail, as an echomail packet or appended to a text file.
#pragma once

#include <string>
#include <vector>

#include "quvix/announce/announce_run.h"
#include "quvix/config/blocks.h"
#include "quvix/platform/status.h"

namespace quvix {

struct Context;

// Sorts the list in place by the announcement's SORTTYPE (NONE leaves it as it is). Keys are
// compared as unsigned bytes, a shorter key first when it is a prefix of the other; entries
// are exchanged as in a selection by exchange, so equal keys keep the order this gives.
void SortAnnounce(Context& ctx, const AnnounceRecord& ann, std::vector<NewFileEntry>& list);

// Prints the whole new-files report from run.new_files into out: per area a head, one body per
// file and a tail. Only entries whose group and area pass the filters ("ALL" passes all) are
// printed; returns whether any did.
bool GenerateNewFiles(Context& ctx, const AnnounceRun& run, const OptionalSetting& template_path,
                      const std::string& group_filter, const std::string& area_filter,
                      LineList& out);

// Writes the lines as one netmail message into NETMAILPATH. False when it could not be written,
// with the system's reason in *error when given.
bool AnnounceNewFiles(Context& ctx, const AnnounceRecord& ann,
                      const std::vector<std::string>& lines, Status* error = nullptr);

}  // namespace quvix
