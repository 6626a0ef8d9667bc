// The program's busy flag (WORKFLAG): one copy of quvix at a time changes files. A run that
// changes files creates the flag exclusively at start-up and removes it when it ends, also
// after a fatal error; the flag names the process and the boot of the host that made it, so
// that the flag of a run that was killed (its process gone, or the host rebooted since) is
// known as stale and replaced. A flag without that content (made by hand or by another
// program) blocks until the sysop removes it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quvix/platform/disk.h"

namespace quvix {

struct BusyFlagOwner {
  int pid = 0;
  std::string boot_id;
};

// "quvix <pid> <boot id>" and a line end.
std::string FormatBusyFlag(const BusyFlagOwner& owner);

// The owner a flag's text names; nullopt for any other text (a flag made by hand or another
// program's).
std::optional<BusyFlagOwner> ParseBusyFlag(std::string_view text);

// True when the owner is a run of an earlier boot, or of this boot whose process is gone.
bool IsStaleOwner(const BusyFlagOwner& owner, const std::string& boot_id,
                  const std::function<bool(int)>& running);

class BusyFlag {
 public:
  enum class Outcome {
    kTaken,          // this run made the flag
    kReplacedStale,  // a stale flag was replaced (stale_owner() tells whose)
    kBusy,           // another copy holds it
    kNotWritten,     // the flag could not be made (error() tells why)
  };

  // The flag at path for the process `self` of boot `boot_id`; running tells whether a process
  // still runs.
  BusyFlag(Disk& disk, std::string path, BusyFlagOwner self, std::function<bool(int)> running);

  [[nodiscard]] Outcome Take();
  // For commands that change nothing: true when a flag is there that is not stale.
  [[nodiscard]] bool HeldByAnother();
  // Once the flag is held: removes the working names of the flag that runs killed while they
  // took it left behind (their processes gone). Returns the paths removed.
  std::vector<std::string> RemoveOrphans();
  // Deletes the flag, only when this run made it.
  void Release();

  bool held() const { return held_; }
  const std::string& path() const { return path_; }
  const BusyFlagOwner& stale_owner() const { return stale_owner_; }
  // After kBusy or a true HeldByAnother: the run that the flag names, nullopt when its text
  // names none (a flag made by hand).
  const std::optional<BusyFlagOwner>& holder() const { return holder_; }
  const Status& error() const { return error_; }

 private:
  bool Create();
  // The owner named by an existing flag, if it is stale; holder_ keeps whom it names.
  std::optional<BusyFlagOwner> StaleOwner();

  Disk& disk_;
  std::string path_;
  BusyFlagOwner self_;
  std::function<bool(int)> running_;
  bool held_ = false;
  BusyFlagOwner stale_owner_;
  std::optional<BusyFlagOwner> holder_;
  Status error_;
};

}  // namespace quvix
