#include "quvix/foundation/fresh_file.h"

#include <cerrno>
#include <charconv>

#include "quvix/foundation/text.h"

namespace quvix {
namespace {

constexpr std::string_view kStaleWord = "stale.";

// A run of decimal digits that is a positive process id; 0 otherwise.
int ParsePid(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return 0;
  int pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return pid;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view NameOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<OutputFile> CreateFresh(Disk& disk,
                                        const std::function<std::string(int)>& candidate,
                                        std::string* made, Status* error, WriteMode mode) {
  Status why;
  for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
    const std::string path = candidate(attempt);
    if (auto out = disk.OpenWrite(path, mode, &why)) {
      *made = path;
      return out;
    }
    if (why.code() != EEXIST) break;
  }
  if (why.ok()) why = Status::Error("create (" + candidate(0) + "): no free name", EEXIST);
  if (error) *error = why;
  return nullptr;
}

std::unique_ptr<OutputFile> CreateTemporary(Disk& disk, const std::string& temp, std::string* made,
                                            Status* error, WriteMode mode) {
  (void)disk.Remove(temp);
  return CreateFresh(
      disk,
      [&temp](int attempt) { return attempt == 0 ? temp : temp + "." + std::to_string(attempt); },
      made, error, mode);
}

std::string WorkingName(const std::string& path, int pid, int attempt) {
  std::string name = path + "." + std::to_string(pid);
  if (attempt > 0) name += "." + std::to_string(attempt);
  return name;
}

int WorkingNameOwner(std::string_view path_name, std::string_view name) {
  if (name.size() <= path_name.size() + 1 || name[path_name.size()] != '.' ||
      !EqualsNoCase(name.substr(0, path_name.size()), path_name)) {
    return 0;
  }
  std::string_view rest = name.substr(path_name.size() + 1);
  if (rest.substr(0, kStaleWord.size()) == kStaleWord)
    return ParsePid(rest.substr(kStaleWord.size()));
  const size_t dot = rest.find('.');
  if (dot != std::string_view::npos) {
    if (!AllDigits(rest.substr(dot + 1))) return 0;
    rest = rest.substr(0, dot);
  }
  return ParsePid(rest);
}

std::vector<std::string> RemoveOrphanedWorkingNames(Disk& disk, const std::string& path, int self,
                                                    const std::function<bool(int)>& running) {
  std::vector<std::string> removed;
  const std::string_view name = NameOf(path);
  const std::string dir = path.substr(0, path.size() - name.size());
  for (const std::string& entry : disk.List(dir, std::string(name) + ".*")) {
    const int pid = WorkingNameOwner(name, entry);
    if (pid == 0 || pid == self || running(pid)) continue;
    if (disk.Remove(dir + entry).ok()) removed.push_back(dir + entry);
  }
  return removed;
}

}  // namespace quvix
