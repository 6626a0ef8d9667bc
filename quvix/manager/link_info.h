// The manager's INFO answer: the requesting link's own record as this station keeps it, so a
// sysop can check what the other side has configured. The password is never part of it.
#pragma once

#include <string>
#include <vector>

#include "quvix/manager/manager_run.h"

namespace quvix {

struct Context;

// The lines of the record (each ending with CR): address, this station's Aka for the link,
// groups, security, status, delivery (file box, long file box or BSO, and the flavour) and the
// number of areas the link receives.
std::vector<std::string> LinkInfoLines(const Context& ctx, size_t link_index);

// InfoAnswer: those lines as their own answer to run.request_link.
void InfoAnswer(Context& ctx, ManagerRun& run);

}  // namespace quvix
