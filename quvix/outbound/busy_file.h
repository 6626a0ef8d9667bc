// The node busy file of the BinkleyTerm-style outbound (<base>.bsy): while it exists, the
// mailer and this program keep their hands off the node's flow files.
#pragma once

#include <cstdint>
#include <string>

#include "quvix/run/context.h"

namespace quvix {

// How long the writer waits for a mailer to release a node's busy file.
inline constexpr int kBusyWaitMillis = 60000;
inline constexpr int kBusyPollMillis = 100;
// A node busy file older than this is left over from a run that was killed.
inline constexpr int64_t kStaleBusySeconds = 12 * 3600;

// Holds a node's BSO busy file (<base>.bsy) for its lifetime: created exclusively, waiting
// (polling every kBusyPollMillis, up to wait_millis) while another program holds it; when the
// wait runs out, logs '!' " busy flag (%s) still present, going on" and goes on without it;
// later appends of the run to that node then do not wait again. A busy file that names a
// process no longer running, or older than kStaleBusySeconds, is removed with a '!' line. The
// file holds this process's id. Removes the file on destruction only if this object created it.
class BusyFile {
 public:
  BusyFile(Context& ctx, const std::string& path, int wait_millis = kBusyWaitMillis);
  ~BusyFile();
  BusyFile(const BusyFile&) = delete;
  BusyFile& operator=(const BusyFile&) = delete;
  bool held() const { return held_; }

 private:
  bool TryCreate(Status* error);
  // Removes the busy file when the process it names is gone or it is older than
  // kStaleBusySeconds (logged with '!'); true when it is gone.
  bool RemoveIfStale();

  Context& ctx_;
  std::string path_;
  bool held_ = false;
};

// Removes the working names of node busy files (<base>.bsy.<pid>) throughout the outbound whose
// process no longer runs: a run killed between writing one and linking it leaves it behind.
// Logged with '!'. bink_outbound_dir ends in "/".
void RemoveOrphanedBusyWorkingNames(Context& ctx, const std::string& bink_outbound_dir);

}  // namespace quvix
