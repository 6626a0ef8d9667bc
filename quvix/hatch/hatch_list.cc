#include "quvix/hatch/hatch_list.h"

#include <memory>

#include "quvix/config/reader.h"
#include "quvix/foundation/files.h"
#include "quvix/foundation/fresh_file.h"
#include "quvix/foundation/text.h"
#include "quvix/platform/line_reader.h"

namespace quvix {
namespace {

// Checks the shape only, so month 99 passes; the fixed width is what lets LimitStillHolds compare
// dates as text.
bool IsDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

std::string DateOf(const std::tm& t) {
  return StringPrintf("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

}  // namespace

bool HatchedNames::Contains(std::string_view name) const {
  return keys_.count(ToUpperAscii(name)) != 0;
}

void HatchedNames::Add(const std::string& name) {
  // Only a new upper-cased key adds a name, so the first spelling stays and both containers hold
  // the same number of entries.
  if (keys_.insert(ToUpperAscii(name)).second) names_.push_back(name);
}

void HatchedNames::Clear() {
  names_.clear();
  keys_.clear();
}

void TakeHatchListLine(std::string_view line, HatchedNames& names, HatchListState& state) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return;
  line.remove_prefix(start);
  if (IsCommentLine(line)) return;
  std::string value;
  if (GetQuotedValue(line, "AlreadyHatched", &value)) {
    if (!value.empty()) names.Add(value);
  } else if (GetYesNoValue(line, "LimitEnd", &state.limit_end)) {
  } else if (GetQuotedValue(line, "CurrentDate", &value)) {
    CutToRoom(value, kCurrentDateRoom);
    state.current_date = value;
  } else if (GetQuotedValue(line, "LimitDate", &value)) {
    // A malformed date counts as missing, which makes LimitStillHolds fall back to CurrentDate.
    state.limit_date = IsDate(value) ? value : "";
  }
}

void ReadHatchList(Disk& disk, const std::string& path, HatchedNames& names,
                   HatchListState& state) {
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  if (!in) return;
  LineReader reader(std::move(in));
  std::string line;
  bool overlong = false;  // the rest of a line cut at the room comes as further lines
  // One character more than the room is asked for, to tell a full line from an overlong one: 9000
  // characters come as 4097, 4097 and 806, and the last piece is dropped because overlong is still
  // set.
  while (reader.Next(&line, kHatchListLineRoom + 1)) {
    const bool cut = line.size() > kHatchListLineRoom;
    if (!cut && !overlong) TakeHatchListLine(line, names, state);
    overlong = cut;
  }
}

std::string FormatHatchList(const std::vector<std::string>& names, bool limit_end,
                            const std::tm& today) {
  std::string out =
      "// Quvix Tic hatch list\r\n"
      "// ~~~~~ ~~~ ~~~~~ ~~~~\r\n"
      "\r\n";
  for (const std::string& name : names) out += "AlreadyHatched \"" + name + "\"\r\n";
  out += "\r\n";
  if (!limit_end) return out + "LimitEnd No\r\n";
  return out + "LimitEnd Yes\r\nLimitDate \"" + DateOf(today) + "\"\r\n" +
         StringPrintf("CurrentDate \"%d\"", today.tm_mday);
}

bool LimitStillHolds(const HatchListState& state, const std::tm& today) {
  // Zero-padded fields with the year first make text order the same as date order.
  if (!state.limit_date.empty()) return DateOf(today) <= state.limit_date;
  return today.tm_mday <= ParseDecimal(state.current_date);
}

Status WriteFileAtomically(Disk& disk, const std::string& path, const std::string& text) {
  std::string temp;
  Status error;
  std::unique_ptr<OutputFile> out = CreateTemporary(disk, PartialCopyName(path), &temp, &error);
  if (!out) return error.ok() ? Status::Error("can't create a copy of " + path) : error;
  Status s = out->Write(text);
  if (s.ok()) s = out->Sync();
  Status closed = out->Close();
  if (s.ok()) s = closed;
  if (s.ok()) s = disk.Rename(temp, disk.Resolve(path));
  if (!s.ok()) (void)disk.Remove(temp);
  return s;
}

HatchListAppender::HatchListAppender(Disk& disk, Clock& clock, Log& log, std::string path)
    : disk_(disk), clock_(clock), log_(log), path_(std::move(path)) {}

void HatchListAppender::Add(const std::string& name) {
  std::string line = "AlreadyHatched \"" + name + "\"\r\n";
  if (!opened_) {
    opened_ = true;
    Status why;
    file_ = disk_.OpenWrite(disk_.Resolve(path_), WriteMode::kAppend, &why);
    if (!file_) {
      Fail(why);
      return;
    }
    last_sync_ = clock_.MonotonicMillis();
    // The list may end without a line end (its CurrentDate line): the names start a line.
    line.insert(0, "\r\n");
  }
  if (!file_) return;
  Status written = file_->Write(line);
  if (!written.ok()) {
    Fail(written);
    return;
  }
  const int64_t now = clock_.MonotonicMillis();
  if (++unsynced_ >= kHatchListSyncFiles || now - last_sync_ >= kHatchListSyncMillis) {
    Status synced = file_->Sync();
    if (!synced.ok()) {
      Fail(synced);
      return;
    }
    unsynced_ = 0;
    last_sync_ = now;
  }
}

void HatchListAppender::Close() {
  if (!file_) return;
  Status s = unsynced_ > 0 ? file_->Sync() : Status::Ok();
  Status closed = file_->Close();
  file_.reset();
  unsynced_ = 0;
  if (s.ok()) s = closed;
  if (!s.ok())
    log_.Line('!', " can't append to hatch list (%s): %s", path_.c_str(), s.message().c_str());
}

// The names stay in the run's list and reach the file when the block's list is written at its
// end; only a kill before then would hatch them again.
void HatchListAppender::Fail(const Status& why) {
  log_.Line('!', " can't append to hatch list (%s): %s", path_.c_str(), why.message().c_str());
  if (file_) (void)file_->Close();
  file_.reset();
}

}  // namespace quvix
