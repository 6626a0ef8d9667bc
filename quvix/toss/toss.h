// The toss: every TIC that a mailer left in the inbound is checked against the links and areas,
// its data file forwarded to the area's other links and filed into the area's directory, and
// what arrived is announced at the end.
//
// A data file leaves the inbound only once its copy or rename has succeeded; a toss killed at
// any moment leaves each data file in the inbound with its TIC or in its area, and the next
// run finishes the work.
#pragma once

namespace quvix {

struct Context;

// The TOSS command. Works in INBOUNDDIR and HOMEDIR by turns and ends in HOMEDIR.
void Toss(Context& ctx);

}  // namespace quvix
