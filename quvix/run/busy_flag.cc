#include "quvix/run/busy_flag.h"

#include <cerrno>
#include <charconv>

#include "quvix/foundation/fresh_file.h"
#include "quvix/platform/line_reader.h"

namespace quvix {
namespace {

constexpr std::string_view kFlagWord = "quvix ";
constexpr size_t kFlagReadRoom = 200;

std::optional<BusyFlagOwner> ReadOwner(Disk& disk, const std::string& path);

}  // namespace

std::string FormatBusyFlag(const BusyFlagOwner& owner) {
  return std::string(kFlagWord) + std::to_string(owner.pid) + " " + owner.boot_id + "\n";
}

std::optional<BusyFlagOwner> ParseBusyFlag(std::string_view text) {
  if (text.substr(0, kFlagWord.size()) != kFlagWord) return std::nullopt;
  text.remove_prefix(kFlagWord.size());
  BusyFlagOwner owner;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), owner.pid);
  if (ec != std::errc() || owner.pid <= 0 || end == text.data() + text.size() || *end != ' ')
    return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty() || text.find_first_of(" \r\n") != std::string_view::npos) return std::nullopt;
  owner.boot_id = std::string(text);
  return owner;
}

bool IsStaleOwner(const BusyFlagOwner& owner, const std::string& boot_id,
                  const std::function<bool(int)>& running) {
  if (boot_id.empty()) return !running(owner.pid);
  return owner.boot_id != boot_id || !running(owner.pid);
}

BusyFlag::BusyFlag(Disk& disk, std::string path, BusyFlagOwner self,
                   std::function<bool(int)> running)
    : disk_(disk), path_(std::move(path)), self_(std::move(self)), running_(std::move(running)) {}

bool BusyFlag::Create() {
  // The flag appears with its owner already in it: written under a working name and linked to
  // the flag's name, which fails when the flag exists. A run killed at any moment never leaves
  // an empty flag, which would block every later start. The flag is found in any letter case,
  // so the link goes to the spelling a flag already has (and fails on it).
  const std::string flag = disk_.Resolve(path_);
  std::string own;
  auto out = CreateFresh(
      disk_, [this](int attempt) { return WorkingName(path_, self_.pid, attempt); }, &own, &error_);
  if (out) {
    Status written = out->Write(FormatBusyFlag(self_));
    Status closed = out->Close();
    if (written.ok() && closed.ok()) {
      error_ = disk_.HardLink(own, flag);
      (void)disk_.Remove(own);
      if (error_.ok()) {
        held_ = true;
        return true;
      }
      if (error_.code() == EEXIST) return false;
    } else {
      (void)disk_.Remove(own);
    }
  }
  // Where no file can be written beside the flag, or the file system has no hard links: an
  // exclusive create (which also counts a namesake in another letter case as the flag).
  out = disk_.OpenWrite(path_, WriteMode::kExclusive, &error_);
  if (!out) return false;
  Status written = out->Write(FormatBusyFlag(self_));
  Status closed = out->Close();
  held_ = true;  // the file is ours even when its text could not be written
  error_ = written.ok() ? closed : written;
  return true;
}

std::vector<std::string> BusyFlag::RemoveOrphans() {
  if (!held_) return {};
  return RemoveOrphanedWorkingNames(disk_, path_, self_.pid, running_);
}

namespace {

std::optional<BusyFlagOwner> ReadOwner(Disk& disk, const std::string& path) {
  LineReader reader(disk.OpenRead(path));
  std::string line;
  if (!reader.Next(&line, kFlagReadRoom)) return std::nullopt;
  return ParseBusyFlag(line);
}

}  // namespace

std::optional<BusyFlagOwner> BusyFlag::StaleOwner() {
  std::optional<BusyFlagOwner> owner = ReadOwner(disk_, path_);
  holder_ = owner;
  if (!owner || !IsStaleOwner(*owner, self_.boot_id, running_)) return std::nullopt;
  return owner;
}

BusyFlag::Outcome BusyFlag::Take() {
  if (Create()) return Outcome::kTaken;
  if (error_.code() != EEXIST) return Outcome::kNotWritten;
  std::optional<BusyFlagOwner> stale = StaleOwner();
  if (!stale) return Outcome::kBusy;
  // Two starts may find the same stale flag. Each moves the flag aside under a name of its
  // own; only the one that moved the stale flag itself (not a fresh flag of the other) goes on,
  // and the exclusive create decides again.
  const std::string aside = path_ + ".stale." + std::to_string(self_.pid);
  if (!disk_.Rename(path_, aside).ok()) {
    if (!Create()) return Outcome::kBusy;
    stale_owner_ = *stale;
    return Outcome::kReplacedStale;
  }
  std::optional<BusyFlagOwner> moved = ReadOwner(disk_, aside);
  if (!moved || moved->pid != stale->pid || moved->boot_id != stale->boot_id) {
    holder_ = moved;  // the fresh flag of another start, put back
    (void)disk_.RenameNoReplace(aside, path_);
    return Outcome::kBusy;
  }
  (void)disk_.Remove(aside);
  if (!Create()) return error_.code() == EEXIST ? Outcome::kBusy : Outcome::kNotWritten;
  stale_owner_ = *stale;
  return Outcome::kReplacedStale;
}

bool BusyFlag::HeldByAnother() {
  if (disk_.FileClass(path_) == 0) return false;
  return !StaleOwner().has_value();
}

void BusyFlag::Release() {
  if (!held_) return;
  (void)disk_.Remove(path_);
  held_ = false;
}

}  // namespace quvix
