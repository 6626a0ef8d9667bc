#include "kelpa/scan.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kelpa/exit_code.h"
#include "kelpa/text.h"
#include "kelpa/version.h"

namespace kelpa {
namespace {

int64_t Today(System& system) {
  const LocalTime now = system.Now();
  return DayNumber(now.year, now.month, now.day);
}

// What the scan does after a pass over one area.
enum class Step {
  kGoOn,      // on to the next pass or area
  kAreaDone,  // the area could not be read: on to the next area
  kStop,      // the run ends at once (the report log could not be created)
};

// The names of one area that the kill pass has taken (reported, deleted, or failed to be
// deleted). The limits pass and later kill rules pass over them, so that a report run sees the
// area as a kill run leaves it and every file is counted once.
using TakenNames = std::unordered_set<std::string>;

// The state of one run: the report log, once created, the totals of what it lists, and
// whether an error was printed.
class Scanner {
 public:
  Scanner(const Config& config, bool kill_mode, System& system)
      : config_(config), kill_mode_(kill_mode), system_(system), today_(Today(system)) {
    for (const std::string& name : config.exclude_names) excluded_.insert(UpCase(name));
  }

  // False when the run has to end at once (the report log could not be created).
  bool ScanArea(const PurgeArea& area);
  int Finish();

 private:
  Step KillPass(const std::string& dir, const std::string& path, bool quiet, TakenNames* taken);
  Step LimitsPass(const PurgeArea& area, const std::string& path, bool quiet,
                  const TakenNames& taken);
  bool ListFiles(const std::string& dir, const std::string& path, std::string_view mask,
                 std::vector<DirEntry>* files);
  bool HandleCandidate(const std::string& dir, const std::string& path, const DirEntry& entry,
                       const std::string& reason, bool quiet);
  bool OpenReportLog();
  bool IsQuiet(const std::string& dir) const;
  bool IsExcluded(const std::string& name) const { return excluded_.count(UpCase(name)) != 0; }
  // A console error line; the run ends with kExitFailed.
  void Error(const std::string& line);
  // An area whose directory is there but cannot be read: nothing in it is looked at.
  void Unreadable(const std::string& dir, const std::string& reason) {
    Error("error! can't read directory \"" + StripSlash(dir) + "\" (" + reason + ")");
  }

  const Config& config_;
  const bool kill_mode_;
  System& system_;
  std::unordered_set<std::string> excluded_;  // upper-cased
  const int64_t today_;
  std::unique_ptr<TextSink> log_;
  int64_t total_files_ = 0;
  int64_t total_bytes_ = 0;
  bool failed_ = false;
};

void Scanner::Error(const std::string& line) {
  system_.Print(line);
  failed_ = true;
}

bool Scanner::IsQuiet(const std::string& dir) const {
  for (const std::string& quiet : config_.quiet_dirs) {
    if (SameText(quiet, dir)) return true;
  }
  return false;
}

bool Scanner::ScanArea(const PurgeArea& area) {
  const std::string& dir = area.dir;
  const std::string path = system_.Resolve(StripSlash(dir));
  std::string reason;
  switch (system_.CheckDirectory(path, &reason)) {
    case DirState::kMissing:
      Error("error! directory \"" + StripSlash(dir) + "\" does not exist.");
      return true;
    case DirState::kUnreadable:
      Unreadable(dir, reason);
      return true;
    case DirState::kReadable:
      break;
  }
  const bool quiet = IsQuiet(dir);
  const std::string listed = AddSlash(path);
  TakenNames taken;
  const Step step = KillPass(dir, listed, quiet, &taken);
  if (step != Step::kGoOn || !area.HasLimits()) return step != Step::kStop;
  return LimitsPass(area, listed, quiet, taken) != Step::kStop;
}

// The files of the area that match the mask. Directories (also through a symbolic link) are
// never candidates: they cannot be deleted as files and are not files of the area. False,
// after saying why, when the directory cannot be read.
bool Scanner::ListFiles(const std::string& dir, const std::string& path, std::string_view mask,
                        std::vector<DirEntry>* files) {
  Listing listing = system_.List(path, mask);
  if (!listing.error.empty()) {
    Unreadable(dir, listing.error);
    return false;
  }
  files->clear();
  for (DirEntry& entry : listing.entries) {
    if (!entry.is_dir) files->push_back(std::move(entry));
  }
  return true;
}

Step Scanner::KillPass(const std::string& dir, const std::string& path, bool quiet,
                       TakenNames* taken) {
  for (const KillRule& rule : config_.kill_rules) {
    bool excepted = false;
    for (const std::string& exception : rule.exceptions) {
      if (SameText(exception, dir)) excepted = true;
    }
    if (excepted) continue;
    std::vector<DirEntry> files;
    if (!ListFiles(dir, path, rule.mask, &files)) return Step::kAreaDone;
    for (const DirEntry& entry : files) {
      if (taken->count(entry.name) != 0) continue;
      if (!HandleCandidate(dir, path, entry, "Restricted file", quiet)) return Step::kStop;
      // An excluded name stays in the area in both modes, so the limits still judge it.
      if (!IsExcluded(entry.name)) taken->insert(entry.name);
    }
  }
  return Step::kGoOn;
}

Step Scanner::LimitsPass(const PurgeArea& area, const std::string& path, bool quiet,
                         const TakenNames& taken) {
  std::vector<DirEntry> files;
  if (!ListFiles(area.dir, path, "*.*", &files)) return Step::kAreaDone;
  int64_t kept_count = 0;
  int64_t kept_sum = 0;
  for (const DirEntry& entry : files) {
    if (taken.count(entry.name) != 0) continue;
    const LocalTime date = system_.LocalDate(entry.mtime);
    const int64_t age = today_ - DayNumber(date.year, date.month, date.day);
    std::string reason;
    if (area.age > 0 && age >= area.age) {
      reason = SizeText(age) + " days old [" + SizeText(area.age) + "]";
    } else if (entry.size < area.min) {
      reason = SizeText(entry.size) + " bytes [" + SizeText(area.min) + "]";
    } else if (area.size > 0 && kept_sum + entry.size > area.size) {
      reason = "sum size  [" + SizeText(area.size) + "]";
    } else if (area.files > 0 && kept_count + 1 > area.files) {
      reason = "too many files  [" + SizeText(area.files) + "]";
    } else {
      ++kept_count;
      kept_sum += entry.size;
      continue;
    }
    if (!HandleCandidate(area.dir, path, entry, reason, quiet)) return Step::kStop;
  }
  return Step::kGoOn;
}

bool Scanner::HandleCandidate(const std::string& dir, const std::string& path,
                              const DirEntry& entry, const std::string& reason, bool quiet) {
  if (!log_ && !OpenReportLog()) return false;
  if (IsExcluded(entry.name)) return true;
  const bool logged = !quiet;
  if (logged) {
    log_->Write(dir + entry.name + "  -  " + reason);
    ++total_files_;
    total_bytes_ += entry.size;
  }
  if (!kill_mode_) {
    if (logged) log_->Write(" - need to be killed\r\n");
    return true;
  }
  if (system_.RemoveFile(path + entry.name)) {
    if (logged) log_->Write("  - deleted\r\n");
  } else {
    Error("error! can't delete file \"" + entry.name + "\"...");
    if (logged) log_->Write("  - can't delete\r\n");
  }
  return true;
}

bool Scanner::OpenReportLog() {
  if (config_.log_name.empty()) {
    log_ = system_.StandardOutput();
  } else {
    log_ = system_.Create(config_.log_name);
    if (!log_) {
      Error("error! can't create log \"" + config_.log_name + "\" for write...");
      return false;
    }
  }
  log_->Write(std::string(kReportName) + " " + std::string(kVersion) + " started at " +
              DateTimeText(system_.Now()) + "\r\n\r\n");
  return true;
}

int Scanner::Finish() {
  if (!log_) {
    system_.Print("Nothing to do.");
    return failed_ ? kExitFailed : kExitOk;
  }
  log_->Write("\r\ntotal files : " + std::to_string(total_files_) +
              "\r\ntotal size  : " + std::to_string(total_bytes_) + "\r\n");
  if (!log_->Close()) {
    Error("error! can't write log \"" + config_.log_name + "\"...");
    return kExitFailed;
  }
  system_.Print("Done.");
  return failed_ ? kExitFailed : kExitOk;
}

}  // namespace

int Scan(const Config& config, bool kill_mode, System& system) {
  system.Print("scanning directories...");
  Scanner scanner(config, kill_mode, system);
  for (const PurgeArea& area : config.areas) {
    if (!scanner.ScanArea(area)) return kExitFailed;
  }
  return scanner.Finish();
}

}  // namespace kelpa
