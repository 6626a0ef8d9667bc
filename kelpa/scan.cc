#include "kelpa/scan.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kelpa/text.h"
#include "kelpa/version.h"

namespace kelpa {
namespace {

// An area whose directory is there but cannot be read: nothing in it is looked at.
void PrintUnreadable(System& system, const std::string& dir, const std::string& reason) {
  system.Print("error! can't read directory \"" + StripSlash(dir) + "\" (" + reason + ")");
}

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

// The state of one run: the report log, once created, and the totals of what it lists.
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
  Step KillPass(const std::string& dir, const std::string& path, bool quiet);
  Step LimitsPass(const PurgeArea& area, const std::string& path, bool quiet);
  bool ListFiles(const std::string& dir, const std::string& path, std::string_view mask,
                 std::vector<DirEntry>* files);
  bool HandleCandidate(const std::string& dir, const std::string& path, const DirEntry& entry,
                       const std::string& reason, bool quiet);
  bool OpenReportLog();
  bool IsQuiet(const std::string& dir) const;

  const Config& config_;
  const bool kill_mode_;
  System& system_;
  std::unordered_set<std::string> excluded_;  // upper-cased
  const int64_t today_;
  std::unique_ptr<TextSink> log_;
  int64_t total_files_ = 0;
  int64_t total_bytes_ = 0;
};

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
      system_.Print("error! directory \"" + StripSlash(dir) + "\" does not exist.");
      return true;
    case DirState::kUnreadable:
      PrintUnreadable(system_, dir, reason);
      return true;
    case DirState::kReadable:
      break;
  }
  const bool quiet = IsQuiet(dir);
  const std::string listed = AddSlash(path);
  const Step step = KillPass(dir, listed, quiet);
  if (step != Step::kGoOn || !area.HasLimits()) return step != Step::kStop;
  return LimitsPass(area, listed, quiet) != Step::kStop;
}

// The files of the area that match the mask. Directories (also through a symbolic link) are
// never candidates: they cannot be deleted as files and are not files of the area. False,
// after saying why, when the directory cannot be read.
bool Scanner::ListFiles(const std::string& dir, const std::string& path, std::string_view mask,
                        std::vector<DirEntry>* files) {
  Listing listing = system_.List(path, mask);
  if (!listing.error.empty()) {
    PrintUnreadable(system_, dir, listing.error);
    return false;
  }
  files->clear();
  for (DirEntry& entry : listing.entries) {
    if (!entry.is_dir) files->push_back(std::move(entry));
  }
  return true;
}

Step Scanner::KillPass(const std::string& dir, const std::string& path, bool quiet) {
  for (const KillRule& rule : config_.kill_rules) {
    bool excepted = false;
    for (const std::string& exception : rule.exceptions) {
      if (SameText(exception, dir)) excepted = true;
    }
    if (excepted) continue;
    std::vector<DirEntry> files;
    if (!ListFiles(dir, path, rule.mask, &files)) return Step::kAreaDone;
    for (const DirEntry& entry : files) {
      if (!HandleCandidate(dir, path, entry, "Restricted file", quiet)) return Step::kStop;
    }
  }
  return Step::kGoOn;
}

Step Scanner::LimitsPass(const PurgeArea& area, const std::string& path, bool quiet) {
  std::vector<DirEntry> files;
  if (!ListFiles(area.dir, path, "*.*", &files)) return Step::kAreaDone;
  int64_t kept_count = 0;
  int64_t kept_sum = 0;
  for (const DirEntry& entry : files) {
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
  if (excluded_.count(UpCase(entry.name)) != 0) return true;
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
    system_.Print("error! can't delete file \"" + entry.name + "\"...");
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
      system_.Print("error! can't create log \"" + config_.log_name + "\" for write...");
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
    return 0;
  }
  log_->Write("\r\ntotal files : " + std::to_string(total_files_) +
              "\r\ntotal size  : " + std::to_string(total_bytes_) + "\r\n");
  if (!log_->Close()) {
    system_.Print("error! can't write log \"" + config_.log_name + "\"...");
    return 0;
  }
  system_.Print("Done.");
  return 0;
}

}  // namespace

int Scan(const Config& config, bool kill_mode, System& system) {
  system.Print("scanning directories...");
  Scanner scanner(config, kill_mode, system);
  for (const PurgeArea& area : config.areas) {
    if (!scanner.ScanArea(area)) return 0;
  }
  return scanner.Finish();
}

}  // namespace kelpa
