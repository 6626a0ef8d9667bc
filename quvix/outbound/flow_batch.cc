#include "quvix/outbound/flow_batch.h"

#include <iterator>
#include <utility>

#include "quvix/foundation/address.h"
#include "quvix/outbound/busy_file.h"
#include "quvix/outbound/names.h"
#include "quvix/outbound/node_dirs.h"
#include "quvix/tic/tic_namer.h"
#include "quvix/tic/tic_record.h"

namespace quvix {
namespace {

constexpr size_t kReadBlock = 64 * 1024;

// False when the file's last byte is not a line end: its last line was cut (a run killed in
// the middle of a write, a full file system) or written without one. Appended lines must not
// become part of it.
bool EndsWithLineEnd(Disk& disk, const std::string& path) {
  std::unique_ptr<InputFile> in = disk.OpenRead(path);
  if (!in) return true;  // no file yet (or none to read: the append tells)
  std::string buf(kReadBlock, '\0');
  char last = '\n';
  for (long n; (n = in->Read(buf.data(), buf.size())) > 0;) last = buf[static_cast<size_t>(n) - 1];
  return last == '\n';
}

}  // namespace

FlowBatch::FlowBatch(Context& ctx, DeliveryQueue* queue, TicNamer& namer, TicWrites tics,
                     FlowBatchLimits limits)
    : ctx_(ctx), queue_(queue), namer_(namer), writer_(ctx.disk, tics), limits_(limits) {}

FlowBatch::~FlowBatch() { FlushAll(); }

void FlowBatch::Add(const std::string& flow, const std::string& busy, Lines lines) {
  if (waiting_ == 0) oldest_millis_ = ctx_.clock.MonotonicMillis();
  waiting_bytes_ += sizeof(Lines) + lines.text.size() + lines.tic.size() + lines.name.size() +
                    lines.address.size();
  if (queue_ != nullptr && lines.delivery != 0) waiting_bytes_ += queue_->HeldBytes(lines.delivery);
  Pending& pending = flows_[flow];
  pending.busy = busy;
  pending.lines.push_back(std::move(lines));
  ++waiting_;
}

bool FlowBatch::FlushIfDue() {
  if (waiting_ == 0) return false;
  if (waiting_ < limits_.lines && waiting_bytes_ < limits_.bytes &&
      ctx_.clock.MonotonicMillis() - oldest_millis_ < kFlowBatchMillis)
    return false;
  FlushAll();
  return true;
}

void FlowBatch::SettleTics() {
  std::vector<TicWriter::Failure> failed = writer_.Finish();
  if (failed.empty()) return;
  std::unordered_map<uint64_t, const TicWriter::Failure*> by_write;
  for (const TicWriter::Failure& f : failed) by_write[f.id] = &f;
  for (auto next = flows_.begin(); next != flows_.end();) {
    std::vector<Lines>& all = next->second.lines;
    for (auto it = all.begin(); it != all.end();) {
      auto failure = by_write.find(it->write);
      if (it->write == 0 || failure == by_write.end() || Rewrite(*it, *failure->second)) {
        ++it;
        continue;
      }
      if (it->delivery != 0) {
        ctx_.log.Line('!', " file (%s) for link (%s) kept in queue for the next run",
                      it->name.c_str(), it->address.c_str());
      }
      it = all.erase(it);
      --waiting_;
    }
    // A flow file none of whose lines is left is not touched.
    next = all.empty() ? flows_.erase(next) : std::next(next);
  }
}

bool FlowBatch::Rewrite(Lines& lines, const TicWriter::Failure& failure) {
  const std::string dir = DirectoryOf(lines.tic);
  const std::string name = lines.tic.substr(dir.size());
  if (failure.status.code() != EEXIST || failure.created) {
    ctx_.log.Line(
        '!', failure.created ? " couldn't write tic (%s): %s" : " couldn't create tic (%s): %s",
        name.c_str(), failure.status.message().c_str());
    return false;
  }
  const std::string fresh = WriteTicFile(ctx_.disk, ctx_.log, namer_, failure.text, dir);
  if (fresh.empty()) return false;
  const size_t at = lines.text.rfind("^" + lines.tic);
  lines.tic = dir + fresh;
  if (at != std::string::npos) lines.text = lines.text.substr(0, at) + "^" + lines.tic + "\r\n";
  lines.write = 0;
  return true;
}

size_t FlowBatch::FlushAll() {
  SettleTics();
  if (waiting_ == 0) return 0;
  std::map<std::string, Pending> flows = std::move(flows_);
  flows_.clear();
  waiting_ = waiting_bytes_ = 0;
  if (queue_ != nullptr) {
    // Should the run be killed between an append and the marking below, the next run finds
    // these TICs named by a flow file and knows the deliveries were made.
    std::vector<std::pair<uint64_t, std::string>> placed;
    for (const auto& [flow, pending] : flows) {
      for (const Lines& lines : pending.lines) {
        if (lines.delivery != 0) placed.emplace_back(lines.delivery, lines.tic);
      }
    }
    Status recorded = queue_->Placed(placed);
    if (!recorded.ok()) {
      ctx_.log.Line('!', " can't update queue (%s): %s", queue_->path().c_str(),
                    recorded.message().c_str());
    }
  }
  std::vector<uint64_t> done;
  size_t appended = 0;
  for (const auto& [flow, pending] : flows) {
    if (Flush(flow, pending, &done)) appended += pending.lines.size();
  }
  if (queue_ == nullptr || done.empty()) return appended;
  Status marked = queue_->DoneAll(done);
  if (!marked.ok()) {
    ctx_.log.Line('!', " can't update queue (%s): %s", queue_->path().c_str(),
                  marked.message().c_str());
  }
  return appended;
}

bool FlowBatch::Flush(const std::string& flow, const Pending& pending,
                      std::vector<uint64_t>* done) {
  std::string text;
  for (const Lines& lines : pending.lines) text += lines.text;
  Status written;
  {
    BusyFile busy(ctx_, pending.busy);
    // Looked at once per run: afterwards only this run appends whole lines here.
    if (ended_.insert(flow).second && !EndsWithLineEnd(ctx_.disk, flow)) text.insert(0, "\r\n");
    FileInfo before;
    const uint64_t old_size = ctx_.disk.Stat(flow, &before) ? before.size : 0;
    auto out = ctx_.disk.OpenWrite(flow, WriteMode::kAppendNoLink, &written);
    if (out) {
      written = out->Write(text);
      // A write that failed half-way (a full file system) would leave a part of a line, which
      // a mailer reads as a file to send: the file is cut back to what it held.
      if (!written.ok()) (void)out->Truncate(old_size);
      Status closed = out->Close();
      if (written.ok()) written = closed;
    }
  }
  if (!written.ok()) ended_.erase(flow);  // a part may have stayed in
  if (written.ok()) {
    for (const Lines& lines : pending.lines) {
      if (lines.delivery != 0) done->push_back(lines.delivery);
    }
    return true;
  }
  // A TIC that no flow file names would wait forever; take it back.
  for (const Lines& lines : pending.lines) {
    (void)ctx_.disk.Remove(lines.tic);
    ctx_.log.Line('!', " can't write flow file (%s): %s", flow.c_str(), written.message().c_str());
    if (lines.delivery != 0) {
      ctx_.log.Line('!', " file (%s) for link (%s) kept in queue for the next run",
                    lines.name.c_str(), lines.address.c_str());
    }
  }
  return false;
}

const std::string& FlowBatch::BaseFor(const std::string& address) {
  auto known = bases_.find(address);
  if (known != bases_.end()) return known->second;
  const MainSettings& main = ctx_.config.main;
  // A station without BINKOUTBOUNDDIR has its text NULL as the outbound's name.
  std::string base = BsoBaseName(ctx_.disk, ctx_.log, SettingText(main.BINKOUTBOUNDDIR),
                                 ParseAddress(main.ADDRESS).zone, ParseAddress(address));
  return bases_.emplace(address, std::move(base)).first->second;
}

}  // namespace quvix
