/*
 * Reads flow files line by line, finds those of one node or of the whole outbound, and rewrites
 * one through a caller's filter. Reading and rewriting share a path: RawLineReader cuts the bytes
 * into lines, ParseFlowLine splits each into prefix, action and path, and the visitor or filter
 * gets the result. A rewrite fills a temporary copy and renames it into place. No busy file is
 * taken here, and a line appended during a rewrite would be lost, so appends must be kept out
 * meanwhile.
 */
#include "quvix/outbound/flow_file.h"

#include <memory>
#include <optional>

#include "quvix/foundation/files.h"
#include "quvix/foundation/fresh_file.h"
#include "quvix/foundation/text.h"
#include "quvix/outbound/names.h"
#include "quvix/outbound/node_dirs.h"

namespace quvix {
namespace {

constexpr size_t kChunk = 64 * 1024;
// What the rewrite of a flow file gathers of the kept lines before it writes them.
constexpr size_t kRewriteBlock = 64 * 1024;

// Splits a file into its lines byte for byte: each line with its LF (the last one may have
// none). A line longer than kFlowLineRoom is consumed but not kept, and reported as too long.
class RawLineReader {
 public:
  explicit RawLineReader(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}

  // False at the end of the file or on a read error (failed() tells which).
  bool Next(std::string* raw, bool* too_long) {
    raw->clear();
    *too_long = false;
    bool any = false;
    for (;;) {
      // After a read error in mid-line the part read so far still comes back as a line; only the
      // next call returns false, with failed() set.
      if (pos_ >= buf_.size() && !Fill()) return any;
      any = true;
      const size_t lf = buf_.find('\n', pos_);
      const size_t end = lf == std::string::npos ? buf_.size() : lf + 1;
      if (!*too_long) {
        raw->append(buf_, pos_, end - pos_);
        // Checked after each block, so raw stays bounded; the rest of a long line is skipped up to
        // its LF and the next line starts in the right place.
        if (raw->size() > kFlowLineRoom + 2) {  // room for the line's own CR LF
          *too_long = true;
          raw->clear();
        }
      }
      pos_ = end;
      if (lf != std::string::npos) return true;
    }
  }
  bool failed() const { return failed_; }

 private:
  bool Fill() {
    if (eof_ || !file_) return false;
    buf_.resize(kChunk);
    const long got = file_->Read(buf_.data(), kChunk);
    if (got <= 0) {
      failed_ = got < 0;
      eof_ = true;
      buf_.clear();
      pos_ = 0;
      return false;
    }
    buf_.resize(static_cast<size_t>(got));
    pos_ = 0;
    return true;
  }

  std::unique_ptr<InputFile> file_;
  std::string buf_;
  size_t pos_ = 0;
  bool eof_ = false;
  bool failed_ = false;
};

bool IsRegularFile(Disk& disk, const std::string& path) {
  FileInfo info;
  return disk.Stat(path, &info) && info.is_regular;
}

void AddFlowFilesOf(Disk& disk, const std::string& dir, std::vector<std::string>* out) {
  for (const std::string& name : disk.List(dir, kFlowFileMask)) {
    if (IsFlowFileName(name) && IsRegularFile(disk, dir + name)) out->push_back(dir + name);
  }
}

}  // namespace

// "^/out/a.tic\r\n" gives prefix '^', kDelete and path "/out/a.tic"; a line without a known prefix
// is all path and keeps the default action.
FlowLine ParseFlowLine(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  FlowLine out;
  if (!line.empty()) {
    switch (line.front()) {
      case '^':
      case '-':
        out.action = FlowAction::kDelete;
        break;
      case '#':
        out.action = FlowAction::kTruncate;
        break;
      case '~':
      case '!':
        out.action = FlowAction::kSkip;
        break;
      case '@':
        out.action = FlowAction::kSend;
        break;
      default:
        out.path.assign(line);
        return out;
    }
    out.prefix = line.front();
    line.remove_prefix(1);
  }
  out.path.assign(line);
  return out;
}

std::string_view PathName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A path not starting with '/' is compared by its last part alone, whatever dir is: "^x/A.ZIP"
// matches "a.zip". An absolute one must equal dir + name, so dir has to end in '/'.
bool FlowLineNames(const FlowLine& line, const std::string& dir, const std::string& name) {
  if (!line.Queued()) return false;
  if (line.path[0] != '/') return EqualsNoCase(PathName(line.path), name);
  return EqualsNoCase(line.path, dir + name);
}

std::vector<std::string> NodeFlowFiles(Disk& disk, const std::string& base) {
  std::vector<std::string> out;
  const std::string dir = DirectoryOf(base);
  const std::string stem(PathName(base));
  for (const std::string& name : disk.List(dir, NodeFlowFileMask(stem))) {
    // The length check admits only the stem plus four characters: for stem "00010002",
    // "00010002.flo" (12) passes and a longer name does not.
    if (name.size() == stem.size() + 4 && IsFlowFileName(name) && IsRegularFile(disk, dir + name))
      out.push_back(dir + name);
  }
  return out;
}

std::vector<std::string> OutboundFlowFiles(Disk& disk, const std::string& bink_outbound_dir) {
  std::vector<std::string> out;
  for (const std::string& dir : OutboundNodeDirs(disk, bink_outbound_dir))
    AddFlowFilesOf(disk, dir, &out);
  return out;
}

// Lines that are too long are skipped without a sign. False can also come after some lines were
// visited, when a later read fails.
bool ReadFlowFile(Disk& disk, const std::string& path,
                  const std::function<void(const FlowLine&)>& visit) {
  if (!IsRegularFile(disk, path)) return false;
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  if (!in) return false;
  RawLineReader reader(std::move(in));
  std::string raw;
  bool too_long = false;
  while (reader.Next(&raw, &too_long)) {
    if (!too_long) visit(ParseFlowLine(raw));
  }
  return !reader.failed();
}

FlowRewrite RewriteFlowFile(Disk& disk, const std::string& path, const FlowLineFilter& filter,
                            Status* error) {
  FileInfo old;
  if (!disk.Stat(path, &old) || !old.is_regular) {
    *error = Status::Error("no flow file (" + path + ")");
    return FlowRewrite::kFailed;
  }
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  if (!in) {
    *error = Status::Error("can't read (" + path + ")");
    return FlowRewrite::kFailed;
  }
  std::string temp;
  std::unique_ptr<OutputFile> out =
      CreateTemporary(disk, PartialCopyName(disk.Resolve(path)), &temp, error);
  if (!out) {
    if (error->ok()) *error = Status::Error("can't create a copy of (" + path + ")");
    return FlowRewrite::kFailed;
  }
  auto give_up = [&](Status why) {
    (void)out->Close();
    (void)disk.Remove(temp);
    *error = std::move(why);
    return FlowRewrite::kFailed;
  };

  RawLineReader reader(std::move(in));
  struct Held {
    std::string raw;
    FlowLine line;
  };
  // The delay lets the filter drop a line on seeing its successor: with A then B, drop_previous at
  // B leaves only B. If B is dropped instead, A is written and the line after B gets nullptr as
  // its previous one.
  std::optional<Held> held;  // the last kept line, written once the next line has been seen
  std::string raw;
  bool too_long = false, changed = false;
  size_t kept_bytes = 0;
  Status status = disk.SetMode(temp, old.mode & 07777);
  // The kept lines go out in writes of kRewriteBlock bytes, not one a line: a flow file of a
  // link that has not polled for weeks holds tens of thousands of them.
  std::string pending;
  // After a failed write the text is discarded and status keeps the first error, which ends the
  // loop below.
  auto write_pending = [&] {
    if (status.ok() && !pending.empty()) status = out->Write(pending);
    pending.clear();
  };
  auto put = [&](const std::string& text) {
    pending += text;
    kept_bytes += text.size();
    if (pending.size() >= kRewriteBlock) write_pending();
  };
  while (status.ok() && reader.Next(&raw, &too_long)) {
    if (too_long) return give_up(Status::Error("a line of (" + path + ") is too long"));
    FlowLine line = ParseFlowLine(raw);
    bool drop_previous = false;
    const bool drop = filter(line, held ? &held->line : nullptr, &drop_previous);
    if (held) {
      if (drop_previous)
        changed = true;
      else
        put(held->raw);
      held.reset();
    }
    if (drop)
      changed = true;
    else
      held = Held{raw, std::move(line)};
  }
  if (held) put(held->raw);
  write_pending();
  // A read error ends the loop just as the end of the file does; without this check the unread
  // lines would be lost in the rename.
  if (reader.failed()) return give_up(Status::Error("can't read (" + path + ")"));
  if (!status.ok()) return give_up(status);
  if (!changed) {
    (void)out->Close();
    (void)disk.Remove(temp);
    return FlowRewrite::kUnchanged;
  }
  // Synced before the rename, so that the new name does not come to stand for data not yet on
  // disk.
  status = out->Sync();
  Status closed = out->Close();
  if (status.ok()) status = closed;
  if (!status.ok()) {
    (void)disk.Remove(temp);
    *error = status;
    return FlowRewrite::kFailed;
  }
  // Reached only when a line was dropped, so a flow file that was empty from the start is reported
  // unchanged and stays.
  if (kept_bytes == 0) {
    (void)disk.Remove(temp);
    status = disk.Remove(path);
    if (!status.ok()) {
      *error = status;
      return FlowRewrite::kFailed;
    }
    return FlowRewrite::kRemoved;
  }
  status = disk.Rename(temp, disk.Resolve(path));
  if (!status.ok()) {
    (void)disk.Remove(temp);
    *error = status;
    return FlowRewrite::kFailed;
  }
  return FlowRewrite::kRewritten;
}

}  // namespace quvix
