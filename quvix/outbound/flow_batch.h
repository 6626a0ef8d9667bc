// The flow lines of one run, kept per flow file and appended in batches. A node's busy file
// (<base>.bsy) is then taken once per batch instead of once per forwarded file, and held only
// for the one append: the TICs are complete before their lines are written, and the lines of a
// batch reach the flow file with one write, so a mailer never reads a part of a line.
//
// A delivery of the queue is marked done once its lines are in the flow file; the lines of one
// round of appends are marked with one write. When a flow file cannot be written, the TICs of
// its lines are taken back and their deliveries stay queued for the next run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "quvix/outbound/delivery_queue.h"
#include "quvix/outbound/tic_writer.h"
#include "quvix/run/context.h"

namespace quvix {

class TicNamer;

// How long a flow line may wait for its append, and how many may wait at once (in memory),
// counted in lines and in the bytes they hold together with their queue entries (each holds
// its TIC's text), so that long TICs do not make a batch large.
inline constexpr int64_t kFlowBatchMillis = 1000;
inline constexpr size_t kFlowBatchLines = 2000;
inline constexpr size_t kFlowBatchBytes = 1024 * 1024;

struct FlowBatchLimits {
  size_t lines = kFlowBatchLines;
  size_t bytes = kFlowBatchBytes;
};

class FlowBatch {
 public:
  // The lines that hand one file and its TIC to one link.
  struct Lines {
    std::string text;       // the flow lines, each ending in CR LF
    std::string tic;        // the TIC they name (absolute): removed when the append fails
    uint64_t delivery = 0;  // its queue entry, 0 for none
    std::string name;       // the data file and the link, for the log
    std::string address;
    uint64_t write = 0;  // the TicWriter write that makes the TIC, 0 when it is made
  };

  // queue: where deliveries are marked done (nullptr when none are queued). The TICs of the
  // batch's lines are made by its TicWriter, where tics says; a TIC whose name proves taken is
  // written anew under a name drawn from namer.
  FlowBatch(Context& ctx, DeliveryQueue* queue, TicNamer& namer, TicWrites tics,
            FlowBatchLimits limits = {});
  // Appends what still waits.
  ~FlowBatch();
  FlowBatch(const FlowBatch&) = delete;
  FlowBatch& operator=(const FlowBatch&) = delete;

  // Keeps lines for the flow file flow (absolute) of the node whose busy file is busy.
  void Add(const std::string& flow, const std::string& busy, Lines lines);
  // Appends every waiting batch when the oldest line has waited kFlowBatchMillis, or as many
  // lines or bytes wait as the limits allow; true when it did.
  bool FlushIfDue();
  // Appends every waiting batch, one flow file after the other; returns how many files' lines
  // were appended.
  size_t FlushAll();
  size_t waiting() const { return waiting_; }
  // The bytes the waiting lines hold, with their queue entries.
  size_t waiting_bytes() const { return waiting_bytes_; }
  // Where the TICs of the batch's lines are written.
  TicWriter& writer() { return writer_; }

  // Whether a received TIC may still be moved into the outbound to become a forwarded one;
  // stopped for the run once such a move proves impossible there.
  bool reuses_tics() const { return reuse_tics_; }
  // The queue whose deliveries this batch marks done (nullptr for none).
  DeliveryQueue* queue() const { return queue_; }
  void stop_reusing_tics() { reuse_tics_ = false; }

  // The outbound path of the node at address without extension (BsoBaseName), its zone and
  // point directories made on the first call of the run.
  const std::string& BaseFor(const std::string& address);

 private:
  struct Pending {
    std::string busy;
    std::vector<Lines> lines;
  };
  // Waits for the TICs being written; the lines of one that could not be written are dropped
  // (logged, their deliveries left queued for the next run), one whose name was taken is
  // written under another.
  void SettleTics();
  bool Rewrite(Lines& lines, const TicWriter::Failure& failure);
  // Appends one flow file's lines; on success their deliveries join done.
  // Appends one flow file's lines; on success their deliveries join done. False when the
  // append failed.
  bool Flush(const std::string& flow, const Pending& pending, std::vector<uint64_t>* done);

  Context& ctx_;
  DeliveryQueue* queue_;
  TicNamer& namer_;
  TicWriter writer_;
  const FlowBatchLimits limits_;
  bool reuse_tics_ = true;
  std::set<std::string> ended_;           // flow files known to end with a line end
  std::map<std::string, Pending> flows_;  // by flow file
  size_t waiting_ = 0;
  size_t waiting_bytes_ = 0;
  int64_t oldest_millis_ = 0;
  std::unordered_map<std::string, std::string> bases_;  // by address
};

}  // namespace quvix
