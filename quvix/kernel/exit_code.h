// The exit codes of quvix, for cron, a mailer's hook and systemd.
#pragma once

namespace quvix {

inline constexpr int kExitOk = 0;     // the command ran, also when it found nothing to do
inline constexpr int kExitFatal = 1;  // a fatal error stopped the run, or its log was lost
inline constexpr int kExitUsage = 2;  // unknown command word or option, wrong arguments
// Another copy holds the busy flag: nothing was done, the next run catches up (EX_TEMPFAIL).
inline constexpr int kExitBusy = 75;

}  // namespace quvix
